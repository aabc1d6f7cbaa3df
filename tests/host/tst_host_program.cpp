// The real program, its real engine and a stand-in app library, laid out as they ship in a
// folder of their own.

#include "host/core/app_library_image.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

class TestHostProgram : public QObject
{
    Q_OBJECT

    struct Layout
    {
        QTemporaryDir folder;
        QString program;
        QString record;
    };

    // The program and engine copied into a fresh folder, with `appLibrary` as data/app.so
    // (none for an empty path), cut to its first `keptBytes` when that is not negative.
    static std::unique_ptr<Layout> lay(const QString &appLibrary, qint64 keptBytes = -1)
    {
        auto layout = std::make_unique<Layout>();
        const QString root = layout->folder.path();
        layout->program = root + QStringLiteral("/seldway_toolbox");
        layout->record = root + QStringLiteral("/record.txt");
        const QString engine = QStringLiteral(CORVANE_ENGINE_LIBRARY);
        if (!QFile::copy(QStringLiteral(CORVANE_HOST_PROGRAM), layout->program) ||
            !QFile::copy(engine, root + QLatin1Char('/') + QFileInfo(engine).fileName()))
            return nullptr;
        if (!appLibrary.isEmpty()) {
            QDir(root).mkdir(QStringLiteral("data"));
            if (!QFile::copy(appLibrary, root + QStringLiteral("/data/app.so")))
                return nullptr;
            if (keptBytes >= 0 && !QFile::resize(root + QStringLiteral("/data/app.so"), keptBytes))
                return nullptr;
        }
        return layout;
    }

    static int run(const Layout &layout, const QStringList &arguments, const QString &workingFolder = {},
                   const QString &mode = {}, QByteArray *standardError = nullptr)
    {
        QProcess process;
        process.setProgram(layout.program);
        process.setArguments(arguments);
        process.setWorkingDirectory(workingFolder.isEmpty() ? layout.folder.path() : workingFolder);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CORVANE_TEST_APP_RECORD"), layout.record);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (!mode.isEmpty())
            environment.insert(QStringLiteral("CORVANE_TEST_APP_MODE"), mode);
        process.setProcessEnvironment(environment);
        process.start();
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        if (standardError)
            *standardError = process.readAllStandardError();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }

