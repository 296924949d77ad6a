# Debian's hardening flags, those that `DEB_BUILD_MAINT_OPTIONS=hardening=+all
# dpkg-buildflags` adds on this Debian release: the C library's fortified
# calls, a stack protector, format checks, and a position-independent
# program whose relocations are bound at start and then made read-only.
# They apply to the programs of every build on a POSIX host (build/ is
# what `make package` packs and `make bench` times), not to the fuzz
# targets nor to a build with sanitizers (KIVELTON_HARDENING=OFF), whose
# runtimes take the place of the fortified calls. The package tests of
# tests/blackbox/test_install.py fail when dpkg-buildflags gives more.
if(WIN32 OR KIVELTON_FUZZ)
  set(hardening_default OFF)
else()
  set(hardening_default ON)
endif()
option(KIVELTON_HARDENING "Build with Debian's hardening flags" ${hardening_default})

set(KIVELTON_HARDENING_COMPILE_FLAGS -fstack-protector-strong -Wformat -Werror=format-security)
set(KIVELTON_HARDENING_DEFINES -D_FORTIFY_SOURCE=2)
set(KIVELTON_HARDENING_LINK_FLAGS -Wl,-z,relro -Wl,-z,now)
if(KIVELTON_HARDENING)
  add_compile_options(${KIVELTON_HARDENING_COMPILE_FLAGS})
  # The fortified calls need the optimizer; a Debug build goes without them.
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:${KIVELTON_HARDENING_DEFINES}>")
  add_link_options(${KIVELTON_HARDENING_LINK_FLAGS})
  # A program's position-independent code (-fPIE) in the programs and in
  # the static and object libraries they link: the -fPIC that CMake would
  # give those libraries costs the conversion 1% more instructions
  # (callgrind). A module (the tests' preload library) keeps its -fPIC.
  set(type "$<TARGET_PROPERTY:TYPE>")
  add_compile_options("$<$<OR:$<STREQUAL:${type},EXECUTABLE>,$<STREQUAL:${type},STATIC_LIBRARY>,\
$<STREQUAL:${type},OBJECT_LIBRARY>>:-fPIE>")
  add_link_options("$<$<STREQUAL:${type},EXECUTABLE>:-pie>")
  # The flags in force, one a line, for the test and for a curious reader.
  string(REPLACE ";" "\n" flags "${KIVELTON_HARDENING_DEFINES};${KIVELTON_HARDENING_COMPILE_FLAGS};\
${KIVELTON_HARDENING_LINK_FLAGS};-fPIE;-pie")
  file(WRITE "${PROJECT_BINARY_DIR}/hardening-flags.txt" "${flags}\n")
else()
  file(REMOVE "${PROJECT_BINARY_DIR}/hardening-flags.txt")
endif()
