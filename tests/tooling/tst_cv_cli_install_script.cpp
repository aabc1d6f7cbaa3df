/*
 * Runs the generated bash function that downloads and replaces cv.exe, and checks which downloads
 * it accepts. For each row the test builds a temporary folder with an old client, a fake curl that
 * writes the new one, and a fake powershell.exe that prints the download address and checksum of
 * the row. The script then runs in a real bash, with the fakes first on PATH and LOCALAPPDATA
 * inside the temporary folder. The message, the exit code and the content of cv.exe afterwards
 * show whether the client was replaced or left as it was.
 */
#include "tooling/cv_cli/cv_cli_scripts.h"
#include "tooling/cv_cli/cv_cli_texts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

using namespace tooling;

namespace {

// Unlike the helpers that create folders, this one expects the parent folder to exist. The file is
// closed before it gets its execute permission, so it is complete when bash starts it.
void writeExecutable(const QString &path, const QByteArray &body)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(body);
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

} // namespace

// The install function under the real bash, with fake curl and powershell.exe on PATH: the new
// cv.exe is a script that answers --version.
class TestCvCliInstallScript : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void guardsTheDownload_data()
    {
        QTest::addColumn<QString>("manifestUrl");
        QTest::addColumn<QString>("downloadUrl");
        QTest::addColumn<QString>("sha");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // Goes together with the exit code: a refused download ends with 1 and has to leave the
        // old client in place.
        QTest::addColumn<bool>("replaced");
        // Has to match, byte for byte, what the fake curl writes below, because the expected
        // checksum is computed from it. A change to one needs the same change to the other.
        const QByteArray binary = "#!/bin/sh\necho 'cv 2.0.0'\n";
        const QString good = QString::fromLatin1(QCryptographicHash::hash(binary, QCryptographicHash::Sha256).toHex());
        QTest::newRow("verified") << "https://home.example/cv-cli-version.json"
                                  << "https://dl.example/cv.exe" << good << 0 << "cv 2.0.0" << true;
        // An empty checksum does not block the installation; the comparison is made when the
        // manifest gives one.
        QTest::newRow("no checksum given") << "https://home.example/cv-cli-version.json"
                                           << "https://dl.example/cv.exe"
                                           << "" << 0 << "cv 2.0.0" << true;
        QTest::newRow("checksum mismatch") << "https://home.example/cv-cli-version.json"
                                           << "https://dl.example/cv.exe" << QString(64, QLatin1Char('0')) << 1
                                           << "Prüfsumme der cv CLI stimmt nicht" << false;
        QTest::newRow("plain http download")
            << "https://home.example/cv-cli-version.json"
            << "http://dl.example/cv.exe" << good << 1 << "Unsichere Download-URL abgelehnt" << false;
        QTest::newRow("plain http manifest")
            << "http://home.example/cv-cli-version.json"
            << "https://dl.example/cv.exe" << good << 1 << "Unsichere Manifest-URL abgelehnt" << false;
        // Plain http is refused for other hosts but accepted for the loopback address. Nothing has
        // to listen on the port, since curl is a fake.
        QTest::newRow("loopback allowed") << "http://127.0.0.1:1/cv-cli-version.json"
                                          << "http://127.0.0.1:1/cv.exe" << good << 0 << "cv 2.0.0" << true;
        QTest::newRow("no address") << "https://home.example/cv-cli-version.json"
                                    << ""
                                    << "" << 1 << "Download-URL für windows_amd64 nicht gefunden." << false;
    }
    void guardsTheDownload()
    {
        QFETCH(QString, manifestUrl);
        QFETCH(QString, downloadUrl);
        QFETCH(QString, sha);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(bool, replaced);
        QTemporaryDir root;
        const QString bin = root.path() + QStringLiteral("/bin");
        const QString local = root.path() + QStringLiteral("/local");
        QDir().mkpath(bin);
        QDir().mkpath(local + QStringLiteral("/cv-cli"));
        // The old client answers 1.0.0, so the content of the file tells later whether it was
        // replaced.
        writeExecutable(local + QStringLiteral("/cv-cli/cv.exe"), "#!/bin/sh\necho 'cv 1.0.0'\n");
        // curl: the manifest is any JSON, the binary is the new script.
        writeExecutable(
            bin + QStringLiteral("/curl"),
            "#!/bin/bash\nout=''\nwhile [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=\"$2\"; shift; done\n"
            "case \"$out\" in *manifest.json) echo '{}' >\"$out\" ;; "
            "*) printf '#!/bin/sh\\necho '\"'\"'cv 2.0.0'\"'\"'\\n' >\"$out\"; chmod +x \"$out\" ;; esac\n");
        // Stands in for the step that reads the manifest: address and checksum on one line each,
        // ending in a carriage return and line feed. The function has to drop the carriage return,
        // or it would become part of both values. Both values go into one arg() call, so a percent
        // sign in the address is not taken for a placeholder.
        writeExecutable(
            bin + QStringLiteral("/powershell.exe"),
            QStringLiteral("#!/bin/sh\nprintf '%s\\r\\n%s\\r\\n' '%1' '%2'\n").arg(downloadUrl, sha).toUtf8());
        // The two helpers are replaced by empty functions, so the run changes neither the user's
        // PATH nor shell files. The definitions come first and the last line makes the call.
        const QString script =
            QStringLiteral("_windows_prepend_user_path() { :; }\n_cv_cli_ensure_shell_path() { :; }\n") +
            windowsInstallCvCliFunction() + QStringLiteral("_windows_install_cv_cli\n");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The fakes hide the real curl, and the system folders behind them supply bash and its
        // usual tools.
        environment.insert(QStringLiteral("PATH"), bin + QStringLiteral(":/usr/bin:/bin"));
        environment.insert(QStringLiteral("LOCALAPPDATA"), local);
        environment.insert(QStringLiteral("HOME"), root.path());
        const ProcessEnvironment scriptEnvironment = cvCliScriptEnvironment(QUrl(manifestUrl));
        // Inserted last, so these values win over inherited ones with the same name. A variable
        // without a value is set to an empty string here, not removed.
        for (auto it = scriptEnvironment.cbegin(); it != scriptEnvironment.cend(); ++it)
            environment.insert(it.key(), it.value().value_or(QString()));
        QProcess bash;
        bash.setProcessEnvironment(environment);
        bash.start(QStringLiteral("bash"), QStringList{QStringLiteral("-c"), script});
        // Gives up after 20 seconds; the exit code below means something once the process has
        // ended.
        QVERIFY(bash.waitForFinished(20000));
        const QString out = QString::fromUtf8(bash.readAllStandardOutput());
        // Compared before the exit code, so that a failing row prints the whole output of the
        // script.
        QVERIFY2(out.contains(message), qPrintable(out));
        QCOMPARE(bash.exitCode(), exitCode);
        QFile cv(local + QStringLiteral("/cv-cli/cv.exe"));
        QVERIFY(cv.open(QIODevice::ReadOnly));
        QCOMPARE(cv.readAll().contains("cv 2.0.0"), replaced);
        // Holds for refused rows as well as successful ones: no renamed old client may stay
        // behind.
        QVERIFY(!QFile::exists(local + QStringLiteral("/cv-cli/cv.exe.old")));
    }
};

QTEST_MAIN(TestCvCliInstallScript)
#include "tst_cv_cli_install_script.moc"
