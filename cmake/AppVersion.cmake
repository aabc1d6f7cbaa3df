# The app's version and build number. The app compiles them in, and the Windows program's
# version resource carries them as "X.Y.Z+B", so both read this one source.
set(CORVANE_APP_VERSION "${PROJECT_VERSION}" CACHE STRING "App version X.Y.Z")
set(CORVANE_APP_BUILD_NUMBER "0" CACHE STRING "App build number")
if(NOT CORVANE_APP_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "CORVANE_APP_VERSION must read X.Y.Z, not '${CORVANE_APP_VERSION}'")
endif()
if(NOT CORVANE_APP_BUILD_NUMBER MATCHES "^[0-9]+$")
  message(FATAL_ERROR "CORVANE_APP_BUILD_NUMBER must be a whole number, not '${CORVANE_APP_BUILD_NUMBER}'")
endif()
string(REPLACE "." ";" _corvane_version_parts "${CORVANE_APP_VERSION}")
list(GET _corvane_version_parts 0 CORVANE_APP_VERSION_MAJOR)
list(GET _corvane_version_parts 1 CORVANE_APP_VERSION_MINOR)
list(GET _corvane_version_parts 2 CORVANE_APP_VERSION_PATCH)
