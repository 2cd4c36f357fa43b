# The Debian packages, made with `cpack` (scripts/package.sh), one per install
# component: orvik-emulator (the desktop program, as before),
# orvik-emulator-headless (the headless program, which a server installs
# without any widget, GUI, X or GL library) and python3-orvik-emulator (the
# Python package and its pytest plugin for Debian's python3). Their run-time dependencies come
# from the binaries through dpkg-shlibdeps, so no build tool and no -dev
# package ends up among them.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvik-emulator)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Orvik Emulator 2 developers")
set(CPACK_PACKAGE_CONTACT "${ORVIK_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL desktop headless python)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE orvik-emulator)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Each package's description starts with its own summary line; the file below
# keeps CPack from putting the project's summary in front of it.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackageSummary.cmake)
string(CONCAT ORVIK_PACKAGE_ABOUT
    "Stands in for a networked audio routing and conversion device so that\n"
    "controller software can be developed and tested without the hardware: UDP\n"
    "discovery on port 10002, the line-based TCP control protocol on port 10003,\n"
    "the meter stream from UDP port 10004 and an HTTP control API.\n"
    "\n")

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME orvik-emulator)
string(CONCAT CPACK_DEBIAN_DESKTOP_DESCRIPTION
    "emulator of a networked audio routing device\n" "${ORVIK_PACKAGE_ABOUT}"
    "This package runs with windows or headless, one device per address.")
# The window captions use these fonts; without them Qt falls back to any other.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS "fonts-liberation2, fonts-dejavu-core")

set(CPACK_DEBIAN_HEADLESS_PACKAGE_NAME orvik-emulator-headless)
set(CPACK_DEBIAN_HEADLESS_PACKAGE_SECTION net)
string(CONCAT CPACK_DEBIAN_HEADLESS_DESCRIPTION
    "emulator of a networked audio routing device, without windows\n" "${ORVIK_PACKAGE_ABOUT}"
    "This package holds the headless program for servers and containers: the\n"
    "same options and behaviour as orvik-emulator --headless, without any\n"
    "widget, GUI, X or GL library.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-orvik-emulator)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= 3.11)")
set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "orvik-emulator-headless | orvik-emulator")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-pytest, python3-pytest-xdist")
string(CONCAT CPACK_DEBIAN_PYTHON_DESCRIPTION
    "Python package to start and drive the audio routing device emulator\n" "${ORVIK_PACKAGE_ABOUT}"
    "This package holds the Python module orvik_emulator: a launcher, a\n"
    "controller client, an API client and a pytest plugin with fixtures.")

include(CPack)
