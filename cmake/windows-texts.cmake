# The texts of the Windows archive, made in the build tree: README.txt
# from packaging/windows and the two manual pages rendered as plain text
# (groff for a plain terminal, col -b to drop the overstrikes), all with
# CR LF line ends (cmake/crlf-text.cmake).
find_program(KIVELTON_GROFF groff REQUIRED)
find_program(KIVELTON_COL col REQUIRED)
set(windows_texts "")
foreach(text README kivelton kivelton-filter)
  if(text STREQUAL README)
    set(input "${PROJECT_SOURCE_DIR}/packaging/windows/README.txt")
    set(how text)
  else()
    set(input "${PROJECT_SOURCE_DIR}/doc/${text}.1")
    set(how manual)
  endif()
  set(output "${PROJECT_BINARY_DIR}/${text}.txt")
  add_custom_command(OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -DINPUT=${input} -DOUTPUT=${output} -DHOW=${how}
            -DGROFF=${KIVELTON_GROFF} -DCOL=${KIVELTON_COL}
            -P "${PROJECT_SOURCE_DIR}/cmake/crlf-text.cmake"
    DEPENDS "${input}" "${PROJECT_SOURCE_DIR}/cmake/crlf-text.cmake"
    COMMENT "Making ${text}.txt"
    VERBATIM)
  list(APPEND windows_texts "${output}")
endforeach()
add_custom_target(windows_texts ALL DEPENDS ${windows_texts})
install(FILES ${windows_texts} DESTINATION .)
