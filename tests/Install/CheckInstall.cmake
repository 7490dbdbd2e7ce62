# Installs the build into a fresh prefix and checks what lands there. Arguments: BUILD_DIR,
# WORK_DIR (emptied first).
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/InstalledFiles.cmake")
tazel_check_installed_tree("${prefix}")

# Nothing else: no tests, benchmarks or libraries of the build.
file(GLOB_RECURSE installed RELATIVE "${prefix}" "${prefix}/*")
list(SORT installed)
set(expected bin/tazel share/applications/com.hethan.vossel.desktop
             share/icons/hicolor/128x128/apps/com.hethan.vossel.png)
if(NOT installed STREQUAL expected)
    message(FATAL_ERROR "installed files: ${installed}\nexpected: ${expected}")
endif()

# The installed program starts (it answers an unknown argument with its usage).
execute_process(COMMAND "${prefix}/bin/tazel" --no-such-option RESULT_VARIABLE result
                OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 30)
if(NOT result EQUAL 2 OR NOT output MATCHES "usage: tazel")
    message(FATAL_ERROR "the installed tazel did not answer with its usage (${result}): ${output}")
endif()
