# Writes the units with the paths of this installation, which `cmake --install --prefix` may choose only
# now. FWD_UNITS_SOURCE and FWD_UNITS_STAGING are set by apps/CMakeLists.txt.
cmake_policy(PUSH)
cmake_policy(SET CMP0054 NEW)  # a quoted word in if() is the word, not a variable

# A path as one word of a unit's command line. systemd splits the line at blanks and expands "%" in it,
# and "$" in the arguments, so a path with anything but the plainest characters goes in double quotes, with
# those escaped. The program's own path may hold no quote or backslash at all.
function(fwd_unit_word variable path kind)
    if(NOT path MATCHES "^[A-Za-z0-9/._+-]+$")
        if(kind STREQUAL "program" AND path MATCHES "[\"'\\]")
            message(WARNING "systemd runs no program whose path has a quote or a backslash: ${path}")
        endif()
        string(REPLACE "\\" "\\\\" path "${path}")
        string(REPLACE "\"" "\\\"" path "${path}")
        string(REPLACE "%" "%%" path "${path}")
        if(kind STREQUAL "argument")
            string(REPLACE "$" "$$" path "${path}")
        endif()
        set(path "\"${path}\"")
    endif()
    set(${variable} "${path}" PARENT_SCOPE)
endfunction()

if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(sysconfdir /etc)
else()
    set(sysconfdir "${CMAKE_INSTALL_PREFIX}/etc")
endif()
foreach(program fwdhost fwdcp fwdlogrotate)
    fwd_unit_word(${program} "${CMAKE_INSTALL_PREFIX}/bin/${program}" program)
endforeach()
fwd_unit_word(fwdhost_conf "${sysconfdir}/fwdplane/fwdhost.conf" argument)
fwd_unit_word(fwdcp_toml "${sysconfdir}/fwdplane/fwdcp.toml" argument)
foreach(unit fwdhost fwdcp fwdlogrotate)
    configure_file("${FWD_UNITS_SOURCE}/${unit}.service.in" "${FWD_UNITS_STAGING}/${unit}.service" @ONLY)
    file(INSTALL "${FWD_UNITS_STAGING}/${unit}.service" DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
endforeach()
cmake_policy(POP)
