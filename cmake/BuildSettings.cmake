# Build-time settings of the app. Each is a cache value so a build can set it with -D;
# the defaults are the service's public addresses. "not-configured" counts as unset.
set(CORVANE_HOMEPAGE_BASE_URL "https://corvane.example" CACHE STRING "Product homepage base URL")
set(CORVANE_FRONTEND_URL "https://app.corvane.example" CACHE STRING "Web front end base URL")
set(CORVANE_GIT_API_BASE_URL "https://git.corvane.example/api/v4" CACHE STRING "GitLab API base URL (ends in /api/v4)")
set(CORVANE_REMOTE_DEVELOPMENT_GATEWAY_BASE_DOMAIN "corvane.example" CACHE STRING "Remote development gateway base domain")
set(CORVANE_REMOTE_DEVELOPMENT_GATEWAY_LOCAL_PORT "3005" CACHE STRING "Remote development gateway local port")
set(CORVANE_APPLICATION_CORVANE_VSCODE_VSIX_URL "" CACHE STRING "Editor extension download URL override")
set(CORVANE_BACKEND_BASE_URL "https://api.corvane.example" CACHE STRING "Backend base URL")
set(CORVANE_CRASH_REPORT_DSN "not-configured" CACHE STRING "Crash report endpoint (DSN)")
# The app's own version and build number. Off Windows the app reads them compiled in; on
# Windows the host's version resource is built from the same two values, as the product
# version "<version>+<build>", and the app reads that.
# Both are defined, and checked, in cmake/AppVersion.cmake.

# The names of the settings above, as the generated header knows them.
set(CORVANE_BUILD_SETTING_NAMES
  HOMEPAGE_BASE_URL FRONTEND_URL GIT_API_BASE_URL REMOTE_DEVELOPMENT_GATEWAY_BASE_DOMAIN
  REMOTE_DEVELOPMENT_GATEWAY_LOCAL_PORT APPLICATION_CORVANE_VSCODE_VSIX_URL BACKEND_BASE_URL
  CRASH_REPORT_DSN APP_VERSION APP_BUILD_NUMBER)

# The content of a C string literal that reads back as `value`: a setting holding a quote or
# a backslash must neither break the build nor change its meaning.
function(corvane_c_string_content out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  string(REPLACE "\r" "\\r" value "${value}")
  string(REPLACE "\t" "\\t" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# Writes the header of compiled-in settings from `template`, whose placeholders are
# @CORVANE_<name>_LITERAL@ inside double quotes.
function(corvane_write_build_settings_header template output)
  foreach(_name ${CORVANE_BUILD_SETTING_NAMES})
    corvane_c_string_content(CORVANE_${_name}_LITERAL "${CORVANE_${_name}}")
  endforeach()
  configure_file(${template} ${output} @ONLY)
endfunction()
