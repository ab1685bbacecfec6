# Installation and the Debian package.
#
# The program folder is <prefix>/<libdir>/orrindale: the program, its document reader worker, the
# modules they load when needed, the sample documents, the pointer images and the skin live there
# together, as the program looks for them beside itself. <prefix>/bin/orrindale is a link to the program; the desktop
# entry and the icon put it in the desktop's menu.
include(GNUInstallDirs)

add_subdirectory(${PROJECT_SOURCE_DIR}/data ${CMAKE_BINARY_DIR}/data)

set(ORRINDALE_PROGRAM_DIR ${CMAKE_INSTALL_LIBDIR}/orrindale)
set(program_dir ${CMAKE_BINARY_DIR}/bin)

# A relative link in bin/ to a program in the program folder, so the package can be installed
# under any prefix and each program still finds its siblings beside its real path.
function(orrindale_install_with_launcher target)
    install(TARGETS ${target} RUNTIME DESTINATION ${ORRINDALE_PROGRAM_DIR})
    file(RELATIVE_PATH link_target /${CMAKE_INSTALL_BINDIR} /${ORRINDALE_PROGRAM_DIR}/${target})
    install(CODE "
        set(bin_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        file(MAKE_DIRECTORY \"\${bin_dir}\")
        file(REMOVE \"\${bin_dir}/${target}\")
        file(CREATE_LINK \"${link_target}\" \"\${bin_dir}/${target}\" SYMBOLIC)
        message(STATUS \"Installing: \${bin_dir}/${target} -> ${link_target}\")
    ")
endfunction()

if(TARGET orrindale)
    orrindale_install_with_launcher(orrindale)
endif()
# The command-line converter lives beside the program too: both start the document reader
# worker from their own folder.
if(TARGET pub2xls)
    orrindale_install_with_launcher(pub2xls)
endif()
if(TARGET orrindale-pubreader)
    install(TARGETS orrindale-pubreader RUNTIME DESTINATION ${ORRINDALE_PROGRAM_DIR})
endif()
# The modules the programs load from their folder when needed.
get_property(orrindale_modules GLOBAL PROPERTY ORRINDALE_MODULES)
if(orrindale_modules)
    install(TARGETS ${orrindale_modules} LIBRARY DESTINATION ${ORRINDALE_PROGRAM_DIR})
endif()
if(TARGET pub_samples)
    install(DIRECTORY ${program_dir}/Samples DESTINATION ${ORRINDALE_PROGRAM_DIR})
endif()
install(FILES ${program_dir}/HAND-M.CUR ${program_dir}/drag.ico ${program_dir}/orrindale.png
        DESTINATION ${ORRINDALE_PROGRAM_DIR})
install(FILES ${program_dir}/x/o.cjs DESTINATION ${ORRINDALE_PROGRAM_DIR}/x)

install(FILES ${PROJECT_SOURCE_DIR}/data/orrindale.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/orrindale.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${program_dir}/orrindale.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)

# The package's licence and notices, where Debian keeps them (the Debian copyright format).
install(FILES ${PROJECT_SOURCE_DIR}/data/notices/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orrindale)

# cpack -G DEB builds orrindale_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orrindale)
set(CPACK_PACKAGE_VENDOR Kestrelby)
set(CPACK_PACKAGE_CONTACT "Kestrelby <support@kestrelby.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Converts Microsoft Publisher documents into Excel workbooks")
set(CPACK_PACKAGE_DESCRIPTION
    "Orrindale turns Publisher documents (.pub) into Excel workbooks (.xls): every page of every\nlisted document becomes one worksheet. Sample documents are included.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://kestrelby.example/")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program and the worker link (libmspub itself is linked in statically), the
# window system's plugins (in libqt6gui6), the fonts the window is laid out for and whose metrics
# split a story between linked frames, xdg-open for opening folders and web pages, and
# gdk-pixbuf's SVG loader, which converts SVG drawings for the workbook.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6 (>= 2.36), libstdc++6 (>= 12), libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), librevenge-0.0-0, libicu72, zlib1g, libgdk-pixbuf-2.0-0, libpng16-16, libgif7, libmd0, libglib2.0-0, libfreetype6, librsvg2-common, fonts-liberation, fonts-crosextra-carlito, fonts-crosextra-caladea, xdg-utils")
# Where dpkg-dev is at hand, dpkg-shlibdeps lists the libraries the binaries really link, with
# their versions, and only the SVG loader, the fonts and xdg-open are named by hand.
find_program(ORRINDALE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(ORRINDALE_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "librsvg2-common, fonts-liberation, fonts-crosextra-carlito, fonts-crosextra-caladea, xdg-utils")
endif()
set(CPACK_SOURCE_IGNORE_FILES "/build[^/]*/" "/\\\\.git/")
include(CPack)
