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

# Precompiled: the standard and Qt headers that most files include. Targets that use widgets
# take the second list.
set(TAZEL_PRECOMPILED
    <algorithm> <chrono> <functional> <map> <memory> <mutex> <optional> <string> <vector>
    <QByteArray> <QJsonDocument> <QJsonObject> <QObject> <QString> <QStringList>)
set(TAZEL_PRECOMPILED_WIDGETS ${TAZEL_PRECOMPILED} <QPainter> <QWidget>)

# Executables of one kind (tests, benchmarks) share one precompiled header: the first one made
# builds it, the others reuse it. Usage: tazel_share_precompiled_headers(GROUP TARGET header...)
function(tazel_share_precompiled_headers group target)
    get_property(owner GLOBAL PROPERTY tazel_precompiled_owner_${group})
    if(owner)
        target_precompile_headers(${target} REUSE_FROM ${owner})
    else()
        set_property(GLOBAL PROPERTY tazel_precompiled_owner_${group} ${target})
        target_precompile_headers(${target} PRIVATE ${ARGN})
    endif()
endfunction()

# A library over the sources of the given folders (relative to the current source dir).
# Usage: tazel_add_library(NAME DIRS dir... [EXCLUDE file...] LINK target...
#                          [PRECOMPILE header...])
# PRECOMPILE defaults to the standard and Qt Core headers.
function(tazel_add_library name)
    cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE;LINK;PRECOMPILE" ${ARGN})
    if(NOT ARG_PRECOMPILE)
        set(ARG_PRECOMPILE ${TAZEL_PRECOMPILED})
    endif()
    set(dirs)
    foreach(dir IN LISTS ARG_DIRS)
        # Normalised, so that "." globs the same paths that EXCLUDE names.
        cmake_path(ABSOLUTE_PATH dir BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE
                   OUTPUT_VARIABLE path)
        string(REGEX REPLACE "/$" "" path "${path}")  # "Dir/." normalises to "Dir/"
        if(NOT IS_DIRECTORY "${path}")
            message(FATAL_ERROR "${name}: no folder ${dir} under ${CMAKE_CURRENT_SOURCE_DIR}")
        endif()
        list(APPEND dirs "${path}")
    endforeach()
    tazel_collect_sources(sources ${dirs})
    foreach(excluded IN LISTS ARG_EXCLUDE)
        cmake_path(ABSOLUTE_PATH excluded BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE
                   OUTPUT_VARIABLE path)
        if(NOT path IN_LIST sources)
            message(FATAL_ERROR "${name}: EXCLUDE ${excluded} matches no source")
        endif()
        list(REMOVE_ITEM sources "${path}")
    endforeach()
    add_library(${name} STATIC ${sources} "${PROJECT_SOURCE_DIR}/cmake/empty.cpp")
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
    target_link_libraries(${name} PUBLIC ${ARG_LINK})
    target_precompile_headers(${name} PRIVATE ${ARG_PRECOMPILE})
endfunction()
