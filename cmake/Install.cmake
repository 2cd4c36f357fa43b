# What `cmake --install` puts beside the program: the desktop entry, the icon in
# the hicolor theme, the man page and the documentation.

find_program(HELP2MAN help2man REQUIRED)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)

set(ORVIK_DATA_DIR ${PROJECT_SOURCE_DIR}/data)
set(ORVIK_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/orvik-emulator)
set(ORVIK_ICON_SVG ${ORVIK_DATA_DIR}/icons/orvik-emulator.svg)

# The man page comes from the program's own --help and --version, so it lists
# exactly the options the program has.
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
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

add_custom_target(orvik-data ALL DEPENDS ${ORVIK_MAN_PAGE} ${ORVIK_ICON_PNGS})

install(FILES ${ORVIK_DATA_DIR}/orvik-emulator.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${ORVIK_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
install(FILES ${ORVIK_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/protocol.md
              ${PROJECT_SOURCE_DIR}/docs/scaling.md
        DESTINATION ${ORVIK_DOC_DIR})
