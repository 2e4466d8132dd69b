# What `cmake --install` puts where (GNU layout under the prefix), and the
# .deb that CPack builds from it (`cpack -G DEB` in the build folder).
include(GNUInstallDirs)
# Not the project's capitalised name: Help looks in share/doc/vexor.
set(VEXOR_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/vexor)

set(VEXOR_PROGRAMS vexord vexor-send vexor-ctl)
if(TARGET vexor)
  list(PREPEND VEXOR_PROGRAMS vexor)
endif()
install(TARGETS ${VEXOR_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

foreach(program ${VEXOR_PROGRAMS})
  install(FILES ${CMAKE_SOURCE_DIR}/docs/man/${program}.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The help page where Help looks for an installed program.
install(FILES ${CMAKE_SOURCE_DIR}/resources/vexor.html
        DESTINATION ${VEXOR_DOCDIR})
if(TARGET vexor)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/vexor.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/vexor.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# The user unit names the installed vexord by its full path: the prefix of
# this install (a `--prefix` given then, or the package's /usr), not the
# configured one.
install(CODE "
  set(VEXOR_INSTALL_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/resources/vexord.service\"
                 \"${CMAKE_BINARY_DIR}/vexord.service\" @ONLY)")
install(FILES ${CMAKE_BINARY_DIR}/vexord.service DESTINATION lib/systemd/user)

# Optional, since it changes what ModemManager does for every program: kept
# beside the documentation, and put in /etc/udev/rules.d by hand (README).
install(FILES ${CMAKE_SOURCE_DIR}/resources/60-vexor-modemmanager.rules
        DESTINATION ${VEXOR_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vexor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
set(CPACK_PACKAGE_CONTACT "Vexor maintainers <vexor@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Call screener for a landline with a caller-ID modem")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link, found by dpkg-shlibdeps; and what Qt
# loads at run time without linking it: the SVG icon (the X11 platform
# comes with libqt6gui6).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET vexor)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
