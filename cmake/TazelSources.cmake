# Each module takes every source file below its folders, so adding a file never means
# editing a shared list. CONFIGURE_DEPENDS re-runs the glob when files come or go.
function(tazel_collect_sources out)
    set(all)
    foreach(dir IN LISTS ARGN)
        file(GLOB found CONFIGURE_DEPENDS
             "${dir}/*.cpp" "${dir}/*.h" "${dir}/*.qrc")
        list(APPEND all ${found})
    endforeach()
    set(${out} ${all} PARENT_SCOPE)
endfunction()

# A library over the sources of the given folders (relative to the current source dir).
# Usage: tazel_add_library(NAME DIRS dir... [EXCLUDE file...] LINK target...)
function(tazel_add_library name)
    cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE;LINK" ${ARGN})
    set(dirs)
    foreach(dir IN LISTS ARG_DIRS)
        list(APPEND dirs "${CMAKE_CURRENT_SOURCE_DIR}/${dir}")
    endforeach()
    tazel_collect_sources(sources ${dirs})
    foreach(excluded IN LISTS ARG_EXCLUDE)
        list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
    endforeach()
    add_library(${name} STATIC ${sources} "${PROJECT_SOURCE_DIR}/cmake/empty.cpp")
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
    target_link_libraries(${name} PUBLIC ${ARG_LINK})
endfunction()
