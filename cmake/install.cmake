# Installation and the Debian package.
#
#   cmake --install build --prefix /usr          (or DESTDIR=... for a staging root)
#   cmake --build build --target package         -> build/quil-config_<version>_<arch>.deb
#
# Installed: the three programs in bin/ (the window, the logging service, the
# simulator), the launcher, the icon in the hicolor theme (48 to 256 pixels
# and scalable), a man page for each program, the logger's systemd user units
# (the plain one and the instances' template, not enabled), and the data folder share/quil-config/ with the
# language-pack template; the program looks for language packs there after
# its start folder.

include(GNUInstallDirs)

set(QUIL_PACKAGE_NAME quil-config)
set(QUIL_INSTALLED_DATA_DIR ${CMAKE_INSTALL_DATADIR}/${QUIL_PACKAGE_NAME})

# Where the installed program finds its shipped packs: relative to its own
# folder, so the same build works under any prefix or staging root.
file(RELATIVE_PATH QUIL_DATA_FROM_BIN /${CMAKE_INSTALL_BINDIR} /${QUIL_INSTALLED_DATA_DIR})
target_compile_definitions(quil_files PRIVATE QUIL_DATA_FROM_BIN="${QUIL_DATA_FROM_BIN}")

set(QUIL_GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/installed)

# The icon, drawn by the program's own icon code.
if(TARGET quil_ui)
  add_executable(quil-icon-export tools/icon_export/main.cpp)
  target_link_libraries(quil-icon-export PRIVATE quil_ui)
  set(QUIL_ICON_SIZES 48 64 128 256)
  set(QUIL_ICON_FILES ${QUIL_GENERATED_DIR}/icons/hicolor/scalable/apps/quil-config.svg)
  foreach(size ${QUIL_ICON_SIZES})
    list(APPEND QUIL_ICON_FILES ${QUIL_GENERATED_DIR}/icons/hicolor/${size}x${size}/apps/quil-config.png)
  endforeach()
  add_custom_command(OUTPUT ${QUIL_ICON_FILES}
    COMMAND quil-icon-export ${QUIL_GENERATED_DIR}/icons
    DEPENDS quil-icon-export
    COMMENT "Drawing the program icon")
  list(APPEND QUIL_INSTALL_FILES ${QUIL_ICON_FILES})
endif()

# The language-pack template, written from the built-in texts.
add_executable(quil-lng-template tools/lng_template/main.cpp)
target_link_libraries(quil-lng-template PRIVATE quil_core)
set(QUIL_TEMPLATE_FILE ${QUIL_GENERATED_DIR}/RUDoz_basic_lng.txt)
add_custom_command(OUTPUT ${QUIL_TEMPLATE_FILE}
  COMMAND quil-lng-template ${QUIL_TEMPLATE_FILE}
  DEPENDS quil-lng-template
  COMMENT "Writing the language-pack template")
list(APPEND QUIL_INSTALL_FILES ${QUIL_TEMPLATE_FILE})

# Man pages, compressed as Debian ships them.
set(QUIL_MAN_PAGES quil-config quil-logger quil-sim)
foreach(page ${QUIL_MAN_PAGES})
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/doc/man/${page}.1)
  set(packed ${QUIL_GENERATED_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${packed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QUIL_GENERATED_DIR}/man
    COMMAND gzip -9 -n -c ${source} > ${packed}
    DEPENDS ${source}
    COMMENT "Compressing the man page ${page}.1")
  list(APPEND QUIL_MAN_FILES ${packed})
endforeach()
list(APPEND QUIL_INSTALL_FILES ${QUIL_MAN_FILES})

add_custom_target(quil-installed-files ALL DEPENDS ${QUIL_INSTALL_FILES})

foreach(program quil-config quil-logger quil-sim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(FILES data/quil-config.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
if(TARGET quil-icon-export)
  install(DIRECTORY ${QUIL_GENERATED_DIR}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
endif()
install(FILES ${QUIL_MAN_FILES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${QUIL_TEMPLATE_FILE} DESTINATION ${QUIL_INSTALLED_DATA_DIR})

# The logger's systemd user units, installed but not enabled: the plain
# logger and the template of its instances (quil-logger@NAME). Their ExecStart
# names the installed program, so they are written when the prefix is known:
# at install time (cpack installs with its own prefix).
foreach(unit quil-logger.service quil-logger@.service)
  set(QUIL_UNIT_TEMPLATE ${CMAKE_CURRENT_SOURCE_DIR}/data/${unit}.in)
  set(QUIL_UNIT_FILE ${QUIL_GENERATED_DIR}/${unit})
  install(CODE "
    set(QUIL_LOGGER_PATH \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quil-logger\")
    configure_file(\"${QUIL_UNIT_TEMPLATE}\" \"${QUIL_UNIT_FILE}\" @ONLY)
  ")
  install(FILES ${QUIL_UNIT_FILE} DESTINATION lib/systemd/user)
endforeach()

# The Debian package. dpkg-shlibdeps finds the libraries the programs link
# (Qt 6 Core, Gui and Widgets, libsystemd, the C++ runtime); Qt's X11 platform plugin
# comes with libqt6gui6.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QUIL_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Dravik")
set(CPACK_PACKAGE_CONTACT "Quil Config maintainers <quil-config@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configure Quil moisture transmitters and log their data")
set(CPACK_PACKAGE_DESCRIPTION
  "Keeps up to eight Quil moisture transmitters (Modbus RTU on RS485) under observation, logs every sample, shows live and off-line charts, and reads, edits and writes the transmitters' configuration. Includes quil-logger, which logs without a desktop (a systemd user unit, not enabled), and quil-sim, a transmitter simulator.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The MQTT client library and the Sparkplug B encoder (protobuf-c) of the
# logger's publishing, its sd_notify and the inflating of compressed day logs
# (dpkg-shlibdeps finds them too; named so the dependencies stay when that is
# turned off).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libmosquitto1, libprotobuf-c1, libsystemd0, libdeflate0")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://localhost/quil-config")
include(CPack)
