# The Debian package, made with `cpack` (scripts/package.sh). Its run-time
# dependencies come from the binary through dpkg-shlibdeps, so no build tool
# and no -dev package ends up among them.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvik-emulator)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Orvik Emulator 2 developers")
set(CPACK_PACKAGE_CONTACT "Orvik Emulator 2 developers <orvik-emulator@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "emulator of a networked audio routing device")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Stands in for a networked audio routing and conversion device so that controller\n"
    "software can be developed and tested without the hardware: UDP discovery on\n"
    "port 10002, the line-based TCP control protocol on port 10003 and the meter\n"
    "stream from UDP port 10004. Runs with windows or headless, on one address each.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window captions use these fonts; without them Qt falls back to any other.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, fonts-dejavu-core")

include(CPack)
