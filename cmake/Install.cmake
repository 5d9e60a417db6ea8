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

# Manual pages and the changelog are installed compressed, the copyright file as it is.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(_doc_build "${CMAKE_BINARY_DIR}/doc")
set(_compressed)
foreach(_source "src/app/halvex.1" "src/cli/halvex-cli.1" "packaging/changelog")
    get_filename_component(_name "${_source}" NAME)
    add_custom_command(OUTPUT "${_doc_build}/${_name}.gz"
        COMMAND "${CMAKE_COMMAND}" "-DIN=${CMAKE_SOURCE_DIR}/${_source}"
                "-DOUT=${_doc_build}/${_name}.gz" -P "${CMAKE_SOURCE_DIR}/cmake/Gzip.cmake"
        DEPENDS "${CMAKE_SOURCE_DIR}/${_source}" "${CMAKE_SOURCE_DIR}/cmake/Gzip.cmake"
        COMMENT "Compressing ${_name}" VERBATIM)
    list(APPEND _compressed "${_doc_build}/${_name}.gz")
endforeach()
add_custom_target(halvex_docs ALL DEPENDS ${_compressed})
install(FILES "${_doc_build}/halvex.1.gz" "${_doc_build}/halvex-cli.1.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
set(HALVEX_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/halvex")
install(FILES "${_doc_build}/changelog.gz" "${CMAKE_SOURCE_DIR}/packaging/copyright"
        DESTINATION "${HALVEX_DOC_DIR}")
install(FILES "${CMAKE_SOURCE_DIR}/src/cli/halvex-cli.bash"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions" RENAME halvex-cli)
install(FILES "${CMAKE_SOURCE_DIR}/src/ui/icons/halvex.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
install(FILES "${CMAKE_SOURCE_DIR}/src/ui/icons/halvex-128.png"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps" RENAME halvex.png)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME halvex)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "The Halvex developers <maintainers@halvex.example.org>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://halvex.example.org/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Music finder and downloader")
# Debian shows each line as it stands: lines stay within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION [[
Halvex searches a video service for a song, an artist or an album, shows the
matching videos as a page of songs and previews them in its built-in player.
A chosen song is downloaded as a queued task, its audio converted to MP3 at
the bit rate you choose and tagged with ID3v1 and ID3v2.3 tags.
.
The package holds the desktop program halvex and the command-line program
halvex-cli, which share their settings and download queue.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# The package carries no debugging symbols.
set(CPACK_STRIP_FILES ON)
# The libraries the programs link are named by dpkg-shlibdeps (see DebianDepends.cmake.in); the
# run-time pieces that Qt loads by itself (platform plugins, the web engine's helper process and
# data) and xdg-open are named here.
file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/CPackDebianDepends.cmake"
     INPUT "${CMAKE_SOURCE_DIR}/cmake/DebianDepends.cmake.in")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_BINARY_DIR}/CPackDebianDepends.cmake")
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, libqt6webenginecore6-bin, libqt6webengine6-data, xdg-utils")
# Streams that a service refuses to pass through are resolved by yt-dlp when it is there.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "yt-dlp")
include(CPack)
