#include "install_fixture.h"

#include "core/update/app_update_service.h"
#include "platform/app_error.h"
#include "platform/process_runner.h"
#include "support/fake_executables.h"
#include "support/fake_http_server.h"
#include "support/small_disk.h"
#include "support/test_environment.h"
#include "tooling/common/tooling_context.h"
#include "tooling/git/git_config_files.h"
#include "tooling/git/git_workspace_config.h"
#include "tooling/resolve/executable_resolver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>

#include <cerrno>

using namespace std::chrono_literals;

namespace {

constexpr qint64 kPage = 4096;

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList filesBelow(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Fills the disk, then gives back `pages` whole pages, so that exactly that much still fits.
void fillLeaving(const SmallDisk &disk, qint64 pages)
{
    QFile filler(disk.fill());
    QVERIFY(filler.resize(filler.size() - pages * kPage));
}

// One program that rewrites a file on the disk under test. `prepare` lays out what is there
// before (the old file included) and fills the disk; `run` makes the program write and gives
// its failure text, or none when it reported success.
struct Rewrite
{
    std::function<void(const SmallDisk &, TestEnvironment &)> prepare;
    std::function<std::optional<QString>(const SmallDisk &)> run;
    // The file whose old content must survive; empty where the file is written new.
    std::function<QString(const SmallDisk &)> oldFile;
    // What the failure names: the file that did not fit, not an earlier step.
    QString names;
};

const QByteArray kOldHook = "#!/bin/sh\nexec cv git pre-commit check --previous\n";

Rewrite preCommitHook()
{
    Rewrite rewrite;
    rewrite.prepare = [](const SmallDisk &disk, TestEnvironment &env) {
        env.set(QStringLiteral("USERPROFILE"), disk.path());
        env.set(QStringLiteral("HOME"), disk.path());
        QVERIFY(QDir().mkpath(tooling::git_files::corvaneGitHooksDirectory()));
        QFile hook(tooling::git_files::corvaneGitPreCommitHookPath());
        QVERIFY(hook.open(QIODevice::WriteOnly));
        hook.write(kOldHook);
        hook.close();
        fillLeaving(disk, 0);
    };
    rewrite.run = [](const SmallDisk &) -> std::optional<QString> {
        tooling::ToolingContext context{std::make_shared<platform::SystemProcessRunner>(), 15000ms, nullptr};
        tooling::GitOptions options;
        tooling::ExecutableResolver resolve{context};
        tooling::GitWorkspaceConfig config{context, resolve, options, [] { return QString(); }};
        try {
            config.ensureCorvaneGitHooks();
        } catch (const std::exception &error) {
            return platform::errorText(error);
        }
        return std::nullopt;
    };
    rewrite.oldFile = [](const SmallDisk &) { return tooling::git_files::corvaneGitPreCommitHookPath(); };
    rewrite.names = QStringLiteral("git-hooks/pre-commit");
    return rewrite;
}

// The relaunch script is written after the installer has been downloaded and verified; the
// disk has room for the installer and not a byte more.
const QByteArray kInstaller = QByteArray("MZ installer bytes ").repeated(100);

Rewrite updateScript()
{
    Rewrite rewrite;
    rewrite.prepare = [](const SmallDisk &disk, TestEnvironment &) {
        fillLeaving(disk, (kInstaller.size() + kPage - 1) / kPage);
    };
    rewrite.run = [](const SmallDisk &disk) -> std::optional<QString> {
        FakeHttpServer homepage;
        homepage.setResponse("GET", "/Setup.exe", FakeHttpResponse::text(kInstaller));
        FakeExecutables fakes;
        fakes.define(QStringLiteral("powershell.exe"), FakeResponse::exit(0));
        fakes.prependToPath();

        bool ended = false;
        core::AppUpdateService::Options options;
        options.tempFolder = disk.path();
        options.processRunner = std::make_shared<platform::SystemProcessRunner>();
        options.exitDelay = 20ms;
        options.folderCleanupDelay = 1h;
        options.applicationExecutable =
            QStringLiteral("C:\\Users\\dev\\AppData\\Local\\Programs\\Corvane App\\app.exe");
        options.processId = 4242;
        options.exitProcess = [&ended](int) { ended = true; };
        core::AppUpdateService service(std::move(options));

        const core::RemoteAppUpdateAsset asset{
            QStringLiteral("windows"),
            QStringLiteral("x64"),
            core::AppUpdateInstallerType::exe,
            QStringLiteral("Setup.exe"),
            homepage.url(QStringLiteral("/Setup.exe")).toString(),
            QString::fromLatin1(QCryptographicHash::hash(kInstaller, QCryptographicHash::Sha256).toHex()),
            kInstaller.size()};
        std::optional<core::AppUpdateProgress> last;
        bool closed = false;
        service.install(asset).progress->listen([&last](const core::AppUpdateProgress &p) { last = p; },
                                                [&closed] { closed = true; });
        if (!QTest::qWaitFor([&] { return closed || ended; }, 10000))
            return QStringLiteral("neither failed nor ended");
        // The script must not have been started: the update did not go ahead.
        if (!fakes.calls(QStringLiteral("powershell.exe")).isEmpty() || ended)
            return std::nullopt;
        if (!last || last->state != core::AppUpdateState::failed || !last->message)
            return std::nullopt;
        return *last->message;
    };
    rewrite.oldFile = [](const SmallDisk &) { return QString(); };
    rewrite.names = QStringLiteral("/corvane-app-windows-update-");
    return rewrite;
}

// A script bigger than what the file layer buffers goes to the disk in one write, which a disk
// with one page left cuts short without an error of its own.
Rewrite installScript()
{
    Rewrite rewrite;
    rewrite.prepare = [](const SmallDisk &disk, TestEnvironment &env) {
        env.set(QStringLiteral("TMPDIR"), disk.path());
        fillLeaving(disk, 1);
    };
    rewrite.run = [](const SmallDisk &) -> std::optional<QString> {
        tooling::ToolInstallerOptions options;
        options.handlers.resolveGitBashExecutable = []() -> QCoro::Task<std::optional<QString>> {
            co_return QStringLiteral("/bin/bash");
        };
        InstallerUnderTest under(std::make_shared<platform::SystemProcessRunner>(), std::move(options));
        const QString script = QStringLiteral("# step\n").repeated(8 * 1024) + QStringLiteral("exit 0\n");
        try {
            awaitTask(under.installer.runWindowsGitBashScript(script, {}, {}));
        } catch (const std::exception &error) {
            return platform::errorText(error);
        }
        return std::nullopt;
    };
    rewrite.oldFile = [](const SmallDisk &) { return QString(); };
    rewrite.names = QStringLiteral("/script.sh");
    return rewrite;
}

} // namespace

Q_DECLARE_METATYPE(Rewrite)

class TestFullDiskRewrites : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every file the app writes whole goes through the one atomic write: on a full disk the old
    // file stays, no temporary stays beside it, and the program's own failure path runs with
    // the system's reason.
    void fullDiskIsReportedAndKeepsTheOldFile_data()
    {
        QTest::addColumn<Rewrite>("rewrite");
        QTest::newRow("pre-commit hook") << preCommitHook();
        QTest::newRow("update relaunch script") << updateScript();
        QTest::newRow("install script") << installScript();
    }
    void fullDiskIsReportedAndKeepsTheOldFile()
    {
        QFETCH(Rewrite, rewrite);
        SmallDisk disk(64 * 1024);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.reason()));
        TestEnvironment env;
        rewrite.prepare(disk, env);
        if (QTest::currentTestFailed())
            return;
        const QString oldFile = rewrite.oldFile(disk);
        const QStringList before = filesBelow(disk.path());

        const std::optional<QString> failure = rewrite.run(disk);
        QVERIFY2(failure, "the full disk was reported as success");
        QVERIFY2(failure->contains(qt_error_string(ENOSPC)), qPrintable(*failure));
        QVERIFY2(failure->contains(rewrite.names), qPrintable(*failure));
        if (!oldFile.isEmpty())
            QCOMPARE(readAll(oldFile), kOldHook);
        // No temporary stays, nor (for the update) the installer of an update that did not go ahead.
        QCOMPARE(filesBelow(disk.path()), before);
    }
};

QTEST_GUILESS_MAIN(TestFullDiskRewrites)
#include "tst_full_disk_rewrites.moc"
