# What `cmake --install` puts where (GNU layout under the prefix). The Debian
# packages (debian/) are built from this install.
include(GNUInstallDirs)
# Not the project's capitalised name: Help looks in share/vexor.
set(VEXOR_DATADIR ${CMAKE_INSTALL_DATADIR}/vexor)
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

# The help page with the program's data, where Help looks for an installed
# program (a system may drop share/doc).
install(FILES ${CMAKE_SOURCE_DIR}/resources/vexor.html DESTINATION ${VEXOR_DATADIR})
if(TARGET vexor)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/vexor.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/vexor.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# The units name the installed vexord by its full path, and the user unit
# goes where `systemd --user` looks under that prefix: both follow the prefix
# of this install (a `--prefix` given then, or the package's /usr), not the
# configured one. systemd reads lib/systemd/user under /usr and /usr/local
# only; under any other prefix (~/.local) it reads share/systemd/user, the
# data folder's.
install(CODE "
  set(VEXOR_INSTALL_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  set(units \"${CMAKE_BINARY_DIR}/units\")
  foreach(unit system/vexord.service system/vexord@.service user/vexord.service)
    configure_file(\"${CMAKE_SOURCE_DIR}/resources/systemd/\${unit}\" \"\${units}/\${unit}\" @ONLY)
  endforeach()
  file(INSTALL \"\${units}/system/vexord.service\" \"\${units}/system/vexord@.service\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\")
  if(CMAKE_INSTALL_PREFIX MATCHES \"^/usr(/local)?/?\$\")
    set(user_units \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/user\")
  else()
    set(user_units \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/systemd/user\")
  endif()
  file(INSTALL \"\${units}/user/vexord.service\" DESTINATION \"\${user_units}\")")
# The system service's user (`vexor`, in the dialout group).
install(FILES ${CMAKE_SOURCE_DIR}/resources/systemd/vexord.sysusers.conf
        DESTINATION lib/sysusers.d RENAME vexord.conf)

# Optional, since it changes what ModemManager does for every program: kept
# beside the documentation, and put in /etc/udev/rules.d by hand (README).
install(FILES ${CMAKE_SOURCE_DIR}/resources/60-vexor-modemmanager.rules
        DESTINATION ${VEXOR_DOCDIR})
