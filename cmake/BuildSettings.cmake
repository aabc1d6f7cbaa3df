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
