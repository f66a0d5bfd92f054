# Runs `cmake --preset release` in scratch directories with and without the production values, and the
# checks of the shipped core's digest against scratch files. Fails at the first surprise.
cmake_minimum_required(VERSION 3.25)

set(key "wlLeDSQwKnT93CRkUwpRYn2vkA1+853ZrOT0Vb2GXis=")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# Configures the release preset with the given cache values; `expect` is OK or a pattern of the error.
function(configure_release name expect)
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}/${name}" --preset release ${ARGN}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \n]+" " " output "${output}")  # CMake wraps its messages
  if(expect STREQUAL "OK")
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${name}: the release configure failed:\n${output}")
    endif()
  elseif(result EQUAL 0)
    message(FATAL_ERROR "${name}: the release configure succeeded")
  elseif(NOT output MATCHES "${expect}")
    message(FATAL_ERROR "${name}: the release configure failed without saying \"${expect}\":\n${output}")
  endif()
  message(STATUS "${name}: as expected")
endfunction()

# Runs one of the release checks in a script of its own; `expect` as above.
function(check name expect call)
  file(WRITE "${WORK_DIR}/${name}.cmake" "include(\"${SOURCE_DIR}/cmake/ReleaseChecks.cmake\")\n${call}\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" -P "${WORK_DIR}/${name}.cmake"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \n]+" " " output "${output}")  # CMake wraps its messages
  if(expect STREQUAL "OK")
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${name}: the check failed:\n${output}")
    endif()
  elseif(result EQUAL 0)
    message(FATAL_ERROR "${name}: the check passed")
  elseif(NOT output MATCHES "${expect}")
    message(FATAL_ERROR "${name}: the check failed without saying \"${expect}\":\n${output}")
  endif()
  message(STATUS "${name}: as expected")
endfunction()

configure_release(no-key "A release build needs VELTVPN_PROFILE_PUBLIC_KEY")
configure_release(short-key "Ed25519 public key" -DVELTVPN_PROFILE_PUBLIC_KEY=abc=)
configure_release(working-dir-lookup "must not set it" -DVELTVPN_PROFILE_PUBLIC_KEY=${key}
                  -DVELTVPN_CORE_FROM_WORKING_DIR=ON)
configure_release(complete OK -DVELTVPN_PROFILE_PUBLIC_KEY=${key})
file(READ "${WORK_DIR}/complete/generated/build_constants.h" constants)
foreach(expected "profilePublicKey = \"${key}\"" "coreFromWorkingDir = false" "privilegedInstall = true")
  string(FIND "${constants}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "complete: the release constants lack ${expected}:\n${constants}")
  endif()
endforeach()

# A shipped core needs its digest, and the digest must be the core's.
file(WRITE "${WORK_DIR}/sing-box" "stand-in core")
file(SHA256 "${WORK_DIR}/sing-box" digest)
string(TOUPPER "${digest}" upper)
check(core-without-digest "needs VELTVPN_CORE_SHA256"
      "veltvpn_check_release(\"${key}\" \"\" \"${WORK_DIR}/sing-box\" OFF)")
check(no-core-no-digest OK "veltvpn_check_release(\"${key}\" \"\" \"${WORK_DIR}/none\" OFF)")
check(core-with-digest OK "veltvpn_check_release(\"${key}\" \"${digest}\" \"${WORK_DIR}/sing-box\" OFF)")
check(digest-too-long "64 hexadecimal digits"
      "veltvpn_check_core_digest(\"${digest}0\" \"${WORK_DIR}/none\" out)")
string(REPLACE "a" "b" other "${digest}")
string(REPLACE "0" "1" other "${other}")
check(digest-mismatch "has SHA-256 ${digest}, not"
      "veltvpn_check_core_digest(\"${other}\" \"${WORK_DIR}/sing-box\" out)")
check(digest-lower-case OK
      "veltvpn_check_core_digest(\"${upper}\" \"${WORK_DIR}/sing-box\" out)\nif(NOT out STREQUAL \"${digest}\")\n  message(FATAL_ERROR \"\${out}\")\nendif()")
