# The Debian package: both programs, the desktop entry, the icon and the manual pages.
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
add_custom_target(man_pages ALL DEPENDS ${QV_MAN_GZ})
install(FILES ${QV_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorvane")
set(CPACK_PACKAGE_CONTACT "Quorvane maintainers <maintainers@quorvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Receipt printer and serial device exerciser, with a printer simulator")
set(CPACK_PACKAGE_DESCRIPTION
    "quorvane sends scripts of bytes and texts to a receipt printer or any device on a serial or\nparallel port and shows what comes back as a hex dump. quorvane-printer simulates an\nESC/POS receipt printer on a pseudo-terminal and shows what it prints.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries (Qt Widgets, Gui, Core, SerialPort) come from dpkg-shlibdeps with their versions; the
# Hangul fonts and the platform plugins are loaded at run time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-naver-d2coding | fonts-nanum")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "zbar-tools")
include(CPack)

# The package's contents, checked after unpacking it with dpkg -x; builds the package when missing.
add_test(NAME tst_package
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/test-package.sh ${CMAKE_BINARY_DIR} ${CMAKE_CPACK_COMMAND})
set_tests_properties(tst_package PROPERTIES TIMEOUT 300)
