# What a release build must be given, checked while configuring so that no build goes out that cannot
# verify its profiles or its core. Used by BuildConstants.cmake and by the configure tests.

# A Base64 Ed25519 public key: 32 bytes, so 43 characters and one "=".
function(veltvpn_check_profile_key key)
  if(NOT key MATCHES "^[A-Za-z0-9+/][A-Za-z0-9+/]*=$")
    message(FATAL_ERROR "VELTVPN_PROFILE_PUBLIC_KEY \"${key}\" is not Base64 text.")
  endif()
  string(LENGTH "${key}" length)
  if(NOT length EQUAL 44)
    message(FATAL_ERROR "VELTVPN_PROFILE_PUBLIC_KEY must be the Base64 form of a 32-byte Ed25519 public key (44 characters).")
  endif()
endfunction()

# The pinned digest of the shipped core, lower-case in `out_var`; it must match the core when one ships.
function(veltvpn_check_core_digest digest core out_var)
  string(TOLOWER "${digest}" digest)
  if(NOT digest STREQUAL "")
    if(NOT digest MATCHES "^[0-9a-f]+$")
      message(FATAL_ERROR "VELTVPN_CORE_SHA256 \"${digest}\" is not a hexadecimal SHA-256 digest.")
    endif()
    string(LENGTH "${digest}" length)
    if(NOT length EQUAL 64)
      message(FATAL_ERROR "VELTVPN_CORE_SHA256 must be 64 hexadecimal digits.")
    endif()
    if(EXISTS "${core}")
      file(SHA256 "${core}" actual)
      if(NOT actual STREQUAL digest)
        message(FATAL_ERROR "The shipped core ${core} has SHA-256 ${actual}, not VELTVPN_CORE_SHA256 ${digest}.")
      endif()
    endif()
  endif()
  set(${out_var} "${digest}" PARENT_SCOPE)
endfunction()

# A release build verifies signed profiles and pins the core it installs with administrator rights.
function(veltvpn_check_release key digest core from_working_dir)
  if(key STREQUAL "")
    message(FATAL_ERROR
      "A release build needs VELTVPN_PROFILE_PUBLIC_KEY, the Base64 Ed25519 public key of the profile signer: "
      "without it every signed profile is rejected. Configure with -DVELTVPN_PROFILE_PUBLIC_KEY=<key> "
      "(see NEEDED_FROM_OWNER.md).")
  endif()
  if(EXISTS "${core}" AND digest STREQUAL "")
    message(FATAL_ERROR
      "A release build that ships ${core} needs VELTVPN_CORE_SHA256, the SHA-256 of that file (hexadecimal): "
      "the installer checks the copy it makes with administrator rights against it.")
  endif()
  if(from_working_dir)
    message(FATAL_ERROR "VELTVPN_CORE_FROM_WORKING_DIR is for development runs; a release build must not set it.")
  endif()
endfunction()
