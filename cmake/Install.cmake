# cmake --install: programs and their data under <prefix>/lib/halvex/ (the programs find their
# data beside themselves), launchers in <prefix>/bin/, the desktop entry and the icon in the XDG
# folders. CPack turns the same layout into a Debian package. The sample catalogue service, which
# the shipped configuration names, goes beside the programs that start it on demand.
include(GNUInstallDirs)
set(HALVEX_INSTALL_DIR "lib/halvex")

install(TARGETS halvex halvex-cli halvex-av halvex-sample-service
        RUNTIME DESTINATION "${HALVEX_INSTALL_DIR}" LIBRARY DESTINATION "${HALVEX_INSTALL_DIR}")
install(FILES "${CMAKE_SOURCE_DIR}/data/const.dat" DESTINATION "${HALVEX_INSTALL_DIR}")
install(DIRECTORY "${CMAKE_SOURCE_DIR}/data/lang" "${CMAKE_SOURCE_DIR}/data/res"
                  "${CMAKE_SOURCE_DIR}/data/skins" "${CMAKE_SOURCE_DIR}/data/profiles"
        DESTINATION "${HALVEX_INSTALL_DIR}")

# The launchers are relative links: an executable resolves its own links to find its folder.
foreach(_program halvex halvex-cli)
    install(CODE "
        set(_bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        file(MAKE_DIRECTORY \"\${_bin}\")
        file(CREATE_LINK \"../${HALVEX_INSTALL_DIR}/${_program}\" \"\${_bin}/${_program}\" SYMBOLIC)
        message(STATUS \"Installing: \${_bin}/${_program}\")")
endforeach()

# The software centre's description names the desktop entry as its launchable.
install(FILES "${CMAKE_SOURCE_DIR}/src/app/${HALVEX_APP_ID}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${CMAKE_SOURCE_DIR}/src/app/${HALVEX_COMPONENT_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${CMAKE_SOURCE_DIR}/src/app/halvex.1" "${CMAKE_SOURCE_DIR}/src/cli/halvex-cli.1"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${CMAKE_SOURCE_DIR}/src/cli/halvex-cli.bash"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions" RENAME halvex-cli)
install(FILES "${CMAKE_SOURCE_DIR}/src/ui/icons/halvex.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
install(FILES "${CMAKE_SOURCE_DIR}/src/ui/icons/halvex-128.png"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps" RENAME halvex.png)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME halvex)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "The Halvex developers <halvex@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Music finder and downloader")
set(CPACK_PACKAGE_DESCRIPTION
    "Searches a video service for songs, previews them and downloads them as tagged MP3 files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# The libraries the programs link are found by dpkg-shlibdeps; the run-time pieces that Qt loads
# by itself (platform plugins, the web engine's helper process and data) and xdg-open are named.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, libqt6webenginecore6-bin, libqt6webengine6-data, xdg-utils")
# Streams that a service refuses to pass through are resolved by yt-dlp when it is there.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "yt-dlp")
include(CPack)
