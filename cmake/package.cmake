# What `make install` installs, and `make package`, a Debian package made
# with CPack (the staging tree is finished by cmake/debian-package.cmake).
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
include(CPack)
