# Values fixed at build time. Presets set them; outside tooling relies on these names.
set(VELTVPN_BACKEND_PRIMARY "https://api.veltvpn.app" CACHE STRING "Primary backend origin")
set(VELTVPN_BACKEND_FALLBACK "https://api2.veltvpn.app" CACHE STRING "Fallback backend origin")
set(VELTVPN_PROBE_URLS "https://cp.cloudflare.com/generate_204;https://www.gstatic.com/generate_204;https://connectivitycheck.gstatic.com/generate_204"
    CACHE STRING "Connectivity-check URLs, ;-separated")
set(VELTVPN_DELAY_TEST_URL "https://cp.cloudflare.com/generate_204" CACHE STRING "URL the core fetches to measure node delay")
# The core's delay test replaces any http:// URL with a default of its own: ours would never be asked.
if(NOT VELTVPN_DELAY_TEST_URL MATCHES "^https://")
  message(FATAL_ERROR "VELTVPN_DELAY_TEST_URL must be an https:// URL (the core ignores http:// ones): ${VELTVPN_DELAY_TEST_URL}")
endif()
set(VELTVPN_PROFILE_PUBLIC_KEY "" CACHE STRING "Base64 Ed25519 public key of the profile signer")
set(VELTVPN_BOT_URL "https://t.me/VeltVPN_bot" CACHE STRING "Web link of the sign-in bot")
if(APPLE)
  set(_veltvpn_install_default "/Library/Application Support/VeltVPN")
else()
  set(_veltvpn_install_default "/opt/veltvpn")
endif()
set(VELTVPN_CORE_INSTALL_DIR "${_veltvpn_install_default}" CACHE STRING "Directory of the installed privileged core")
set(VELTVPN_CONTROL_API "127.0.0.1:9090" CACHE STRING "Control API address written into the core configuration")
set(VELTVPN_KEYCHAIN_SERVICE "VeltVPN" CACHE STRING "Keychain service name")
option(VELTVPN_PRIVILEGED_INSTALL "Install the core with administrator rights before starting it" ON)
set(VELTVPN_CORE_SHA256 "" CACHE STRING "SHA-256 (hexadecimal) of the shipped core; empty when none ships")
option(VELTVPN_CORE_FROM_WORKING_DIR "Also look for the shipped core under the working directory (development runs)" OFF)

include(${CMAKE_CURRENT_LIST_DIR}/ReleaseChecks.cmake)
if(APPLE)
  set(_veltvpn_shipped_core "${CMAKE_CURRENT_LIST_DIR}/../assets/bin/macos/sing-box")
else()
  set(_veltvpn_shipped_core "${CMAKE_CURRENT_LIST_DIR}/../assets/bin/linux/sing-box")
endif()
# A core given from elsewhere (a package build, or the tests' stand-in) instead of assets/bin/<platform>.
set(VELTVPN_CORE_PATH "" CACHE FILEPATH "A core executable to ship instead of assets/bin/<platform>/sing-box")
if(NOT VELTVPN_CORE_PATH STREQUAL "")
  if(NOT EXISTS "${VELTVPN_CORE_PATH}")
    message(FATAL_ERROR "VELTVPN_CORE_PATH ${VELTVPN_CORE_PATH} does not exist.")
  endif()
  set(_veltvpn_shipped_core "${VELTVPN_CORE_PATH}")
endif()
set(VELTVPN_SHIPPED_CORE "${_veltvpn_shipped_core}")
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  veltvpn_check_release("${VELTVPN_PROFILE_PUBLIC_KEY}" "${VELTVPN_CORE_SHA256}" "${_veltvpn_shipped_core}"
                        "${VELTVPN_CORE_FROM_WORKING_DIR}")
endif()
if(NOT VELTVPN_PROFILE_PUBLIC_KEY STREQUAL "")
  veltvpn_check_profile_key("${VELTVPN_PROFILE_PUBLIC_KEY}")
endif()
veltvpn_check_core_digest("${VELTVPN_CORE_SHA256}" "${_veltvpn_shipped_core}" VELTVPN_CORE_SHA256_VALUE)
# Development builds only: lets VELTVPN_SIMULATED_CORE name a stand-in core (scripts/demo runs the fake
# core this way). Release builds ignore the variable.
option(VELTVPN_ALLOW_SIMULATED_CORE "Honour VELTVPN_SIMULATED_CORE at run time (never in release builds)" OFF)

if(VELTVPN_PRIVILEGED_INSTALL)
  set(VELTVPN_PRIVILEGED_INSTALL_VALUE true)
else()
  set(VELTVPN_PRIVILEGED_INSTALL_VALUE false)
endif()
if(VELTVPN_CORE_FROM_WORKING_DIR)
  set(VELTVPN_CORE_FROM_WORKING_DIR_VALUE true)
else()
  set(VELTVPN_CORE_FROM_WORKING_DIR_VALUE false)
endif()
# The system group whose members may run the installed core (root's, mode 0750) and, through the polkit
# rule, point systemd-resolved at the tunnel's DNS without a password. The package and the client's own
# installer both make it, install the core for it and put the rule in place.
set(VELTVPN_CORE_GROUP "veltvpn")
set(VELTVPN_POLKIT_RULE_NAME "50-veltvpn.rules")
# Where the client's own installer writes the rule: the administrator's rules, not the package's.
set(VELTVPN_POLKIT_RULES_DIR "/etc/polkit-1/rules.d")
set(VELTVPN_POLKIT_RULE "${CMAKE_BINARY_DIR}/generated/${VELTVPN_POLKIT_RULE_NAME}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/../host/polkit/veltvpn.rules.in ${VELTVPN_POLKIT_RULE} @ONLY)
# The client writes the same text when it installs the core itself.
file(READ ${VELTVPN_POLKIT_RULE} VELTVPN_POLKIT_RULE_TEXT)
configure_file(${CMAKE_CURRENT_LIST_DIR}/../app/build_constants.h.in
               ${CMAKE_BINARY_DIR}/generated/build_constants.h @ONLY)
