# `cmake --install` lays the programs and their data out the FHS way under the prefix:
#   PREFIX/games/bonbon           the game, where Debian keeps games
#   PREFIX/bin/bonbon-tool, bonbon-server
#   PREFIX/share/bonbon/assets    the generated pictures, sounds and particles, with the string
#                                 tables in localizable/ and the fonts linked from Debian's
#   PREFIX/share/bonbon/content   layouts, stages, master data and the rest of content/
# A program not inside a build tree finds them there (engine::DataFolders).
# The documents go to share/doc/bonbon, the package's name.
set(CMAKE_INSTALL_DOCDIR share/doc/bonbon)
include(GNUInstallDirs)
set(BONBON_INSTALL_DATA ${CMAKE_INSTALL_DATADIR}/bonbon)

if(TARGET bonbon)
  install(TARGETS bonbon RUNTIME DESTINATION games)
endif()
foreach(program bonbon-tool bonbon-server)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# The build's asset folder links the string tables back into the source tree; the installed
# folder gets the tables themselves, so that it stands on its own.
install(DIRECTORY ${PROJECT_BINARY_DIR}/assets/ DESTINATION ${BONBON_INSTALL_DATA}/assets
        PATTERN localizable EXCLUDE)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/content/strings/
        DESTINATION ${BONBON_INSTALL_DATA}/assets/localizable)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/content/ DESTINATION ${BONBON_INSTALL_DATA}/content)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The stages' tilesets point at content/tilesets beside them, which is installed with them, so the
# Tiled editor opens the installed stages too.
