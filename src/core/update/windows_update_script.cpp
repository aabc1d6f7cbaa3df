/*
 * Assembles a PowerShell script from variable definitions, a fixed body, one line that starts the
 * installer and a fixed ending. The order matters: the body reads the variables, and the try block
 * it opens is closed only by the ending. Whether the app's path calls for elevation decides both
 * the installer's scope switch and how it is started. The remaining functions prepare the script's
 * bytes, the PowerShell arguments and the installer's local file name. Nothing here writes a file
 * or starts a process; the results are handed back as values.
 */
#include "core/update/windows_update_script.h"

#include "core/update/update_names.h"
#include "core/update/update_texts.h"

namespace core {

namespace {

// powerShellLiteral() doubles exactly these characters; one missing here would end a literal
// early.
constexpr char16_t kSingleQuotes[] = {u'\'', u'\u2018', u'\u2019', u'\u201A', u'\u201B'};

// The script's fixed body after its definitions; the values it needs are variables set above.
const char kScriptBody[] = R"PS(
function Write-UpdateResult([string]$Message, [int]$ExitCode) {
    $line = '[' + (Get-Date -Format 'o') + '] ' + $Message + ' (exit=' + $ExitCode + ')'
    Add-Content -LiteralPath $resultLog -Value $line -Encoding UTF8
}

function Write-FailedMarker([string]$Message, [int]$ExitCode) {
    $marker = [ordered]@{
        exitCode = $ExitCode
        message = $Message
        installLog = $installLog
        timestamp = (Get-Date -Format 'o')
    }
    ConvertTo-Json -InputObject $marker | Set-Content -LiteralPath $failedMarker -Encoding UTF8
}

function Write-SuccessMarker([string]$ResolvedExecutable, [string]$ResolvedDirectory) {
    $marker = [ordered]@{
        applicationExecutable = $ResolvedExecutable
        installDir = $ResolvedDirectory
        timestamp = (Get-Date -Format 'o')
    }
    ConvertTo-Json -InputObject $marker | Set-Content -LiteralPath $successMarker -Encoding UTF8
}

function Test-IsUacCancelled([string]$Message) {
    if ([string]::IsNullOrWhiteSpace($Message)) {
        return $false
    }
    $lower = $Message.ToLowerInvariant()
    $needles = @(
        'canceled by the user',
        'cancelled by the user',
        'operation was canceled',
        'operation was cancelled',
        'the operation was canceled',
        'durch den benutzer abgebrochen',
        'vom benutzer abgebrochen',
        '1223'
    )
    foreach ($needle in $needles) {
        if ($lower.Contains($needle)) {
            return $true
        }
    }
    return $false
}

function Resolve-UpdatedExecutable([string]$PreferredDirectory, [string]$FallbackExecutable) {
    $candidates = @()
    if (-not [string]::IsNullOrWhiteSpace($PreferredDirectory)) {
        $candidates += (Join-Path $PreferredDirectory $executableName)
    }
    if (-not [string]::IsNullOrWhiteSpace(${env:ProgramFiles})) {
        $candidates += (Join-Path (Join-Path ${env:ProgramFiles} 'Corvane App') $executableName)
        $candidates += (Join-Path (Join-Path ${env:ProgramFiles} 'Local Client') $executableName)
    }
    $candidates += $FallbackExecutable
    foreach ($candidate in $candidates) {
        if (-not [string]::IsNullOrWhiteSpace($candidate) -and (Test-Path -LiteralPath $candidate)) {
            return $candidate
        }
    }
    return $FallbackExecutable
}

if ($applicationProcessId -gt 0) {
    $waitUntil = (Get-Date).AddSeconds(60)
    while ((Get-Date) -lt $waitUntil) {
        $running = Get-Process -Id $applicationProcessId -ErrorAction SilentlyContinue
        if ($null -eq $running) {
            break
        }
        Start-Sleep -Milliseconds 300
    }
}

$installerArguments = '/VERYSILENT /SUPPRESSMSGBOXES ' + $scopeArgument + '/CLOSEAPPLICATIONS /LOG="' + $installLog + '" /DIR="' + $installDir + '"'

try {
)PS";

// Completes the try block that kScriptBody leaves open and reads $process, which the line placed
// between the two must set. The app is started again only after installer exit code 0, from the
// first candidate path that exists. A refused elevation prompt normally makes Start-Process throw,
// so the catch block tells it from other errors by the message text and exits with 1223 instead of
// 1.
const char kScriptEnd[] = R"PS(    if ($null -eq $process) {
        Write-UpdateResult 'UAC cancelled' $uacCancelledExitCode
        Write-FailedMarker 'UAC cancelled' $uacCancelledExitCode
        exit $uacCancelledExitCode
    }
    $exitCode = $process.ExitCode
    if ($exitCode -ne 0) {
        Write-UpdateResult ('Installer failed with exit code ' + $exitCode) $exitCode
        Write-FailedMarker 'Installer failed' $exitCode
        exit $exitCode
    }
    $resolvedExecutable = Resolve-UpdatedExecutable $installDir $applicationExecutable
    Write-UpdateResult 'Update installed successfully' 0
    Write-SuccessMarker $resolvedExecutable (Split-Path -Parent $resolvedExecutable)
    Start-Process -FilePath $resolvedExecutable
    exit 0
} catch {
    $message = $_.Exception.Message
    if (Test-IsUacCancelled $message) {
        Write-UpdateResult 'UAC cancelled' $uacCancelledExitCode
        Write-FailedMarker 'UAC cancelled' $uacCancelledExitCode
        exit $uacCancelledExitCode
    }
    Write-UpdateResult ('Update script error: ' + $message) 1
    Write-FailedMarker 'Update script error' 1
    exit 1
}
)PS";

