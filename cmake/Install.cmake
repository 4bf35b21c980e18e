# Installing the game as a desktop game, and its Debian package.
#
#   cmake --install build [--prefix P]   installs under P (default /usr/local), DESTDIR honoured:
#     games/zirvanel                     the launcher, run by the player and the menu entry
#     games/zirvanel-server              the server of online games, run by an operator
#     lib/games/zirvanel/zirvanel        the program itself, off PATH
#     share/games/zirvanel/ZIRVAN2.IND   the new-game template the launcher copies
#     share/applications, share/metainfo, share/icons/hicolor/NxN/apps, share/man/man6,
#     share/doc/zirvanel                 menu entry, software-centre entry, icons, manuals, copyright,
#                                        and examples/nginx/zirvanel.conf (one node) and
#                                        zirvanel-nodes.conf (several) for the server
#     lib/systemd/system                 the server's systemd units, one node and a node per
#                                        instance (neither enabled by the package)
#     share/lintian/overrides/zirvanel   why lintian's note on the unit does not apply
#   cpack -G DEB (in build)              zirvanel_VERSION_ARCH.deb of the same files under /usr
#
# The launcher goes to games/ as Debian has it for games (/usr/games, /usr/local/games,
# both on a player's PATH), the template with a game's data that is the same on every
# architecture (share/games), the manual to section 6. The version (cmake/version.cmake)
# is worked out at every build: the program, the manual, the software-centre entry and
# the package all show the same.

include(GNUInstallDirs)

set(ZIRVANEL_INSTALL_GAMESDIR "games" CACHE STRING "Folder of the launcher, relative to the prefix")
set(ZIRVANEL_INSTALL_PROGRAMDIR "lib/games/zirvanel" CACHE STRING "Folder of the game program, relative to the prefix")
set(ZIRVANEL_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/games/zirvanel" CACHE STRING "Folder of the template, relative to the prefix")
set(ZIRVANEL_INSTALL_DOCDIR "${CMAKE_INSTALL_DATADIR}/doc/zirvanel" CACHE STRING "Folder of the copyright and changelog, relative to the prefix")
set(ZIRVANEL_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)
set(ZIRVANEL_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)

# The launcher knows the program and the template by their places relative to its own.
file(RELATIVE_PATH ZIRVANEL_PROGRAM_FROM_LAUNCHER /p/${ZIRVANEL_INSTALL_GAMESDIR} /p/${ZIRVANEL_INSTALL_PROGRAMDIR}/zirvanel)
file(RELATIVE_PATH ZIRVANEL_TEMPLATE_FROM_LAUNCHER /p/${ZIRVANEL_INSTALL_GAMESDIR} /p/${ZIRVANEL_INSTALL_DATADIR}/ZIRVAN2.IND)
configure_file(${ZIRVANEL_PACKAGING}/zirvanel.in ${ZIRVANEL_PACKAGING_OUT}/zirvanel @ONLY)

# The changelog's newest entry names the release the version builds on.
file(STRINGS ${ZIRVANEL_PACKAGING}/changelog ZIRVANEL_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT ZIRVANEL_CHANGELOG_TOP MATCHES "^zirvanel \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with \"${ZIRVANEL_CHANGELOG_TOP}\", not with version ${PROJECT_VERSION}")
endif()

# The manual and the changelog go compressed, as Debian keeps them (gzip -n: no time stamp,
# so that the same sources give the same package).
set(ZIRVANEL_COMPRESSED "")
foreach(name zirvanel.6 zirvanel-server.6 changelog)
  if(name MATCHES "[.]6$")
    set(plain ${ZIRVANEL_PACKAGING_OUT}/${name})  # written with the version
  else()
    set(plain ${ZIRVANEL_PACKAGING}/${name})
  endif()
  add_custom_command(
    OUTPUT ${ZIRVANEL_PACKAGING_OUT}/${name}.gz
    COMMAND gzip -9nc ${plain} > ${ZIRVANEL_PACKAGING_OUT}/${name}.gz
    DEPENDS ${plain}
    COMMENT "Compressing ${name}")
  list(APPEND ZIRVANEL_COMPRESSED ${ZIRVANEL_PACKAGING_OUT}/${name}.gz)
endforeach()
add_custom_target(zirvanel_install_files ALL DEPENDS ${ZIRVANEL_COMPRESSED})
add_dependencies(zirvanel_install_files zirvanel_version)

install(PROGRAMS ${ZIRVANEL_PACKAGING_OUT}/zirvanel DESTINATION ${ZIRVANEL_INSTALL_GAMESDIR})
install(TARGETS zirvanel RUNTIME DESTINATION ${ZIRVANEL_INSTALL_PROGRAMDIR})
install(TARGETS zirvanel-server RUNTIME DESTINATION ${ZIRVANEL_INSTALL_GAMESDIR})
install(FILES ${ZIRVANEL_PACKAGING}/zirvanel-server.service ${ZIRVANEL_PACKAGING}/zirvanel-server@.service
        DESTINATION lib/systemd/system)
install(FILES ${ZIRVANEL_PACKAGING}/nginx/zirvanel.conf ${ZIRVANEL_PACKAGING}/nginx/zirvanel-nodes.conf
        DESTINATION ${ZIRVANEL_INSTALL_DOCDIR}/examples/nginx)
install(FILES ${ZIRVANEL_PACKAGING}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME zirvanel)
install(FILES ${CMAKE_SOURCE_DIR}/data/ZIRVAN2.IND DESTINATION ${ZIRVANEL_INSTALL_DATADIR})
install(FILES ${ZIRVANEL_PACKAGING}/zirvanel.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications RENAME ${ZIRVANEL_APP_ID}.desktop)
install(FILES ${ZIRVANEL_PACKAGING_OUT}/${ZIRVANEL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32 48 64 128 256)
  install(FILES ${CMAKE_BINARY_DIR}/icons/zirvanel-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME zirvanel.png)
endforeach()
install(FILES ${ZIRVANEL_PACKAGING_OUT}/zirvanel.6.gz ${ZIRVANEL_PACKAGING_OUT}/zirvanel-server.6.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${ZIRVANEL_PACKAGING}/copyright ${ZIRVANEL_PACKAGING_OUT}/changelog.gz
        DESTINATION ${ZIRVANEL_INSTALL_DOCDIR})

# The Debian package: the same install under /usr, its dependencies read off the program's
# libraries by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zirvanel)
set(CPACK_PACKAGE_VENDOR "The Zirvanel developers")
# A package must name its maintainer with a mail address; the game has none yet, and
# the address is on the reserved domain that can never be reached.
set(CPACK_PACKAGE_CONTACT "The Zirvanel developers <dev@zirvanel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "board game for two, three, four or six players on a star")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${ZIRVANEL_PACKAGING}/description.txt)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The version is the build's, read when cpack runs.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/generated/version.cmake)
include(CPack)
