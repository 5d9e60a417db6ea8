# cmake -DIN=... -DOUT=... -P Gzip.cmake
# OUT becomes IN compressed as Debian compresses documentation: the highest level, without the
# file's name or time in the header, so that the same text always gives the same bytes.
execute_process(COMMAND gzip -9 -n -c "${IN}" OUTPUT_FILE "${OUT}.part" RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
    file(REMOVE "${OUT}.part")
    message(FATAL_ERROR "gzip failed on ${IN}")
endif()
file(RENAME "${OUT}.part" "${OUT}")
