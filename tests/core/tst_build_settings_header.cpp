/*
 * Configures, builds and runs a small CMake project in a temporary directory to see whether
 * settings survive the way from the command line through the generated header into a program. The
 * steps go through run() and depend on each other: the build needs the configured directory, and
 * the probe needs the build. The probe's output is compared with the very strings that were
 * configured.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A project that writes the settings header from the real template with the real settings
// module and prints one compiled value.
const QByteArray kProject = R"(cmake_minimum_required(VERSION 3.25)
project(settings_probe CXX)
include(${CORVANE_SOURCE_ROOT}/cmake/BuildSettings.cmake)
corvane_write_build_settings_header(${CORVANE_SOURCE_ROOT}/src/core/build_settings.h.in
  ${CMAKE_BINARY_DIR}/generated/core/build_settings_values.h)
add_executable(probe probe.cpp)
target_include_directories(probe PRIVATE ${CMAKE_BINARY_DIR}/generated)
)";

// Without arguments the probe prints the homepage, and with one or more it prints the frontend
// address. It adds no line end, so its output can be compared as it is.
const QByteArray kProbe = R"(#include "core/build_settings_values.h"
#include <cstdio>
int main(int argc, char **)
{
    std::fputs(argc > 1 ? CORVANE_BUILD_FRONTEND_URL : CORVANE_BUILD_HOMEPAGE_BASE_URL, stdout);
    return 0;
}
)";

// Returns true only for a normal exit with code 0. After a failed start or a time-out the output
// is left untouched, but a program that ran and failed still hands its text over.
bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    // Compiler and CMake errors are merged into the one stream, so the warning below shows them.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // The limit is two minutes for each step, as configuring and compiling can be slow.
    if (!process.waitForFinished(120000)) {
        qWarning("%s did not finish", qPrintable(program));
        return false;
    }
    const QByteArray out = process.readAll();
    if (output)
        *output = out;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("%s failed:\n%s", qPrintable(program), out.constData());
        return false;
    }
    return true;
}

} // namespace

// A build-time setting reaches the app exactly as configured, whatever characters it holds.
class TestBuildSettingsHeader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void valuesReadBackAsConfigured()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString source = dir.filePath(QStringLiteral("src"));
        const QString build = dir.filePath(QStringLiteral("build"));
        QVERIFY(QDir().mkpath(source));
        for (const auto &[name, content] :
             {std::pair{QStringLiteral("CMakeLists.txt"), kProject}, std::pair{QStringLiteral("probe.cpp"), kProbe}}) {
            // The file object ends with each pass of the loop, which flushes and closes the file
            // before CMake reads it.
            QFile file(source + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        // Quotes and backslashes have a meaning in CMake and in C++ string literals, also in pairs
        // and at the very end of the value. The raw literal puts them here exactly as they must
        // come back.
        const QString tricky = QStringLiteral(R"(https://h.example/a"b\c\"d\\)");
        // A real tab character, which the second setting has to carry through unchanged.
        const QString tabbed = QStringLiteral("x\ty");
        QVERIFY(
            run(QStringLiteral(CORVANE_CMAKE_COMMAND),
                {QStringLiteral("-S"), source, QStringLiteral("-B"), build, QStringLiteral("-G"),
                 QStringLiteral(CORVANE_CMAKE_GENERATOR), QStringLiteral("-DCMAKE_MAKE_PROGRAM=" CORVANE_MAKE_PROGRAM),
                 QStringLiteral("-DCMAKE_CXX_COMPILER=" CORVANE_CXX_COMPILER),
                 QStringLiteral("-DCORVANE_SOURCE_ROOT=" CORVANE_SOURCE_ROOT),
                 QStringLiteral("-DCORVANE_HOMEPAGE_BASE_URL=") + tricky,
                 QStringLiteral("-DCORVANE_FRONTEND_URL=") + tabbed}));
        QVERIFY(run(QStringLiteral(CORVANE_CMAKE_COMMAND), {QStringLiteral("--build"), build}));
        const QString probe = build + QStringLiteral("/probe");
        QByteArray printed;
        QVERIFY(run(probe, {}, &printed));
        QCOMPARE(QString::fromUtf8(printed), tricky);
        QVERIFY(run(probe, {QStringLiteral("frontend")}, &printed));
        QCOMPARE(QString::fromUtf8(printed), tabbed);
    }
};

QTEST_GUILESS_MAIN(TestBuildSettingsHeader)
#include "tst_build_settings_header.moc"
