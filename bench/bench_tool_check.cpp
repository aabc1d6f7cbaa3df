// The full tool check against fake tools that each take a known time to answer: how close the
// three workers come to the ideal schedule, and how many child processes one check starts.
//
// Two runs. First as the app runs here: the tools are the only child processes, since off
// Windows the executable lookup ("where") is answered from PATH inside the app. Then with a
// fake "where" program on PATH, so that every lookup starts a process as it does on Windows;
// how well that run can keep up with its ideal depends on how well this machine starts
// processes side by side, so the same short process is also timed one at a time and three at
// once, through the same process layer, and that factor is printed beside it.
//
// Usage: bench_tool_check [--trace]   (--trace lists the processes each inspector starts)
#include "platform/key_value_store.h"
#include "platform/process_runner.h"
#include "tooling/developer_workspace_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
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
        if (request.program == QLatin1String("where") && platform::findExecutable(request.program).isEmpty())
            ++answeredInside;
        else
            ++started;
        if (trace)
            QTextStream(stderr) << request.program << ' ' << request.arguments.join(QLatin1Char(' ')) << '\n';
        const QString program = QFileInfo(request.program).fileName();
        QElapsedTimer timer;
        timer.start();
        platform::ProcessResult result = co_await m_inner->run(std::move(request));
        Timing &timing = timings[program];
        ++timing.count;
        timing.total += timer.nsecsElapsed() / 1e6;
        co_return result;
    }
    void reset()
    {
        started = 0;
        answeredInside = 0;
        timings.clear();
    }
    int started = 0;
    int answeredInside = 0;
    bool trace = false;
    struct Timing
    {
        int count = 0;
        double total = 0;
    };
    // Time from request to result per program: the same in the solo inspections and in the full
    // check unless running three at once costs more than each alone.
    std::map<QString, Timing> timings;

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

