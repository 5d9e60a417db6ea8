# Builds the Debian package from the build and checks that it carries the desktop integration:
# the desktop entry and its AppStream description, both manual pages and the shell completion.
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
        "./usr/share/man/man1/halvex.1"
        "./usr/share/man/man1/halvex-cli.1"
        "./usr/share/bash-completion/completions/halvex-cli")
    string(FIND "${_contents}" " ${_file}\n" _at)
    if(_at EQUAL -1)
        message(FATAL_ERROR "${_deb} lacks ${_file}:\n${_contents}")
    endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
