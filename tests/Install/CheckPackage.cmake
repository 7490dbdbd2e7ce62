# Makes the Debian package of the build and checks its control fields and contents. Arguments:
# BUILD_DIR, WORK_DIR (emptied first), DPKG_DEB. The libraries' dependencies that dpkg-shlibdeps
# adds are left out here: working them out takes longer than the rest of the suite's packaging.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G DEB -B "${WORK_DIR}" --config "${BUILD_DIR}/CPackConfig.cmake"
                        -D CPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cpack -G DEB failed:\n${output}")
endif()
file(GLOB packages "${WORK_DIR}/tazel_*.deb")
list(LENGTH packages count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one package tazel_*.deb in ${WORK_DIR}, found: ${packages}")
endif()

execute_process(COMMAND "${DPKG_DEB}" --field "${packages}" Package Depends Section
                RESULT_VARIABLE result OUTPUT_VARIABLE fields ERROR_VARIABLE error)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb --field failed: ${error}")
endif()
foreach(expected IN ITEMS "Package: tazel" "Section: utils" "qt6-qpa-plugins" "at-spi2-core" "hunspell-dictionary")
    string(FIND "${fields}" "${expected}" at)
    if(at LESS 0)
        message(FATAL_ERROR "the package's control fields lack \"${expected}\":\n${fields}")
    endif()
endforeach()

set(unpacked "${WORK_DIR}/unpacked")
execute_process(COMMAND "${DPKG_DEB}" --extract "${packages}" "${unpacked}" RESULT_VARIABLE result
                ERROR_VARIABLE error)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb --extract failed: ${error}")
endif()
include("${CMAKE_CURRENT_LIST_DIR}/InstalledFiles.cmake")
tazel_check_installed_tree("${unpacked}/usr")
