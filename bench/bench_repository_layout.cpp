// Relative-path resolution of a project's repositories, the per-repository work of every
// clone run and of every line the clone log matches against.
#include "tooling/clone/repository_layout.h"

#include <QElapsedTimer>
#include <QTextStream>

#include <vector>

// Builds a fixed set of 1000 repositories before the clock starts, resolves the relative path of
// each 200 times, and prints the mean time per call.
int main()
{
    std::vector<core::ProjectCloneRepository> repositories;
    for (int i = 0; i < 1000; ++i) {
        core::ProjectCloneRepository repository;
        repository.name = QStringLiteral("repo-%1/part").arg(i);
        // Odd entries are packages and multiples of three carry a tech stack, so i modulo 6 gives
        // every mix: 0 stack only, 1 package only, 2 neither, 3 both.
        if (i % 2) {
            repository.componentType = QStringLiteral("package");
            repository.gitlabPath = QStringLiteral("internal-share/packages/go/repo-%1").arg(i);
        }
        if (i % 3 == 0)
            repository.techStack = QStringLiteral("terraform-module");
        repositories.push_back(repository);
    }

    constexpr int rounds = 200;
    QElapsedTimer timer;
    timer.start();
    // Printed at the end, so the calls' results are used and the loop cannot be dropped as dead
    // code.
    qsizetype total = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const auto &repository : repositories)
            total += tooling::repository_layout::localRepositoryRelativePath(repository).size();
    }
    const qint64 ns = timer.nsecsElapsed();
    QTextStream(stdout) << "relative paths: " << rounds * repositories.size() << " in " << ns / 1e6 << " ms, "
                        << double(ns) / (rounds * repositories.size()) << " ns each (checksum " << total << ")\n";
    return 0;
}
