// The real program, its real engine and a stand-in app library, laid out as they ship in a
// folder of their own.

#include <QDir>
#include <QFile>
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
    // (none for an empty path).
    static std::unique_ptr<Layout> lay(const QString &appLibrary)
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
        }
        return layout;
    }

    static int run(const Layout &layout, const QStringList &arguments, const QString &workingFolder = {},
                   const QString &mode = {})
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
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }

    static QStringList recorded(const Layout &layout)
    {
        QFile file(layout.record);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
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
                              QStringLiteral("shown Corvane App 1280 720")}));
    }

    void withoutArgumentsTheAppGetsNone()
    {
        auto layout = lay(QStringLiteral(CORVANE_TEST_APP_LIBRARY));
        QVERIFY(layout);
        QCOMPARE(run(*layout, {}), 0);
        QCOMPARE(recorded(*layout), QStringList{QStringLiteral("shown Corvane App 1280 720")});
    }

    void aMissingOrUnusableAppLibraryEndsWithExitCodeOne_data()
    {
        QTest::addColumn<QString>("appLibrary");
        QTest::addColumn<QString>("mode");
        QTest::newRow("no data/app.so") << QString() << QString();
        QTest::newRow("no entry point") << QStringLiteral(CORVANE_TEST_APP_WITHOUT_ENTRY) << QString();
        QTest::newRow("no view") << QStringLiteral(CORVANE_TEST_APP_LIBRARY) << QStringLiteral("no-view");
    }

    void aMissingOrUnusableAppLibraryEndsWithExitCodeOne()
    {
        QFETCH(QString, appLibrary);
        QFETCH(QString, mode);
        auto layout = lay(appLibrary);
        QVERIFY(layout);
        QCOMPARE(run(*layout, {}, {}, mode), 1);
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
    void aSecondStartHandsItsDeepLinkToTheRunningApp()
    {
        auto layout = lay(QStringLiteral(CORVANE_REAL_APP_LIBRARY));
        QVERIFY(layout);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString runtime = home.filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(runtime));
        QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("APPDATA"), home.filePath(QStringLiteral("appdata")));
        environment.insert(QStringLiteral("USERPROFILE"), home.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        const QString socket = runtime + QStringLiteral("/corvane-app-deep-links");

        QProcess first;
        first.setProgram(layout->program);
        first.setProcessEnvironment(environment);
        first.setProcessChannelMode(QProcess::ForwardedChannels);
        first.start();
        QVERIFY(first.waitForStarted(10000));
        // The running app listens once its application object exists.
        for (int i = 0; i < 600 && !QFileInfo::exists(socket) && first.state() == QProcess::Running; ++i)
            QThread::msleep(50);
        QVERIFY(QFileInfo::exists(socket));

        QProcess second;
        second.setProgram(layout->program);
        second.setArguments({QStringLiteral("application-corvane://open-project?projectId=p1")});
        second.setProcessEnvironment(environment);
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start();
        const bool ended = second.waitForFinished(30000);
        if (!ended) {
            second.kill();
            second.waitForFinished();
        }
        QVERIFY(ended);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        first.terminate();
        if (!first.waitForFinished(10000)) {
            first.kill();
            first.waitForFinished();
        }
    }
};

QTEST_GUILESS_MAIN(TestHostProgram)
#include "tst_host_program.moc"
