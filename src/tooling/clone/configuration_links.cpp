/*
 * Mirrors the top-level entries of a project's source folder into the project folder, one link per
 * entry. A run checks the source, removes one obsolete link, collects and sorts the entries, and
 * then for each one frees the link's place and creates the link. A failed creation reaches the
 * loop as an exception, is logged and lets the other entries go on, while a place that cannot be
 * freed ends the run at once. The caller gets 0 or 1; the details go to the log callback.
 */
#include "tooling/clone/configuration_links.h"

#include "platform/app_error.h"
#include "tooling/clone/clone_texts.h"
#include "tooling/clone/configuration_link_os.h"
#include "tooling/clone/repository_layout.h"

#include <QFile>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace tooling::configuration_links {

namespace {

const QString kSourceFolderName = QStringLiteral("local-configuration");

fs::path toPath(const QString &text)
{
    // Goes through UTF-16, so umlauts in a name do not depend on the system's code page.
    return fs::path(text.toStdU16String());
}

QString fromPath(const fs::path &path)
{
    return QString::fromStdU16String(path.u16string());
}

struct LinkError
{
    QString message;
};

// Compares in blocks of 64 KB once the sizes agree. A file that cannot be opened counts as
// different, which makes the caller leave it alone.
bool sameContent(const fs::path &a, const fs::path &b)
{
    QFile first(fromPath(a));
    QFile second(fromPath(b));
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) || first.size() != second.size())
        return false;
    while (!first.atEnd()) {
        if (first.read(1 << 16) != second.read(1 << 16))
            return false;
    }
    return true;
}

// Frees the link's place. Links are never followed, so a link's target is never touched.
bool removeExistingConfigurationLink(const fs::path &link, const fs::path &source)
{
    // A link (a junction included) is removed as a link before anything looks inside it.
    if (os::isLink(link))
        return os::removeLink(link);
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(link, ec);
    // A missing path is the normal case. With another error it is unknown what stands there, so
    // the place counts as taken.
    if (ec && ec != std::errc::no_such_file_or_directory)
        return false;
    if (!fs::exists(status))
        return true;
    if (fs::is_directory(status)) {
        // Only an empty folder goes: a folder of the user's is not ours to delete.
        if (!fs::is_empty(link, ec) || ec)
            return false;
        return fs::remove(link, ec) && !ec;
    }
    // equivalent() recognises a hard link, because both names then lead to one file; the content
    // comparison recognises a copy. A copy edited since then differs and stays.
    if (fs::is_regular_file(status)) {
        // Ours only when it is the earlier linking's hard link or copy of this entry.
        const bool ours = fs::equivalent(link, source, ec) || sameContent(link, source);
        if (!ours)
            return false;
        return fs::remove(link, ec) && !ec;
    }
    return false;
}

void createConfigurationLink(const fs::path &source, const fs::path &link, bool isFolder)
{
    if (isFolder) {
        if (!os::createFolderLink(source, link))
            throw LinkError{clone_texts::directoryLinkFailed};
        return;
    }
    // Where hard links are not possible a copy takes over, which does not follow later changes of
    // the source.
    if (os::createHardLink(source, link))
        return;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(source, ec)))
        throw LinkError{clone_texts::sourceFileMissing};
    // Without an overwrite option the copy fails when the link's place is occupied again.
    fs::copy_file(source, link, fs::copy_options::none, ec);
    if (ec)
        throw LinkError{QString::fromLocal8Bit(ec.message().c_str())};
}

// Touches a link only; a real folder of this name stays. A failure is logged and has no effect on
// the run's result.
void removeObsoleteProjectConfigurationLinks(const LogCallback &log, const fs::path &projectFolder)
{
    const QString name = QStringLiteral("scripts");
    const fs::path link = projectFolder / toPath(name);
    if (!os::isLink(link))
        return;
    if (!os::removeLink(link)) {
        std::error_code ec;
        fs::remove(link, ec);
        if (ec) {
            log(clone_texts::obsoleteNotRemovedPrefix + name + clone_texts::obsoleteNotRemovedSuffix +
                QString::fromLocal8Bit(ec.message().c_str()));
            return;
        }
    }
    log(clone_texts::obsoleteRemoved + name);
}

} // namespace

int linkLocalConfigurationEntries(const LogCallback &log, const QString &projectFolder)
{
    const fs::path project = toPath(projectFolder);
    const fs::path source = project / toPath(kSourceFolderName);
    std::error_code ec;
    if (!fs::is_directory(source, ec)) {
        log(clone_texts::sourceMissing);
        return 0;
    }
    removeObsoleteProjectConfigurationLinks(log, project);

    struct Entry
    {
        QString name;
        bool isFolder;
    };
    std::vector<Entry> entries;
    for (const auto &item : fs::directory_iterator(source, ec)) {
        const QString name = repository_layout::basename(fromPath(item.path().filename()));
        // The source's own ".git" would make the project folder look like a repository, and
        // "scripts" would bring back the link removed above.
        if (name.isEmpty() || name == QLatin1String(".git") || name == QLatin1String("scripts"))
            continue;
        std::error_code statusError;
        const auto status = item.symlink_status(statusError);
        // A link inside the source folder counts as a file, so it is never followed.
        entries.push_back({name, fs::is_directory(status) && !os::isLink(item.path())});
    }
    // The iteration order of a directory is unspecified. Sorting without regard to case fixes the
    // order of the log and of the work.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.name.toLower() < b.name.toLower(); });
    if (entries.empty()) {
        log(clone_texts::noEntries);
        return 0;
    }

    int result = 0;
    for (const Entry &entry : entries) {
        const fs::path link = project / toPath(entry.name);
        const fs::path target = source / toPath(entry.name);
        try {
            if (!removeExistingConfigurationLink(link, target)) {
                log(clone_texts::abortPrefix + fromPath(link) + clone_texts::abortSuffix);
                // Earlier links stay and later entries are not tried: with a, b and c and a
                // foreign file at b, only a is linked.
                return 1;
            }
            createConfigurationLink(target, link, entry.isFolder);
            log(clone_texts::okPrefix + entry.name + QStringLiteral(" -> ") + kSourceFolderName + u'\\' + entry.name);
        } catch (const LinkError &error) {
            log(clone_texts::linkFailedPrefix + entry.name + QStringLiteral(": ") + error.message);
            result = 1;
        } catch (const std::exception &error) {
            log(clone_texts::linkFailedPrefix + entry.name + QStringLiteral(": ") + platform::errorText(error));
            result = 1;
        }
    }
    return result;
}

} // namespace tooling::configuration_links
