// The user's ".gitconfig" is the developer's own file; the app only keeps its four-line block in
// it. The first line of an input is the workspace folder, the rest the file's text. Writing the
// block is a fixed point (the next start writes nothing), and what the app takes out of the
// file is whitespace at the seams and at most one earlier block of its own four lines, never a
// line of the developer's.
#include "fuzz_check.h"
#include "tooling/git/git_config_files.h"
#include "tooling/git/git_names.h"
#include "tooling/git/git_texts.h"

#include <cstdint>
#include <cstdlib>

using namespace tooling;

namespace {

const QString kConfigPath = QStringLiteral("/home/dev/.config/application-corvane/workspace-git.config");

bool isBlank(QStringView text)
{
    for (const QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

QStringView withoutLeadingBlanks(QStringView text)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    return text.mid(start);
}

// `removed` is an old block of the app's: its begin marker line, two lines, and its end marker.
bool isFourLineBlock(QStringView removed)
{
    const QList<QStringView> lines = removed.split(QLatin1Char('\n'));
    return lines.size() == 4 && lines.at(0).trimmed() == git_names::scopeBeginMarker &&
        lines.at(3).trimmed() == git_names::scopeEndMarker;
}

QString shown(const QString &content, const QString &written)
{
    return QStringLiteral("content:\n[%1]\nwritten:\n[%2]").arg(content, written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(fuzzInput(data, size));
    const qsizetype feed = input.indexOf(QLatin1Char('\n'));
    QString root = feed < 0 ? input : input.left(feed);
    const QString content = feed < 0 ? QString() : input.mid(feed + 1);
    if (!root.startsWith(QLatin1Char('/')))
        root.prepend(QStringLiteral("/ws/"));

    QString block;
    try {
        block = git_files::buildGitScopeBlock(root, kConfigPath);
    } catch (const platform::AppError &) {
        return 0; // a folder with a line break is refused before any file is touched
    }

    const QString written = git_files::replaceGitScopeBlock(content, block);
    FUZZ_CHECK(git_files::replaceGitScopeBlock(written, block) == written, shown(content, written));

    const std::optional<git_files::ScopeBlockSpan> span = git_files::findGitScopeBlock(written);
    FUZZ_CHECK(span.has_value() && QStringView(written).mid(span->begin, span->end - span->begin) == block,
               shown(content, written));

    // The developer's text before and after the block, as written: the seams are the app's.
    const QStringView before = QStringView(written).left(span->begin);
    QStringView after = QStringView(written).mid(span->end);
    FUZZ_CHECK(before.isEmpty() || before.endsWith(QStringLiteral("\n\n")), shown(content, written));
    FUZZ_CHECK(after == QStringLiteral("\n") || after.startsWith(QStringLiteral("\n\n")), shown(content, written));
    const QStringView ownBefore = before.isEmpty() ? before : before.chopped(2);
    after = after == QStringLiteral("\n") ? QStringView() : after.mid(2);

    if (!git_files::findGitScopeBlock(content)) {
        // Appended: the file's text stays as it was, without the blanks at its ends.
        FUZZ_CHECK(ownBefore == content.trimmed() && after.isEmpty(), shown(content, written));
        return 0;
    }
    // Replaced: the text before it unchanged; between it and the text after it only blanks and
    // one block of four lines went.
    FUZZ_CHECK(QStringView(content).startsWith(ownBefore), shown(content, written));
    const QStringView rest = QStringView(content).mid(ownBefore.size());
    const QStringView ownAfter = after.endsWith(QLatin1Char('\n')) && !rest.endsWith(after) ? after.chopped(1) : after;
    FUZZ_CHECK(rest.endsWith(ownAfter), shown(content, written));
    const QStringView between = rest.chopped(ownAfter.size());
    const QStringView old = withoutLeadingBlanks(between);
    qsizetype oldEnd = old.size();
    while (oldEnd > 0 && old.at(oldEnd - 1).isSpace())
        --oldEnd;
    FUZZ_CHECK(isBlank(between.left(between.size() - old.size())) && isFourLineBlock(old.left(oldEnd)),
               shown(content, written));
    return 0;
}