namespace {

struct Figures
{
    qsizetype entries = 0;
    int events = 0;
    double sum = 0;
    double longest = 0;
    double bound = 0;
    double ideal = 0;
    double wall = 0;
    int processes = 0;
    int lookupsInside = 0;
    std::map<QString, CountingRunner::Timing> soloTimings;
    std::map<QString, CountingRunner::Timing> fullTimings;
    QStringList soloTimes;
};

Figures measure(tooling::DeveloperWorkspaceService &service, CountingRunner &runner, bool trace)
{
    Figures figures;
    // Each inspector alone, to know the work the three workers share.
    const QList<tooling::ToolCheckEntry> entries = service.toolCheckEntries(std::nullopt);
    figures.entries = entries.size();
    QList<double> solo;
    runner.reset();
    runner.trace = trace;
    for (const tooling::ToolCheckEntry &entry : entries) {
        if (trace)
            QTextStream(stderr) << "== " << entry.executable << '\n';
        QElapsedTimer timer;
        timer.start();
        await(entry.inspect());
        solo.append(timer.nsecsElapsed() / 1e6);
        figures.soloTimes << entry.executable + QLatin1Char('=') + QString::number(qRound(solo.back()));
    }
    figures.soloTimings = runner.timings;
    figures.sum = std::accumulate(solo.begin(), solo.end(), 0.0);
    figures.longest = *std::max_element(solo.begin(), solo.end());
    // No schedule beats this bound, but the check cannot reach it either: its workers take the
    // entries in catalog order, each the next one as soon as it is free.
    figures.bound = std::max(figures.sum / 3.0, figures.longest);
    // So the ideal is that very schedule run with the solo times, as if three inspectors at once
    // cost nothing more than each alone.
    std::array<double, 3> freeAt{};
    for (const double time : solo) {
        double &earliest = *std::min_element(freeAt.begin(), freeAt.end());
        earliest += time;
    }
    figures.ideal = *std::max_element(freeAt.begin(), freeAt.end());

    runner.reset();
    runner.trace = false;
    QElapsedTimer timer;
    timer.start();
    bool ended = false;
    QEventLoop loop;
    service.inspectToolsWithProgress(std::nullopt)
        ->listen([&figures](const tooling::ToolCheckProgress &) { ++figures.events; },
                 [&] {
                     ended = true;
                     loop.quit();
                 });
    if (!ended)
        loop.exec();
    figures.wall = timer.nsecsElapsed() / 1e6;
    figures.processes = runner.started;
    figures.lookupsInside = runner.answeredInside;
    figures.fullTimings = runner.timings;
    return figures;
}

void print(QTextStream &out, const QString &title, const Figures &f)
{
    out << title << ": " << f.entries << " entries, " << f.events << " events\n";
    out << "  sum of solo inspections " << f.sum << " ms, longest " << f.longest << " ms, lower bound " << f.bound
        << " ms\n";
    out << "  wall " << f.wall << " ms, ideal three-worker makespan in catalog order " << f.ideal << " ms, ratio "
        << f.wall / f.ideal << " (target <= 1.15)\n";
    out << "  child processes per full check: " << f.processes
        << " (lookups answered inside the app: " << f.lookupsInside << ")\n";
    out << "  time per request, solo / full check (count, mean ms):";
    for (const auto &[program, full] : f.fullTimings) {
        const auto solo = f.soloTimings.find(program);
        out << " " << program << " " << full.count << " "
            << (solo == f.soloTimings.end() ? 0.0 : solo->second.total / solo->second.count) << "/"
            << full.total / full.count;
    }
    out << "\n  solo times: " << f.soloTimes.join(QLatin1Char(' ')) << "\n";
}

// Wall time of `count` runs of the program, `streams` at a time, each stream starting its next
// run when its last has ended.
double timeStarts(platform::ProcessRunner &runner, const QString &program, int count, int streams)
{
    QElapsedTimer timer;
    timer.start();
    int remaining = streams;
    QEventLoop loop;
    std::vector<QCoro::Task<void>> running;
    for (int s = 0; s < streams; ++s) {
        running.push_back([](platform::ProcessRunner &runner, QString program, int runs, int &remaining,
                             QEventLoop &loop) -> QCoro::Task<void> {
            for (int i = 0; i < runs; ++i) {
                platform::ProcessRequest request;
                request.program = program;
                request.arguments = QStringList{QStringLiteral("nothing")};
                platform::ProcessResult result = co_await runner.run(std::move(request));
                Q_UNUSED(result);
            }
            if (--remaining == 0)
                loop.quit();
        }(runner, program, count / streams, remaining, loop));
    }
    if (remaining > 0)
        loop.exec();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool trace = app.arguments().contains(QStringLiteral("--trace"));
    QTemporaryDir dir;
    const QString bin = dir.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    for (const char *name : {"HOME", "USERPROFILE", "APPDATA", "LOCALAPPDATA", "ProgramFiles", "ProgramFiles(x86)"})
        qputenv(name, dir.path().toUtf8());
    // Only the fakes are on PATH, so a lookup never finds a real program of this machine.
    qputenv("PATH", bin.toUtf8());
    // Every tool answers after 150 ms. It is there under its Windows name and its bare name,
    // which is what a lookup from PATH finds here.
    const QStringList tools{"git", "asdf", "fvm", "hvm", "docker", "claude", "codex", "cursor", "antigravity", "code"};
    for (const QString &tool : tools) {
        const QString fake = bin + QLatin1Char('/') + tool + QStringLiteral(".exe");
        writeScript(fake, "/bin/sleep 0.15\necho \"$0 1.0\"\n");
        QFile::link(fake, bin + QLatin1Char('/') + tool);
    }
    // Git for Windows where its installer puts it, with its bash, so that Git counts as
    // installed in both runs.
    QDir().mkpath(dir.filePath(QStringLiteral("Git/cmd")));
    QDir().mkpath(dir.filePath(QStringLiteral("Git/bin")));
    writeScript(dir.filePath(QStringLiteral("Git/cmd/git.exe")),
                "/bin/sleep 0.15\necho \"git version 2.47.1.windows.1\"\n");
    writeScript(dir.filePath(QStringLiteral("Git/bin/bash.exe")), "/bin/sleep 0.15\n");

    auto runner = std::make_shared<CountingRunner>(std::make_shared<platform::SystemProcessRunner>());
    platform::KeyValueStore store(dir.filePath(QStringLiteral("prefs.json")));
    tooling::DeveloperWorkspaceServiceOptions options;
    options.processRunner = runner;
    options.keyValueStore = &store;
    tooling::DeveloperWorkspaceService service(options);

    QTextStream out(stdout);
    const Figures inside = measure(service, *runner, trace);
    print(out, QStringLiteral("tool check, lookups answered inside the app (as here)"), inside);
    out.flush();

    // Now every lookup is a process of its own, finding the fakes only.
    const QString where = bin + QStringLiteral("/where");
    writeScript(where, "f=\"" + bin.toUtf8() + "/$1.exe\"; [ -f \"$f\" ] && { echo \"$f\"; exit 0; }; exit 1\n");
    const Figures windowsLike = measure(service, *runner, trace);
    print(out, QStringLiteral("tool check, every lookup a process (as on Windows)"), windowsLike);

    platform::SystemProcessRunner plain;
    constexpr int starts = 90;
    const double oneAtATime = timeStarts(plain, where, starts, 1);
    const double threeAtOnce = timeStarts(plain, where, starts, 3);
    const double factor = threeAtOnce / (oneAtATime / 3.0);
    out << "  this machine: " << starts << " starts of that lookup one at a time " << oneAtATime
        << " ms, three at once " << threeAtOnce << " ms: three at once take " << factor << "x the ideal third\n";
    return 0;
}
