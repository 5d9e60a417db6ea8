# Installs the build into a temporary prefix, as the package is made, and checks what the desktop
# and the package tools look for: the desktop entry with its description, both manual pages, the
# shell completion, the copyright file and the changelog.
# -DBUILD_DIR=... -DWORK_DIR=... -DAPP_ID=... -DCOMPONENT_ID=...
file(REMOVE_RECURSE "${WORK_DIR}")
set(_prefix "${WORK_DIR}/usr")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${_prefix}"
                RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${_err}")
endif()

set(_expected
    "share/applications/${APP_ID}.desktop"
    "share/metainfo/${COMPONENT_ID}.metainfo.xml"
    "share/man/man1/halvex.1.gz"
    "share/man/man1/halvex-cli.1.gz"
    "share/bash-completion/completions/halvex-cli"
    "share/doc/halvex/copyright"
    "share/doc/halvex/changelog.gz")
foreach(_file IN LISTS _expected)
    if(NOT EXISTS "${_prefix}/${_file}")
        message(FATAL_ERROR "not installed: ${_file}")
    endif()
endforeach()

# The description names the entry that is installed beside it.
file(READ "${_prefix}/share/metainfo/${COMPONENT_ID}.metainfo.xml" _metainfo)
if(NOT _metainfo MATCHES "<id>${COMPONENT_ID}</id>"
   OR NOT _metainfo MATCHES "<launchable type=\"desktop-id\">${APP_ID}.desktop</launchable>")
    message(FATAL_ERROR "the metainfo does not name ${APP_ID}.desktop")
endif()
# The installed tree as the software centre reads it: the metainfo with its desktop entry.
execute_process(COMMAND appstreamcli validate-tree --no-net "${WORK_DIR}"
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "installed tree not valid:\n${_out}")
endif()
# The desktop entry without even a hint from its validator.
execute_process(COMMAND desktop-file-validate "${_prefix}/share/applications/${APP_ID}.desktop"
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
if(NOT _rc EQUAL 0 OR NOT _out STREQUAL "")
    message(FATAL_ERROR "desktop entry not valid:\n${_out}")
endif()

# Every manual page formats without a complaint from the formatter (where there is one).
find_program(_groff groff)
if(_groff)
    foreach(_page halvex halvex-cli)
        execute_process(COMMAND gzip -d -c "${_prefix}/share/man/man1/${_page}.1.gz"
                        COMMAND "${_groff}" -ww -z -man
                        RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
        if(NOT _rc EQUAL 0 OR NOT _out STREQUAL "")
            message(FATAL_ERROR "${_page}.1 does not format cleanly:\n${_out}")
        endif()
    endforeach()
endif()

# The installed completion, with the installed program first on the path: what bash offers
# after each of these command lines ('' is the word being typed).
file(GLOB _profiles RELATIVE "${_prefix}/lib/halvex/profiles" "${_prefix}/lib/halvex/profiles/*.dat")
list(TRANSFORM _profiles REPLACE "\\.dat$" "")
list(PREPEND _profiles sample)
list(JOIN _profiles " " _profiles)
set(_cases
    "halvex-cli ''|search get list resume service"
    "halvex-cli s|search service"
    "halvex-cli search night --|--page --json --help"
    "halvex-cli list --|--json --help"
    "halvex-cli get --id x --bitrate ''|64 128 192 320"
    "halvex-cli service ''|use"
    "halvex-cli service use ''|${_profiles}"
    "halvex-cli service use sample ''|")
foreach(_case IN LISTS _cases)
    string(REPLACE "|" ";" _parts "${_case}")
    list(GET _parts 0 _line)
    list(LENGTH _parts _count)
    set(_want "")
    if(_count GREATER 1)
        list(GET _parts 1 _want)
    endif()
    execute_process(
        COMMAND bash --norc --noprofile -c "
            PATH='${_prefix}/bin':\$PATH
            source '${_prefix}/share/bash-completion/completions/halvex-cli'
            COMP_WORDS=(${_line}); COMP_CWORD=$(( \${#COMP_WORDS[@]} - 1 ))
            _halvex_cli
            echo \"\${COMPREPLY[*]}\""
        RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT _rc EQUAL 0 OR NOT _out STREQUAL _want)
        message(FATAL_ERROR "completion of \"${_line}\": \"${_out}\", wanted \"${_want}\" ${_err}")
    endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
