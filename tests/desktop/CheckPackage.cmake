# Builds the Debian package from the build and checks it as Debian's own tools would: it carries
# the desktop integration (the desktop entry and its AppStream description, both manual pages,
# the shell completion, the copyright file and the changelog), and lintian finds neither an
# error nor a warning in it.
# -DBUILD_DIR=... -DWORK_DIR=... -DAPP_ID=... -DCOMPONENT_ID=...
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND cpack -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK_DIR}"
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
file(GLOB _debs "${WORK_DIR}/*.deb")
if(NOT _rc EQUAL 0 OR NOT _debs)
    message(FATAL_ERROR "cpack made no package:\n${_out}")
endif()
list(GET _debs 0 _deb)
execute_process(COMMAND dpkg-deb --contents "${_deb}" RESULT_VARIABLE _rc OUTPUT_VARIABLE _contents)
foreach(_file
        "./usr/share/applications/${APP_ID}.desktop"
        "./usr/share/metainfo/${COMPONENT_ID}.metainfo.xml"
        "./usr/share/man/man1/halvex.1.gz"
        "./usr/share/man/man1/halvex-cli.1.gz"
        "./usr/share/bash-completion/completions/halvex-cli"
        "./usr/share/doc/halvex/copyright"
        "./usr/share/doc/halvex/changelog.gz")
    string(FIND "${_contents}" " ${_file}\n" _at)
    if(_at EQUAL -1)
        message(FATAL_ERROR "${_deb} lacks ${_file}:\n${_contents}")
    endif()
endforeach()

# Every tag is shown, so that a failure tells the whole story; only errors and warnings fail.
# CI runs as root, which lintian only advises against.
execute_process(
    COMMAND lintian --allow-root --fail-on error,warning --display-info --pedantic
            --no-tag-display-limit "${_deb}"
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0 OR _out MATCHES "(^|\n)[EW]: ")
    message(FATAL_ERROR "lintian (exit ${_rc}) on ${_deb}:\n${_out}${_err}")
endif()
message(STATUS "lintian on ${_deb}:\n${_out}")
file(REMOVE_RECURSE "${WORK_DIR}")
