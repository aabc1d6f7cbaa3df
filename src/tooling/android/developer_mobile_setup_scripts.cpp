/*
 * Assembles, as plain text, a bash script that installs the Android command-line tools and SDK
 * packages and creates an emulator device. The script has three parts: a fixed head that ends in
 * an open sdkmanager call, one continued line for each package, and a tail that closes the call
 * with the system image. androidSdkBootstrapScript joins them and then fills the placeholders
 * between @ signs with values from android_names, the caller's hash and the helpers here. Nothing
 * is run or downloaded by this code itself.
 */
#include "tooling/android/developer_mobile_setup_scripts.h"

#include "tooling/android/android_names.h"
#include "tooling/android/android_texts.h"

#include <QRegularExpression>

namespace tooling {

namespace {

// Part one: strict mode, the download settings and the lookup helpers.
const char kScriptHead[] = R"SH(set -euo pipefail

DEV_ANDROID_CMDLINE_TOOLS_URL='@URL@'
DEV_ANDROID_CMDLINE_TOOLS_SHA256='@SHA256@'
DEV_ANDROID_TMP_DIR=''
trap 'if [ -n "$DEV_ANDROID_TMP_DIR" ]; then rm -rf "$DEV_ANDROID_TMP_DIR"; fi' EXIT

dev_android_cli_tool() {
  local sdk_home="$1"
  local tool="$2"
  local dir
  for dir in "$sdk_home/cmdline-tools/latest/bin" "$sdk_home/tools/bin"; do
    if [ -f "$dir/$tool.bat" ]; then
      printf '%s\n' "$dir/$tool.bat"
      return 0
    fi
    if [ -f "$dir/$tool" ]; then
      printf '%s\n' "$dir/$tool"
      return 0
    fi
  done
  for dir in "$sdk_home"/cmdline-tools/*/; do
    dir="${dir%/}"
    if [ -f "$dir/$tool.bat" ]; then
      printf '%s\n' "$dir/$tool.bat"
      return 0
    fi
    if [ -f "$dir/$tool" ]; then
      printf '%s\n' "$dir/$tool"
      return 0
    fi
  done
  return 1
}

dev_android_has_cli_tool() {
  dev_android_cli_tool "$1" "$2" >/dev/null
}

dev_android_run_cli_tool() {
  local tool="$1"
  shift
  "$tool" "$@"
}

dev_android_detect_abi() {
  local machine
  machine="$(uname -m 2>/dev/null || echo unknown)"
  case "$machine" in
    x86_64|amd64)
      ANDROID_ABI="x86_64"
      ;;
    arm64|aarch64)
      ANDROID_ABI="arm64-v8a"
      ;;
    *)
      echo "Unbekannte Architektur, verwende x86_64"
      ANDROID_ABI="x86_64"
      ;;
  esac
  export ANDROID_ABI
}

dev_android_resolve_sdk_home() {
  if [ -n "${ANDROID_HOME:-}" ] && [ -d "$ANDROID_HOME" ]; then
    printf '%s\n' "$ANDROID_HOME"
    return 0
  fi
  if [ -n "${ANDROID_SDK_ROOT:-}" ] && [ -d "$ANDROID_SDK_ROOT" ]; then
    printf '%s\n' "$ANDROID_SDK_ROOT"
    return 0
  fi
  printf '%s\n' "${LOCALAPPDATA}/Android/Sdk"
}

dev_android_resolve_java_home() {
  if [ -n "${JAVA_HOME:-}" ] && [ -d "$JAVA_HOME" ]; then
    printf '%s\n' "$JAVA_HOME"
    return 0
  fi
  local candidate
  for candidate in "/c/Program Files/Android/Android Studio/jbr" "/c/Program Files/Android/Android Studio/jbr/Contents/Home"; do
    if [ -d "$candidate" ]; then
      printf '%s\n' "$candidate"
      return 0
    fi
  done
  local vendor
  for vendor in "/c/Program Files/Eclipse Adoptium" "/c/Program Files/Microsoft" "/c/Program Files/Java"; do
    for candidate in "$vendor"/jdk-17*; do
      if [ -d "$candidate" ]; then
        printf '%s\n' "$candidate"
        return 0
      fi
    done
  done
  if command -v java >/dev/null 2>&1; then
    local java_path
    java_path="$(command -v java)"
    dirname "$(dirname "$java_path")"
  fi
  return 0
}

dev_android_ensure_cmdline_tools() {
  local sdk_home="$1"
  if dev_android_has_cli_tool "$sdk_home" sdkmanager; then
    return 0
  fi
  echo "Lade Android Command Line Tools..."
  mkdir -p "$sdk_home/cmdline-tools"
  DEV_ANDROID_TMP_DIR="$(mktemp -d)"
  local archive="$DEV_ANDROID_TMP_DIR/cmdline-tools.zip"
  curl --proto '=https' --proto-redir '=https' -fsSL "$DEV_ANDROID_CMDLINE_TOOLS_URL" -o "$archive"
  if [ -n "$DEV_ANDROID_CMDLINE_TOOLS_SHA256" ]; then
    if ! printf '%s  %s\n' "$DEV_ANDROID_CMDLINE_TOOLS_SHA256" "$archive" | sha256sum -c - >/dev/null 2>&1; then
      echo "Prüfsumme der Android Command Line Tools stimmt nicht" >&2
      exit 1
    fi
  fi
  unzip -qo "$archive" -d "$DEV_ANDROID_TMP_DIR/unpacked"
  rm -rf "$sdk_home/cmdline-tools/latest"
  mkdir -p "$sdk_home/cmdline-tools/latest"
  if [ -d "$DEV_ANDROID_TMP_DIR/unpacked/cmdline-tools" ]; then
    mv "$DEV_ANDROID_TMP_DIR/unpacked/cmdline-tools/"* "$sdk_home/cmdline-tools/latest/"
  else
    mv "$DEV_ANDROID_TMP_DIR/unpacked/"* "$sdk_home/cmdline-tools/latest/"
  fi
  if ! dev_android_has_cli_tool "$sdk_home" sdkmanager; then
    echo "sdkmanager wurde nicht installiert" >&2
    ls -la "$sdk_home/cmdline-tools/latest" >&2 || true
    ls -la "$sdk_home/cmdline-tools/latest/bin" >&2 || true
    exit 1
  fi
}

dev_android_configure_env() {
  local sdk_home="$1"
  export ANDROID_HOME="$sdk_home"
  export ANDROID_SDK_ROOT="$sdk_home"
  export PATH="$sdk_home/emulator:$sdk_home/platform-tools:$sdk_home/cmdline-tools/latest/bin:$PATH"
  if command -v powershell.exe >/dev/null 2>&1; then
    # The folder reaches PowerShell as a variable, never as part of the command text.
    CV_ANDROID_SDK_WIN="$(cygpath -w "$sdk_home")" powershell.exe -NoProfile -Command '@ENV_COMMAND@'
  fi
}

dev_android_create_default_avd() {
  local sdk_home="$1"
  local avd_name="@AVD@"
  local avdmanager
  if ! avdmanager="$(dev_android_cli_tool "$sdk_home" avdmanager)"; then
    echo "avdmanager nicht gefunden, überspringe AVD-Erstellung"
    return 0
  fi
  local emulator_bin
  if [ -f "$sdk_home/emulator/emulator.exe" ]; then
    emulator_bin="$sdk_home/emulator/emulator.exe"
  elif [ -f "$sdk_home/emulator/emulator" ]; then
    emulator_bin="$sdk_home/emulator/emulator"
  else
    echo "Emulator-Binary nicht gefunden, überspringe AVD-Erstellung"
    return 0
  fi
  if "$emulator_bin" -list-avds 2>/dev/null | tr -d '\r' | grep -Fx "$avd_name" >/dev/null; then
    echo "AVD $avd_name existiert bereits"
    return 0
  fi
  echo "Erstelle Android-Emulator $avd_name..."
  echo "no" | dev_android_run_cli_tool "$avdmanager" create avd -n "$avd_name" -k "@IMAGE@" -d pixel || true
}

dev_android_detect_abi
SDK_HOME="$(dev_android_resolve_sdk_home)"
mkdir -p "$SDK_HOME"
DEV_ANDROID_JAVA_HOME="$(dev_android_resolve_java_home)"
if [ -n "$DEV_ANDROID_JAVA_HOME" ]; then
  export JAVA_HOME="$DEV_ANDROID_JAVA_HOME"
  export PATH="$JAVA_HOME/bin:$PATH"
fi
dev_android_ensure_cmdline_tools "$SDK_HOME"
dev_android_configure_env "$SDK_HOME"
SDKMANAGER="$(dev_android_cli_tool "$SDK_HOME" sdkmanager)"
echo "Akzeptiere Android SDK Lizenzen..."
yes | dev_android_run_cli_tool "$SDKMANAGER" --licenses >/dev/null 2>&1 || true
echo "Installiere Android SDK Pakete..."
dev_android_run_cli_tool "$SDKMANAGER" --install \
)SH";

// The leading newline matters: the last package line ends in a backslash without a newline of its
// own, and this one completes the continuation, so the system image becomes the last argument of
// sdkmanager --install. As the final command, adb version also sets the script's exit code, so a
// missing adb.exe makes the run fail.
const char kScriptTail[] = R"SH(
  "@IMAGE@"
dev_android_create_default_avd "$SDK_HOME"
echo "Android SDK bereit unter $SDK_HOME"
"$SDK_HOME/platform-tools/adb.exe" version)SH";

// Sets the user's ANDROID_HOME, ANDROID_SDK_ROOT and Path from $env:CV_ANDROID_SDK_WIN. Single
// quotes only inside PowerShell, as the whole command sits in a single-quoted shell word.
QString environmentCommand()
{
    // The text replaces @ENV_COMMAND@ inside single quotes, so the parts must contain no single
    // quote; one would end the shell word early. Each folder is put in front of the user's Path
    // unless it is already there. A Path of C:\A therefore ends as cmdline-tools\latest\bin,
    // platform-tools, emulator, then C:\A. Escape keeps characters such as [ in a folder name from
    // acting as wildcards in -notlike.
    const QStringList parts{
        QStringLiteral("$sdk = $env:CV_ANDROID_SDK_WIN;"),
        QStringLiteral("[Environment]::SetEnvironmentVariable(\"ANDROID_HOME\", $sdk, \"User\");"),
        QStringLiteral("[Environment]::SetEnvironmentVariable(\"ANDROID_SDK_ROOT\", $sdk, \"User\");"),
        QStringLiteral("$userPath = [Environment]::GetEnvironmentVariable(\"Path\", \"User\");"),
        QStringLiteral("foreach ($dir in @((Join-Path $sdk \"emulator\"), (Join-Path $sdk \"platform-tools\"), "
                       "(Join-Path $sdk \"cmdline-tools\\latest\\bin\"))) {"),
        QStringLiteral("if ([string]::IsNullOrEmpty($userPath)) { $userPath = $dir }"),
        QStringLiteral(
            "elseif ($userPath -notlike (\"*\" + [WildcardPattern]::Escape($dir) + \"*\")) { $userPath = $dir + "
            "\";\" + $userPath } };"),
        QStringLiteral("[Environment]::SetEnvironmentVariable(\"Path\", $userPath, \"User\")"),
    };
    // The parts become one line, which works because each statement brings its own semicolon.
    return parts.join(QLatin1Char(' '));
}

// Only hex digits reach the script; any other value can never match, so the check fails.
QString checkedSha256(const QString &value)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    // Empty and malformed values end differently. Empty stays empty and the script skips the
    // check; "abc" becomes "invalid", sha256sum rejects it and the script exits with 1 before
    // unpacking.
    if (value.isEmpty())
        return QString();
    return hex.match(value).hasMatch() ? value.toLower() : QStringLiteral("invalid");
}

} // namespace

// Build-tools and platforms cover the same range, 33 to 36. androidSystemImage uses platform 35,
// so that platform should stay in this list when versions change.
QStringList DeveloperMobileSetupScripts::androidSdkPackages()
{
    return QStringList{
        QStringLiteral("platform-tools"),
        QStringLiteral("tools"),
        QStringLiteral("build-tools;33.0.2"),
        QStringLiteral("build-tools;34.0.0"),
        QStringLiteral("build-tools;35.0.0"),
        QStringLiteral("build-tools;36.0.0"),
        QStringLiteral("platforms;android-33"),
        QStringLiteral("platforms;android-34"),
        QStringLiteral("platforms;android-35"),
        QStringLiteral("platforms;android-36"),
        QStringLiteral("ndk;27.0.12077973"),
        QStringLiteral("cmake;3.22.1"),
        QStringLiteral("emulator"),
    };
}

// ${ANDROID_ABI} is left for bash to expand, which works because both places that use the image
// stand in double quotes. On an x86_64 computer the id ends in google_apis;x86_64. The script must
// detect the ABI before it reaches either place, as strict mode stops on an unset variable.
QString DeveloperMobileSetupScripts::androidSystemImage()
{
    return QStringLiteral("system-images;android-35;google_apis;${ANDROID_ABI}");
}

// The quotes are needed because package ids contain semicolons, which would otherwise end the
// shell command. The last line keeps its backslash, since the system image in the tail follows it.
QString DeveloperMobileSetupScripts::androidSdkPackagesScript()
{
    QStringList lines;
    for (const QString &package : androidSdkPackages())
        lines << QStringLiteral("  \"") + package + QStringLiteral("\" \\");
    return lines.join(QLatin1Char('\n'));
}

// Checks against the hash from android_names. Passing an empty string to the other overload is not
// the same: that turns the check off.
QString DeveloperMobileSetupScripts::androidSdkBootstrapScript()
{
    return androidSdkBootstrapScript(android_names::commandLineToolsSha256);
}

// When run, the script settles the ABI, the SDK home and Java first, then fetches the command-line
// tools if sdkmanager is absent, sets the environment, accepts the licences, installs the packages
// and creates the device. The order matters: sdkmanager needs Java, and the device needs the
// emulator and system image that the package step brings.
QString DeveloperMobileSetupScripts::androidSdkBootstrapScript(const QString &archiveSha256)
{
    // The parts are joined before replacing because @IMAGE@ occurs in both head and tail. They are
    // read as UTF-8 since the German messages contain umlauts.
    QString script = QString::fromUtf8(kScriptHead) + androidSdkPackagesScript() + QString::fromUtf8(kScriptTail);
    script.replace(QStringLiteral("@URL@"),
                   android_names::commandLineToolsBaseUrl + android_names::commandLineToolsArchive);
    // The caller's value goes through checkedSha256 so that no quote or other shell character can
    // reach the script's assignment.
    script.replace(QStringLiteral("@SHA256@"), checkedSha256(archiveSha256));
    script.replace(QStringLiteral("@ENV_COMMAND@"), environmentCommand());
    script.replace(QStringLiteral("@AVD@"), android_names::avdName);
    script.replace(QStringLiteral("@IMAGE@"), androidSystemImage());
    return script;
}

} // namespace tooling
