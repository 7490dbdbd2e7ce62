# What `cmake --install` puts under the prefix, and the Debian package `cpack -G DEB` makes of it:
# the program, its desktop entry (its ID is the program's identifier, "com.hethan.vossel") and its
# icon in the hicolor theme.
include(GNUInstallDirs)
# Installing and packaging take the build as it is; they never start a build themselves.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(TAZEL_APPLICATION_ID "com.hethan.vossel")
install(TARGETS tazel RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/resources/${TAZEL_APPLICATION_ID}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${PROJECT_SOURCE_DIR}/resources/Tazel.png"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps"
        RENAME "${TAZEL_APPLICATION_ID}.png")

set(CPACK_PACKAGE_NAME "tazel")
set(CPACK_PACKAGE_VENDOR "Hethan")
set(CPACK_PACKAGE_CONTACT "Tazel <support@hethan.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Fixes and rewrites text where you type")
set(CPACK_PACKAGE_DESCRIPTION
    "Tazel sits in the system tray and fixes or rewrites the text of the focused field of any other
application, through the desktop's accessibility bus, with the AI connection the user chooses.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "tazel")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
# The libraries it links come from dpkg-shlibdeps; these are what it needs besides: Qt's X11
# platform plugin, the accessibility bus and at least one spelling dictionary.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, at-spi2-core, hunspell-en-us | hunspell-dictionary")
# A Secret Service keeps the Anthropic key; the desktop usually runs its own.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnome-keyring")
include(CPack)