// Gives a PowerShell expression, not a finished path: the temporary folder is looked up when the
// script runs. The name "a.log" becomes Join-Path $env:TEMP 'a.log'.
QString tempFile(const QString &name)
{
    return QStringLiteral("Join-Path $env:TEMP ") + powerShellLiteral(name);
}

} // namespace

QString powerShellLiteral(const QString &value)
{
    QString quoted;
    quoted.reserve(value.size() + 2);
    quoted += QLatin1Char('\'');
    for (const QChar c : value) {
        quoted += c;
        // A quote character is followed by a second copy of itself, so it's becomes 'it''s'; other
        // characters are copied once.
        for (const char16_t quote : kSingleQuotes) {
            if (c.unicode() == quote) {
                quoted += c;
                break;
            }
        }
    }
    quoted += QLatin1Char('\'');
    return quoted;
}

bool windowsRequiresElevation(const QString &executablePath)
{
    // Slashes and case are evened out first, so "C:/Program Files (x86)/App/a.exe" is compared as
    // "c:\program files (x86)\app\a.exe". The leading backslash in the search text ties the match
    // to the start of a folder name.
    QString normalized = executablePath;
    normalized.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return normalized.toLower().contains(QLatin1String("\\program files"));
}

QString buildWindowsUpdateRelaunchScript(const QString &applicationExecutable, qint64 processId,
                                         const QString &installerPath)
{
    const bool elevated = windowsRequiresElevation(applicationExecutable);
    QString script;
    // Has to come first: it turns cmdlet errors that would only be printed into exceptions, which
    // the catch block at the end can then record.
    script += QStringLiteral("$ErrorActionPreference = 'Stop'\n");
    script += QStringLiteral("$resultLog = ") + tempFile(update_names::resultLogFile) + u'\n';
    script += QStringLiteral("$failedMarker = ") + tempFile(update_names::failedMarkerFile) + u'\n';
    script += QStringLiteral("$successMarker = ") + tempFile(update_names::successMarkerFile) + u'\n';
    script += QStringLiteral("$installLog = ") + tempFile(update_names::installLogFile) + u'\n';
    script += QStringLiteral("$uacCancelledExitCode = 1223\n");
    script += QStringLiteral("$applicationExecutable = ") + powerShellLiteral(applicationExecutable) + u'\n';
    // Worked out by the script itself, so it must follow the definition of $applicationExecutable.
    // The installer gets this folder as its /DIR, which keeps the update in the place the app runs
    // from.
    script += QStringLiteral("$installDir = Split-Path -Parent $applicationExecutable\n");
    script += QStringLiteral("$applicationProcessId = ") + QString::number(processId) + u'\n';
    script += QStringLiteral("$executableName = ") + powerShellLiteral(update_names::applicationExecutableName) + u'\n';
    script += QStringLiteral("$installerPath = ") + powerShellLiteral(installerPath) + u'\n';
    // The space inside '/CURRENTUSER ' is needed, because the body joins this value directly to
    // /CLOSEAPPLICATIONS. The elevated case passes an empty literal instead.
    script += QStringLiteral("$scopeArgument = ") +
        (elevated ? QStringLiteral("''") : QStringLiteral("'/CURRENTUSER '")) + u'\n';
    // The body waits for the app's process in steps of 300 ms for at most 60 seconds, then goes on
    // even if it still runs. A process id of 0 or less skips the wait.
    script += QString::fromUtf8(kScriptBody);
    // -Wait and -PassThru belong together: the ending reads the exit code from the returned
    // process object, which is only final once the installer has ended. -Verb RunAs asks Windows
    // for elevation.
    script += elevated ? QStringLiteral("    $process = Start-Process -FilePath $installerPath -ArgumentList "
                                        "$installerArguments -Verb RunAs -Wait -PassThru\n")
                       : QStringLiteral("    $process = Start-Process -FilePath $installerPath -ArgumentList "
                                        "$installerArguments -Wait -PassThru\n");
    script += QString::fromUtf8(kScriptEnd);
    return script;
}

QByteArray windowsUpdateScriptBytes(const QString &script)
{
    return QByteArrayLiteral("\xEF\xBB\xBF") + script.toUtf8();
}

QStringList windowsUpdatePowerShellArguments(const QString &scriptPath)
{
    // -File and the path must stay last, since PowerShell hands whatever follows them to the
    // script as its own arguments. -NoProfile keeps the user's profile scripts out of the run.
    return {QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"),
            QStringLiteral("-File"), scriptPath};
}

std::optional<QString> installerFileName(const QString &manifestFileName)
{
    // Backslashes are turned into slashes before the cut, so "setup\app.exe" and "setup/app.exe"
    // both give "app.exe". A name ending in a separator, such as "setup/", leaves an empty last
    // part and gives none.
    QString name = manifestFileName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return std::nullopt;
    return name;
}

} // namespace core
