# What `make install` installs, and the two packages made with CPack:
# `make package`, a Debian package (the staging tree is finished by
# cmake/debian-package.cmake), and `make windows-zip`, the Windows archive.
set(CPACK_PACKAGE_NAME kivelton)
set(CPACK_PACKAGE_VENDOR "KIVELTON developers")
set(CPACK_PACKAGE_CONTACT "KIVELTON developers <kivelton@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "mail filter that turns plain-text list digests into MIME digests")
set(CPACK_PACKAGE_DESCRIPTION "KIVELTON rewrites a mailing-list digest, many messages divided by
separator lines, as a MIME Multipart/Digest message with one part per
contained message, so that a mail client's digest viewer lists and shows
each message by itself.")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # The archive holds the two programs, README.txt and the manual pages as
  # plain text, side by side at its top, every text with CR LF line ends.
  install(TARGETS kivelton kivelton-filter RUNTIME DESTINATION .)
  include(cmake/windows-texts.cmake)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME kivelton-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  install(TARGETS kivelton kivelton-filter RUNTIME DESTINATION bin)
  install(FILES doc/kivelton.1 doc/kivelton-filter.1 DESTINATION share/man/man1)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
  set(CPACK_DEBIAN_PACKAGE_SECTION mail)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_KIVELTON_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
  set(CPACK_KIVELTON_STRIP "${CMAKE_STRIP}")
  set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/debian-package.cmake")
endif()
include(CPack)
