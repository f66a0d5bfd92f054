# Values fixed at build time. Presets set them; outside tooling relies on these names.
set(VELTVPN_BACKEND_PRIMARY "https://api.veltvpn.app" CACHE STRING "Primary backend origin")
set(VELTVPN_BACKEND_FALLBACK "https://api2.veltvpn.app" CACHE STRING "Fallback backend origin")
set(VELTVPN_PROBE_URLS "https://cp.cloudflare.com/generate_204;https://www.gstatic.com/generate_204;https://connectivitycheck.gstatic.com/generate_204"
    CACHE STRING "Connectivity-check URLs, ;-separated")
set(VELTVPN_DELAY_TEST_URL "http://cp.cloudflare.com/generate_204" CACHE STRING "URL the core fetches to measure node delay")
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
# Development builds only: lets VELTVPN_SIMULATED_CORE name a stand-in core (scripts/demo runs the fake
# core this way). Release builds ignore the variable.
option(VELTVPN_ALLOW_SIMULATED_CORE "Honour VELTVPN_SIMULATED_CORE at run time (never in release builds)" OFF)

if(VELTVPN_PRIVILEGED_INSTALL)
  set(VELTVPN_PRIVILEGED_INSTALL_VALUE true)
else()
  set(VELTVPN_PRIVILEGED_INSTALL_VALUE false)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/../app/build_constants.h.in
               ${CMAKE_BINARY_DIR}/generated/build_constants.h @ONLY)
