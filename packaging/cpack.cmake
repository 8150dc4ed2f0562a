# The Debian package: both programs, their desktop entries, the icon, the manual pages, the copyright file
# and the changelog.
# `cmake --build <dir> --target package` (or `make package`) writes <dir>/quorvane_<version>_<arch>.deb.

find_program(QV_GZIP gzip REQUIRED)
set(QV_MAN_PAGES quorvane.1 quorvane-printer.1)
set(QV_MAN_GZ)
foreach(page ${QV_MAN_PAGES})
    set(out ${CMAKE_BINARY_DIR}/packaging/${page}.gz)
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
        COMMAND ${QV_GZIP} -9nc ${CMAKE_CURRENT_LIST_DIR}/${page} > ${out}
        DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${page}
        VERBATIM)
    list(APPEND QV_MAN_GZ ${out})
endforeach()
# Debian keeps the changelog compressed beside the copyright file.
set(QV_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${QV_CHANGELOG_GZ}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND ${QV_GZIP} -9nc ${CMAKE_CURRENT_LIST_DIR}/changelog > ${QV_CHANGELOG_GZ}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog
    VERBATIM)
add_custom_target(man_pages ALL DEPENDS ${QV_MAN_GZ} ${QV_CHANGELOG_GZ})
install(FILES ${QV_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${QV_CHANGELOG_GZ} ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The desktop entries start each program in the user's own folder through start-in-data-home.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/quorvane.desktop ${CMAKE_CURRENT_LIST_DIR}/quorvane-printer.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(PROGRAMS ${CMAKE_CURRENT_LIST_DIR}/start-in-data-home DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/quorvane)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorvane")
set(CPACK_PACKAGE_CONTACT "Quorvane maintainers <maintainers@quorvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Receipt printer and serial device exerciser, with a printer simulator")
# The lines of the long description stay within 80 columns once dpkg indents them by one.
set(CPACK_PACKAGE_DESCRIPTION [=[
quorvane sends scripts of bytes and texts to a receipt printer or any other
device on a serial port (COM1, COM2) or the parallel port (LPT1) and shows
what comes back as a coloured hex dump. It prints an ESC/POS test page and
keeps its scripts in a data folder.
.
quorvane-printer simulates an ESC/POS receipt printer on a pseudo-terminal:
its window shows the paper and every command it decoded, and it answers
status requests.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries linked (Qt Widgets, Gui, Core, SerialPort, ...) come from dpkg-shlibdeps with their versions.
# What is loaded at run time is named here: the SVG plugins that draw the window icon (libqt6svg6) and the
# Hangul fonts the panes ask for. The platform plugin for X (xcb) comes with libqt6gui6.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, fonts-naver-d2coding | fonts-nanum")
# Qt's own Korean texts for the standard dialogs' buttons, used when installed.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "zbar-tools")
include(CPack)

# The package linted, unpacked with dpkg -x and its programs started from their desktop entries under Xvfb;
# builds the package when missing.
add_test(NAME tst_package
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/test-package.sh ${CMAKE_BINARY_DIR} ${CMAKE_CPACK_COMMAND})
set_tests_properties(tst_package PROPERTIES TIMEOUT 300)
