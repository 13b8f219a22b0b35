# Writes the units with the paths of this installation, which `cmake --install --prefix` may choose only
# now. FWD_UNITS_SOURCE and FWD_UNITS_STAGING are set by apps/CMakeLists.txt.
set(bindir "${CMAKE_INSTALL_PREFIX}/bin")
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(sysconfdir /etc)
else()
    set(sysconfdir "${CMAKE_INSTALL_PREFIX}/etc")
endif()
foreach(unit fwdhost fwdcp fwdlogrotate)
    configure_file("${FWD_UNITS_SOURCE}/${unit}.service.in" "${FWD_UNITS_STAGING}/${unit}.service" @ONLY)
    file(INSTALL "${FWD_UNITS_STAGING}/${unit}.service" DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
endforeach()
