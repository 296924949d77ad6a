# cmake -DINPUT=FILE -DOUTPUT=FILE -DHOW=text|manual [-DGROFF=groff -DCOL=col]
#   -P crlf-text.cmake
# Writes INPUT with CR LF line ends to OUTPUT; a manual page is first
# rendered as plain ASCII text.
if(HOW STREQUAL manual)
  execute_process(COMMAND "${GROFF}" -man -Tascii -P-c "${INPUT}"
                  COMMAND "${COL}" -b
                  OUTPUT_VARIABLE text RESULTS_VARIABLE statuses)
  if(NOT statuses STREQUAL "0;0")
    message(FATAL_ERROR "rendering ${INPUT} failed: ${statuses}")
  endif()
else()
  file(READ "${INPUT}" text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
