# `cpack -G DEB` in the build folder makes bonbon_VERSION_amd64.deb: the programs in /usr/bin, the
# data in /usr/share/bonbon (as `cmake --install` lays them out), the menu entry, the icons, the
# man pages and the Debian documents. The libraries it needs are found by dpkg-shlibdeps.
include(GNUInstallDirs)

# The man pages are the programs' own --help texts (help2man), gzipped as Debian keeps them.
find_program(BONBON_HELP2MAN help2man)
find_program(BONBON_GZIP gzip)
# (Not in a sanitizer build, whose programs are not for a package.)
set(man_pages)
if(BONBON_HELP2MAN AND BONBON_GZIP AND NOT BONBON_SANITIZE)
  foreach(entry "bonbon|6|the sweets match-3 puzzle game"
                "bonbon-tool|1|the designers' and support tool of Bonbon"
                "bonbon-server|1|the content server and reference backend of Bonbon")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 program)
    list(GET entry 1 section)
    list(GET entry 2 summary)
    if(NOT TARGET ${program})
      continue()
    endif()
    set(page ${PROJECT_BINARY_DIR}/man/${program}.${section}.gz)
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${BONBON_HELP2MAN} --no-info --section=${section} --name=${summary}
              --output=${PROJECT_BINARY_DIR}/man/${program}.${section} $<TARGET_FILE:${program}>
      COMMAND ${BONBON_GZIP} -9nf ${PROJECT_BINARY_DIR}/man/${program}.${section}
      DEPENDS ${program}
      COMMENT "Writing the man page of ${program}"
      VERBATIM)
    list(APPEND man_pages ${page})
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  endforeach()
  add_custom_target(bonbon-man-pages ALL DEPENDS ${man_pages})
else()
  message(STATUS "no man pages (a sanitizer build, or help2man missing: scripts/setup installs it)")
endif()

# The menu entry and its icon, drawn by the asset generator at the sizes the icon themes keep.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/bonbon.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${PROJECT_BINARY_DIR}/assets/images/app_icon/bonbon_${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME bonbon.png)
endforeach()

# Debian's documents: the copyright and the changelog, which Debian keeps gzipped.
set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
  COMMAND sh -c "gzip -9nc '${PROJECT_SOURCE_DIR}/packaging/changelog' > '${changelog}'"
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(bonbon-changelog ALL DEPENDS ${changelog})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bonbon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Bonbon developers <dev@bonbon.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sweets-themed match-3 puzzle game")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Swap sweets on a 9 x 9 board to make runs of three or more, across\n"
  "400 stages in eight areas of a world map, with bombs, gimmicks, items,\n"
  "lives and a coin shop. The game brings its own local content server and\n"
  "backend (bonbon-server); the designers' and support tool (bonbon-tool)\n"
  "comes with it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The fonts are linked from Debian's packages, not copied.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# The build's own tests and benchmarks are not part of the package.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/")
include(CPack)
