# Run by CPack on the Debian package's staging tree, after the install and
# before the packing: what a Debian package holds beyond what `make
# install` installs. The programs lose the .comment and .note sections,
# the manual pages are compressed, and /usr/share/doc/kivelton gets the
# copyright (made from LICENSE), the changelog and the README; lintian
# gets the overrides of packaging/debian.
set(usr "${CPACK_TEMPORARY_DIRECTORY}/usr")
set(source "${CPACK_KIVELTON_SOURCE_DIR}")
set(debian "${source}/packaging/debian")
set(doc "${usr}/share/doc/kivelton")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${status}")
  endif()
endfunction()

function(place file destination) # a copy readable by everyone, named destination
  get_filename_component(directory "${destination}" DIRECTORY)
  get_filename_component(name "${destination}" NAME)
  file(MAKE_DIRECTORY "${directory}")
  file(COPY_FILE "${file}" "${destination}")
  file(CHMOD "${destination}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

function(compress file destination) # gzip -9n: no name, no time stamp
  run(gzip -9n -c INPUT_FILE "${file}" OUTPUT_FILE "${destination}")
  file(CHMOD "${destination}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

foreach(program kivelton kivelton-filter)
  run("${CPACK_KIVELTON_STRIP}" --remove-section=.comment --remove-section=.note
      "${usr}/bin/${program}")
endforeach()

foreach(page kivelton.1 kivelton-filter.1)
  set(installed "${usr}/share/man/man1/${page}")
  compress("${installed}" "${installed}.gz")
  file(REMOVE "${installed}")
endforeach()

# The copyright file: the header of packaging/debian/copyright-header, then
# LICENSE's copyright line and its licence text, one blank before each line
# and a dot on each empty one.
file(READ "${debian}/copyright-header" header)
file(READ "${source}/LICENSE" licence)
string(REGEX MATCH "\nCopyright \\(c\\) ([^\n]+)\n" line "${licence}")
set(holder "${CMAKE_MATCH_1}")
string(FIND "${licence}" "Permission is hereby granted" start)
if(holder STREQUAL "" OR start LESS 0)
  message(FATAL_ERROR "LICENSE holds no copyright line or no MIT licence text")
endif()
string(SUBSTRING "${licence}" ${start} -1 text)
string(STRIP "${text}" text)
string(REPLACE "\n\n" "\n.\n" text "${text}")
string(REPLACE "\n" "\n " text "${text}")
set(copyright "${CPACK_TEMPORARY_DIRECTORY}.copyright")
file(WRITE "${copyright}" "${header}Copyright: ${holder}\nLicense: Expat\n ${text}\n")
place("${copyright}" "${doc}/copyright")
file(REMOVE "${copyright}")

compress("${debian}/changelog" "${doc}/changelog.gz")
place("${source}/README.md" "${doc}/README")
place("${debian}/lintian-overrides" "${usr}/share/lintian/overrides/kivelton")

file(GLOB_RECURSE directories LIST_DIRECTORIES true "${usr}/*")
foreach(directory "${usr}" ${directories})
  if(IS_DIRECTORY "${directory}")
    file(CHMOD "${directory}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
         GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