    static QStringList recorded(const Layout &layout)
    {
        QFile file(layout.record);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    static inline const QString kLink = QStringLiteral("application-corvane://open-project?projectId=p1");

    // A home of its own for the real app; its runtime folder holds the single-instance socket.
    struct AppHome
    {
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QString socket;

        AppHome()
        {
            const QString runtime = home.filePath(QStringLiteral("run"));
            QDir().mkpath(runtime);
            QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            environment.insert(QStringLiteral("HOME"), home.path());
            environment.insert(QStringLiteral("APPDATA"), home.filePath(QStringLiteral("appdata")));
            environment.insert(QStringLiteral("USERPROFILE"), home.path());
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
            socket = runtime + QStringLiteral("/corvane-app-deep-links");
        }

        void start(QProcess &process, const Layout &layout, const QStringList &arguments = {}) const
        {
            process.setProgram(layout.program);
            process.setArguments(arguments);
            process.setProcessEnvironment(environment);
            process.setProcessChannelMode(QProcess::ForwardedChannels);
            process.start();
            QVERIFY(process.waitForStarted(10000));
        }

        bool socketAnswers() const
        {
            QLocalSocket probe;
            probe.connectToServer(socket);
            return probe.waitForConnected(1000);
        }

        // Until the app listens, once its application object exists.
        bool waitForSocket(const QProcess &process) const
        {
            for (int i = 0; i < 600 && process.state() == QProcess::Running; ++i) {
                if (socketAnswers())
                    return true;
                QThread::msleep(50);
            }
            return false;
        }
    };

    // A bound for a start that hangs; a loaded machine takes long to start the sanitised app.
    static bool endsWithExitCodeZero(QProcess &process)
    {
        if (!process.waitForFinished(90000)) {
            process.kill();
            process.waitForFinished();
            return false;
        }
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    static void end(QProcess &process)
    {
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished();
        }
    }

    // The real app library runs; each later start with its arguments ends with exit code 0,
    // and the first app runs on.
    static void laterStartsEndAndLeaveTheAppRunning(const QList<QStringList> &laterStarts)
    {
        auto layout = lay(QStringLiteral(CORVANE_REAL_APP_LIBRARY));
        QVERIFY(layout);
        AppHome home;
        QProcess first;
        home.start(first, *layout);
        QVERIFY(home.waitForSocket(first));
        for (const QStringList &arguments : laterStarts) {
            QProcess later;
            home.start(later, *layout, arguments);
            QVERIFY2(endsWithExitCodeZero(later), qPrintable(arguments.join(QLatin1Char(' '))));
            QCOMPARE(first.state(), QProcess::Running);
        }
        end(first);
    }

private Q_SLOTS:
    void argumentsReachTheAppAndTheWindowShowsAfterItsFirstFrame()
    {
        auto layout = lay(QStringLiteral(CORVANE_TEST_APP_LIBRARY));
        QVERIFY(layout);
        QCOMPARE(run(*layout, {QStringLiteral("--workspace-mode"), QStringLiteral("ä")}), 0);
        // Exactly the two arguments, the second as its UTF-8 bytes; no program name.
        QCOMPARE(recorded(*layout),
                 (QStringList{QStringLiteral("arg --workspace-mode"), QStringLiteral("arg ä"),
                              QStringLiteral("shown Corvane App 1280 720"), QStringLiteral("teardown")}));
    }

    void withoutArgumentsTheAppGetsNone()
    {
        auto layout = lay(QStringLiteral(CORVANE_TEST_APP_LIBRARY));
        QVERIFY(layout);
        QCOMPARE(run(*layout, {}), 0);
        QCOMPARE(recorded(*layout),
                 (QStringList{QStringLiteral("shown Corvane App 1280 720"), QStringLiteral("teardown")}));
    }

    // Called before the loop runs, as a second start does: the loop still ends, with the
    // app's code, and the app is torn down once.
    void theAppsOwnExitEndsTheProgramWithItsCode()
    {
        auto layout = lay(QStringLiteral(CORVANE_TEST_APP_LIBRARY));
        QVERIFY(layout);
        QCOMPARE(run(*layout, {}, {}, QStringLiteral("exit")), 3);
        QCOMPARE(recorded(*layout).filter(QStringLiteral("teardown")), QStringList{QStringLiteral("teardown")});
    }

    void aMissingOrUnusableAppLibraryEndsWithExitCodeOne_data()
    {
        QTest::addColumn<QString>("appLibrary");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<qint64>("keptBytes");
        // Whether the program refuses it before loading it.
        QTest::addColumn<bool>("refused");
        QTest::newRow("no data/app.so") << QString() << QString() << qint64(-1) << true;
        QTest::newRow("no entry point") << QStringLiteral(CORVANE_TEST_APP_WITHOUT_ENTRY) << QString() << qint64(-1)
                                        << false;
        QTest::newRow("no view") << QStringLiteral(CORVANE_TEST_APP_LIBRARY) << QStringLiteral("no-view") << qint64(-1)
                                 << false;
        // What an interrupted copy or update leaves: loading it would end in a bus error.
        QTest::newRow("the real library's first 100 kB")
            << QStringLiteral(CORVANE_REAL_APP_LIBRARY) << QString() << qint64(100 * 1024) << true;
    }

    void aMissingOrUnusableAppLibraryEndsWithExitCodeOne()
    {
        QFETCH(QString, appLibrary);
        QFETCH(QString, mode);
        QFETCH(qint64, keptBytes);
        QFETCH(bool, refused);
        auto layout = lay(appLibrary, keptBytes);
        QVERIFY(layout);
        QByteArray standardError;
        QCOMPARE(run(*layout, {}, {}, mode, &standardError), 1);
        QCOMPARE(standardError.contains(
                     QByteArray(host::kAppLibraryRefusedLog.data(), qsizetype(host::kAppLibraryRefusedLog.size()))),
                 refused);
    }

    void aDataFolderInTheStartFolderIsNeverLoaded()
    {
        // The program's own folder has no app library; the folder it is started from has one.
        auto layout = lay(QString());
        QVERIFY(layout);
        QTemporaryDir startFolder;
        QVERIFY(QDir(startFolder.path()).mkdir(QStringLiteral("data")));
        QVERIFY(
            QFile::copy(QStringLiteral(CORVANE_TEST_APP_LIBRARY), startFolder.path() + QStringLiteral("/data/app.so")));
        QCOMPARE(run(*layout, {}, startFolder.path()), 1);
        QVERIFY(!QFile::exists(layout->record));
    }

    // The real app library: a second start with a deep link hands the link to the running app
    // and ends with exit code 0, which it does only once the running app has taken the link.
    void aSecondStartHandsItsDeepLinkToTheRunningApp() { laterStartsEndAndLeaveTheAppRunning({{kLink}}); }

    // A later start without a link (or with an argument that is no link) asks the running app
    // for its window and ends; the running app keeps its socket, so links still reach it.
    void aSecondStartWithoutALinkLeavesTheRunningAppItsSocket_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no argument") << QStringList();
        QTest::newRow("an argument that is no link") << QStringList{QStringLiteral("https://example.com/p1")};
    }

    void aSecondStartWithoutALinkLeavesTheRunningAppItsSocket()
    {
        QFETCH(QStringList, arguments);
        laterStartsEndAndLeaveTheAppRunning({arguments, {kLink}});
    }

    // An instance ended by SIGTERM leaves its socket file; nobody answers on it, so the next
    // start takes it over and is the running app from then on.
    void aSocketNobodyAnswersOnIsTakenOver()
    {
        auto layout = lay(QStringLiteral(CORVANE_REAL_APP_LIBRARY));
        QVERIFY(layout);
        AppHome home;
        QProcess killed;
        home.start(killed, *layout);
        QVERIFY(home.waitForSocket(killed));
        killed.terminate();
        QVERIFY(killed.waitForFinished(10000));
        QVERIFY(QFileInfo::exists(home.socket));
        QVERIFY(!home.socketAnswers());

        QProcess next;
        home.start(next, *layout);
        QVERIFY(home.waitForSocket(next));
        QProcess withLink;
        home.start(withLink, *layout, {kLink});
        QVERIFY(endsWithExitCodeZero(withLink));
        QCOMPARE(next.state(), QProcess::Running);
        end(next);
    }
};

QTEST_GUILESS_MAIN(TestHostProgram)
#include "tst_host_program.moc"
