// The full tool check against fake tools that each take a known time to answer: how close the
// three workers come to the ideal schedule, and how many child processes one check starts.
#include "platform/key_value_store.h"
#include "platform/process_runner.h"
#include "tooling/developer_workspace_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <atomic>
#include <numeric>

namespace {

class CountingRunner : public platform::ProcessRunner
{
public:
    explicit CountingRunner(std::shared_ptr<platform::ProcessRunner> inner)
        : m_inner(std::move(inner))
    {
    }
    QCoro::Task<platform::ProcessResult> run(platform::ProcessRequest request) override
    {
        ++started;
        if (trace)
            QTextStream(stderr) << request.program << ' ' << request.arguments.join(QLatin1Char(' ')) << '\n';
        platform::ProcessResult result = co_await m_inner->run(std::move(request));
        co_return result;
    }
    int started = 0;
    bool trace = false;

private:
    std::shared_ptr<platform::ProcessRunner> m_inner;
};

void writeScript(const QString &path, const QByteArray &body)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

template <typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> result;
    QEventLoop loop;
    auto wrapper = [&]() -> QCoro::Task<void> {
        result = co_await task;
        loop.quit();
    };
    auto running = wrapper();
    if (!result)
        loop.exec();
    return *result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString bin = dir.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    for (const char *name : {"HOME", "USERPROFILE", "APPDATA", "LOCALAPPDATA", "ProgramFiles", "ProgramFiles(x86)"})
        qputenv(name, dir.path().toUtf8());
    qputenv("PATH", bin.toUtf8() + ":/usr/bin:/bin");
    // Every tool answers after 150 ms; "where" finds the fakes only.
    writeScript(bin + QStringLiteral("/where"),
                "f=\"" + bin.toUtf8() + "/$1.exe\"; [ -f \"$f\" ] && { echo \"$f\"; exit 0; }; exit 1\n");
    const QStringList tools{"git", "asdf", "fvm", "hvm", "docker", "claude", "codex", "cursor", "antigravity", "code"};
    for (const QString &tool : tools)
        writeScript(bin + QLatin1Char('/') + tool + QStringLiteral(".exe"), "sleep 0.15\necho \"$0 1.0\"\n");

    auto runner = std::make_shared<CountingRunner>(std::make_shared<platform::SystemProcessRunner>());
    platform::KeyValueStore store(dir.filePath(QStringLiteral("prefs.json")));
    tooling::DeveloperWorkspaceServiceOptions options;
    options.processRunner = runner;
    options.keyValueStore = &store;
    tooling::DeveloperWorkspaceService service(options);

    // Each inspector alone, to know the work the three workers share. "--trace" lists every
    // process each one starts.
    const QList<tooling::ToolCheckEntry> entries = service.toolCheckEntries(std::nullopt);
    QList<double> solo;
    runner->trace = app.arguments().contains(QStringLiteral("--trace"));
    for (const tooling::ToolCheckEntry &entry : entries) {
        if (runner->trace)
            QTextStream(stderr) << "== " << entry.executable << '\n';
        QElapsedTimer timer;
        timer.start();
        await(entry.inspect());
        solo.append(timer.nsecsElapsed() / 1e6);
    }
    const double sum = std::accumulate(solo.begin(), solo.end(), 0.0);
    const double longest = *std::max_element(solo.begin(), solo.end());
    // No schedule beats this bound, but the check cannot reach it either: its workers take the
    // entries in catalog order, each the next one as soon as it is free.
    const double bound = std::max(sum / 3.0, longest);
    // So the ideal is that very schedule run with the solo times, as if three inspectors at once
    // cost nothing more than each alone.
    std::array<double, 3> freeAt{};
    for (const double time : solo) {
        double &earliest = *std::min_element(freeAt.begin(), freeAt.end());
        earliest += time;
    }
    const double ideal = *std::max_element(freeAt.begin(), freeAt.end());

    runner->started = 0;
    runner->trace = false;
    QElapsedTimer timer;
    timer.start();
    bool ended = false;
    int events = 0;
    QEventLoop loop;
    service.inspectToolsWithProgress(std::nullopt)
        ->listen([&events](const tooling::ToolCheckProgress &) { ++events; },
                 [&] {
                     ended = true;
                     loop.quit();
                 });
    if (!ended)
        loop.exec();
    const double wall = timer.nsecsElapsed() / 1e6;

    QTextStream out(stdout);
    out << "tool check: " << entries.size() << " entries, " << events << " events\n";
    out << "  sum of solo inspections " << sum << " ms, longest " << longest << " ms, lower bound " << bound << " ms\n";
    out << "  wall " << wall << " ms, ideal three-worker makespan in catalog order " << ideal << " ms, ratio "
        << wall / ideal << " (target <= 1.15)\n";
    out << "  child processes per full check: " << runner->started << "\n";
    out << "  solo times:";
    for (qsizetype i = 0; i < entries.size(); ++i)
        out << " " << entries[i].executable << "=" << qRound(solo[i]);
    out << "\n";
    return 0;
}
