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

# The stages' tilesets point at the tile sheets of the build; the installed stages get theirs
# pointing at the installed sheets, so that the Tiled editor opens them there too.
if(TARGET bonbon-tool)
  install(CODE "
    set(stages \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${BONBON_INSTALL_DATA}/content/stages\")
    set(assets \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${BONBON_INSTALL_DATA}/assets\")
    execute_process(COMMAND \"$<TARGET_FILE:bonbon-tool>\" stage tilesets \${stages} --assets \${assets}
                    RESULT_VARIABLE failed OUTPUT_QUIET)
    if(failed)
      message(FATAL_ERROR \"the installed stages' tilesets could not be pointed at \${assets}\")
    endif()")
endif()
