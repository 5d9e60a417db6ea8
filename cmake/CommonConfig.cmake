# One INTERFACE target that every Halvex library, program and test links: language standard,
# warnings and the strict Qt defines live here and nowhere else.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

# Rebuilds of other checkouts of the tree (worktrees, CI's fresh clone) hit the same cache.
find_program(HALVEX_CCACHE ccache)
if(HALVEX_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CMAKE_COMMAND};-E;env;CCACHE_BASEDIR=${CMAKE_SOURCE_DIR};CCACHE_NOHASHDIR=1;${HALVEX_CCACHE}")
endif()

add_library(halvex_common INTERFACE)
target_compile_features(halvex_common INTERFACE cxx_std_20)
target_compile_options(halvex_common INTERFACE
    -Wall -Wextra -Wpedantic $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> -Wnon-virtual-dtor
    -Wcast-align -Woverloaded-virtual -Wno-missing-field-initializers)
# Tests (HALVEX_TEST target property) may write string literals where a QString is expected.
target_compile_definitions(halvex_common INTERFACE
    $<IF:$<BOOL:$<TARGET_PROPERTY:HALVEX_TEST>>,QT_RESTRICTED_CAST_FROM_ASCII,QT_NO_CAST_FROM_ASCII>
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_CONTEXTLESS_CONNECT
    QT_NO_URL_CAST_FROM_STRING
    QT_USE_QSTRINGBUILDER
    QT_NO_FOREACH)
target_include_directories(halvex_common INTERFACE "${CMAKE_SOURCE_DIR}/src")

# The fuzz targets' libraries carry libFuzzer's coverage instrumentation and both sanitizers;
# only the targets themselves link the fuzzer's main.
if(HALVEX_BUILD_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "HALVEX_BUILD_FUZZ needs clang: -DCMAKE_CXX_COMPILER=clang++")
    endif()
    set(_halvex_fuzz -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
    target_compile_options(halvex_common INTERFACE ${_halvex_fuzz})
    target_link_options(halvex_common INTERFACE -fsanitize=address,undefined)
endif()

# Hardening as Debian builds its packages: relocations read-only and bound at start, and checked
# buffer functions where the optimiser can check them.
target_link_options(halvex_common INTERFACE -Wl,-z,relro -Wl,-z,now)
if(NOT HALVEX_SANITIZE AND NOT HALVEX_BUILD_FUZZ)
    target_compile_definitions(halvex_common INTERFACE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()

if(HALVEX_SANITIZE)
    set(_halvex_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_compile_options(halvex_common INTERFACE ${_halvex_san})
    target_link_options(halvex_common INTERFACE ${_halvex_san})
endif()
