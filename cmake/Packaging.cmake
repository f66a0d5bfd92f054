# The Linux package: a .deb made by CPack from a build configured with VELTVPN_PACKAGING=ON (scripts/package).
# The program lives under <prefix>/lib/veltvpn (executable, App library, firewall helper), <prefix>/bin/veltvpn
# links to it; the shipped core goes where the client looks for it, and the maintainer scripts install it
# (for the group VELTVPN_CORE_GROUP) and the helper with their capabilities into VELTVPN_CORE_INSTALL_DIR.

# The real ImageMagick first: a wrapper earlier on the path may do less.
find_program(VELTVPN_CONVERT NAMES convert PATHS /usr/bin NO_DEFAULT_PATH)
find_program(VELTVPN_CONVERT NAMES convert REQUIRED)
find_program(VELTVPN_GZIP gzip REQUIRED)

# A purge removes the core directory whole: only ever a directory of our own.
get_filename_component(_core_dir_name "${VELTVPN_CORE_INSTALL_DIR}" NAME)
string(TOLOWER "${_core_dir_name}" _core_dir_name)
if(NOT IS_ABSOLUTE "${VELTVPN_CORE_INSTALL_DIR}" OR NOT _core_dir_name STREQUAL "veltvpn")
  message(FATAL_ERROR "A package needs a core directory of its own (…/veltvpn), not ${VELTVPN_CORE_INSTALL_DIR}")
endif()

set(_pkg ${CMAKE_BINARY_DIR}/package-files)
set(VELTVPN_PACKAGED_CORE "")
if(NOT VELTVPN_SHIPPED_CORE STREQUAL "" AND EXISTS "${VELTVPN_SHIPPED_CORE}")
  set(_core_dir ${VELTVPN_PROGRAM_DIR}/bin/data/app_assets/assets/bin/linux)
  install(PROGRAMS ${VELTVPN_SHIPPED_CORE} DESTINATION ${_core_dir} RENAME sing-box)
  set(VELTVPN_PACKAGED_CORE ${CMAKE_INSTALL_PREFIX}/${_core_dir}/sing-box)
endif()
set(VELTVPN_PACKAGED_HELPER ${CMAKE_INSTALL_PREFIX}/${VELTVPN_PROGRAM_DIR}/bin/veltvpn-firewall)

# The command on the path.
file(MAKE_DIRECTORY ${_pkg})
file(CREATE_LINK ../${VELTVPN_PROGRAM_DIR}/bin/VeltVPN ${_pkg}/veltvpn SYMBOLIC)
install(FILES ${_pkg}/veltvpn DESTINATION bin)

# The logo in the usual hicolor sizes.
set(_icons)
foreach(size 16 22 24 32 48 64 128 256 512)
  set(_icon ${_pkg}/icons/${size}x${size}/veltvpn.png)
  add_custom_command(OUTPUT ${_icon}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${_pkg}/icons/${size}x${size}
                     COMMAND ${VELTVPN_CONVERT} ${PROJECT_SOURCE_DIR}/assets/logo.png -strip -resize ${size}x${size}
                             -depth 8 PNG32:${_icon}
                     DEPENDS ${PROJECT_SOURCE_DIR}/assets/logo.png VERBATIM)
  install(FILES ${_icon} DESTINATION share/icons/hicolor/${size}x${size}/apps)
  list(APPEND _icons ${_icon})
endforeach()

# What Debian asks of every package: copyright, changelog, a manual page for the command.
set(VELTVPN_DEB_VERSION ${PROJECT_VERSION}-${VELTVPN_BUILD_NUMBER})
string(TIMESTAMP VELTVPN_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/host/debian/changelog.in ${_pkg}/changelog.Debian @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/host/debian/veltvpn.1.in ${_pkg}/veltvpn.1 @ONLY)
foreach(doc changelog.Debian veltvpn.1)
  add_custom_command(OUTPUT ${_pkg}/${doc}.gz
                     COMMAND ${VELTVPN_GZIP} -9n -c ${_pkg}/${doc} > ${_pkg}/${doc}.gz
                     DEPENDS ${_pkg}/${doc})
endforeach()
add_custom_target(veltvpn_package_files ALL DEPENDS ${_icons} ${_pkg}/changelog.Debian.gz ${_pkg}/veltvpn.1.gz)
install(FILES ${PROJECT_SOURCE_DIR}/host/debian/copyright ${_pkg}/changelog.Debian.gz DESTINATION share/doc/veltvpn)
install(FILES ${_pkg}/veltvpn.1.gz DESTINATION share/man/man1)

# The polkit rule that lets the core group's tunnel core set the tunnel's DNS through systemd-resolved
# without a password; the copy the client's own installer may have written is taken back on remove.
install(FILES ${VELTVPN_POLKIT_RULE} DESTINATION share/polkit-1/rules.d)
set(VELTVPN_CLIENT_RULE ${VELTVPN_POLKIT_RULES_DIR}/${VELTVPN_POLKIT_RULE_NAME})
set(VELTVPN_CLIENT_RULE_STAGED ${VELTVPN_POLKIT_RULES_DIR}/.${VELTVPN_POLKIT_RULE_NAME}.new)

# Maintainer scripts, with the core's places filled in.
foreach(script postinst postrm)
  configure_file(${PROJECT_SOURCE_DIR}/host/debian/${script}.in ${_pkg}/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltvpn)
set(CPACK_PACKAGE_VENDOR VeltVPN)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "VeltVPN <support@veltvpn.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "VPN client with a verified one-press tunnel")
# The extended description only: CPack puts the summary above it and indents each line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "VeltVPN signs in with a code from the service's chat bot, fetches a signed
profile and runs the sing-box core, checking that traffic really flows
through the tunnel and repairing it when it does not. It lives in the tray
and can be scripted from the command line (veltvpn status, connect, ...).")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VELTVPN_BUILD_NUMBER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://veltvpn.app")
# Dependencies from the libraries the binaries link; the App library is the package's own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/app)
# setcap, setfacl, groupadd and usermod in the maintainer script.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcap2-bin, acl, passwd")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${_pkg}/postinst ${_pkg}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
