# What `cmake --install` puts in place, in two components that become the two
# Debian packages:
#   desktop   orvik-emulator with its desktop entry, icon, man page and documentation
#   headless  orvik-emulator-headless, which needs no GUI library, with its man
#             page and the same documentation

find_program(HELP2MAN help2man REQUIRED)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(GZIP gzip REQUIRED)

set(ORVIK_DATA_DIR ${PROJECT_SOURCE_DIR}/data)
# The packages' maintainer, in the control files, the changelog and the
# copyright file. example.org stands in until the project has a mail address.
set(ORVIK_MAINTAINER "Orvik Emulator 2 developers <maintainers@example.org>")
set(ORVIK_ICON_SVG ${ORVIK_DATA_DIR}/icons/orvik-emulator.svg)

install(TARGETS orvik-emulator RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT desktop)
install(TARGETS orvik-emulator-headless RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT headless)

# The man page comes from the program's own --help and --version, so it lists
# exactly the options the program has. It describes both programs, which take
# the same options; each package installs it under its program's name.
set(ORVIK_MAN_PAGE ${PROJECT_BINARY_DIR}/orvik-emulator.1)
add_custom_command(
  OUTPUT ${ORVIK_MAN_PAGE}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
          ${HELP2MAN} --no-info --section=1
          --include=${ORVIK_DATA_DIR}/orvik-emulator.h2m --output=${ORVIK_MAN_PAGE}
          $<TARGET_FILE:orvik-emulator>
  DEPENDS orvik-emulator ${ORVIK_DATA_DIR}/orvik-emulator.h2m
  COMMENT "Writing the man page from orvik-emulator --help"
  VERBATIM)

# Packaged files are compressed the Debian way: gzip -9, no name or time stamp.
function(orvik_gzip source target)
  add_custom_command(
    OUTPUT ${target}
    COMMAND ${GZIP} -9 -n -c ${source} > ${target}
    DEPENDS ${source}
    VERBATIM)
endfunction()

set(ORVIK_PACKAGE_FILES ${PROJECT_BINARY_DIR}/package)
set(ORVIK_CHANGELOG ${ORVIK_PACKAGE_FILES}/changelog)
string(TIMESTAMP ORVIK_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${ORVIK_DATA_DIR}/changelog.in ${ORVIK_CHANGELOG} @ONLY)
configure_file(${ORVIK_DATA_DIR}/copyright.in ${ORVIK_PACKAGE_FILES}/copyright @ONLY)
orvik_gzip(${ORVIK_CHANGELOG} ${ORVIK_CHANGELOG}.gz)

set(ORVIK_PACKAGED_FILES ${ORVIK_CHANGELOG}.gz)
# The Python package has its own Debian package (python3-orvik-emulator), with
# the same copyright and changelog; see PythonPackage.cmake for its files.
install(FILES ${ORVIK_PACKAGE_FILES}/copyright ${ORVIK_CHANGELOG}.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/python3-orvik-emulator COMPONENT python)

foreach(component desktop headless)
  if(component STREQUAL desktop)
    set(program orvik-emulator)
  else()
    set(program orvik-emulator-headless)
  endif()
  set(page ${ORVIK_PACKAGE_FILES}/${program}.1.gz)
  orvik_gzip(${ORVIK_MAN_PAGE} ${page})
  list(APPEND ORVIK_PACKAGED_FILES ${page})
  set(doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/${program})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  install(FILES ${ORVIK_PACKAGE_FILES}/copyright ${ORVIK_CHANGELOG}.gz DESTINATION ${doc} COMPONENT ${component})
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/protocol.md
                ${PROJECT_SOURCE_DIR}/docs/api.md ${PROJECT_SOURCE_DIR}/docs/scaling.md
          DESTINATION ${doc} COMPONENT ${component})
  install(FILES ${PROJECT_SOURCE_DIR}/examples/controller_test.py DESTINATION ${doc}/examples
          COMPONENT ${component})
endforeach()

set(ORVIK_ICON_PNGS)
foreach(size 48 256)
  set(png ${PROJECT_BINARY_DIR}/icons/${size}x${size}/orvik-emulator.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${ORVIK_ICON_SVG}
    DEPENDS ${ORVIK_ICON_SVG}
    COMMENT "Rendering the ${size} px icon"
    VERBATIM)
  list(APPEND ORVIK_ICON_PNGS ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps
          COMPONENT desktop)
endforeach()

add_custom_target(orvik-data ALL DEPENDS ${ORVIK_MAN_PAGE} ${ORVIK_PACKAGED_FILES} ${ORVIK_ICON_PNGS})

install(FILES ${ORVIK_DATA_DIR}/orvik-emulator.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications COMPONENT desktop)
install(FILES ${ORVIK_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps
        COMPONENT desktop)
