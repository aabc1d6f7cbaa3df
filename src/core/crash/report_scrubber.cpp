#include "core/crash/report_scrubber.h"

#include "platform/lone_surrogates.h"

#include <QStringList>
#include <algorithm>

namespace core::crash {

namespace {

// A folder as a pattern that matches it with either separator, in any letter case and with or
// without its drive, but not a longer name that begins with it ("/home/al" in "/home/alice").
std::optional<QRegularExpression> folderPattern(const QString &path)
{
    QString normal = path.trimmed();
    normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool drive = normal.size() >= 2 && normal.at(0).isLetter() && normal.at(1) == QLatin1Char(':');
    if (drive)
        normal.remove(0, 2);
    if (!normal.startsWith(QLatin1Char('/')))
        return std::nullopt; // relative ("." when unset): it would match all over the text
    QStringList parts = normal.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt; // a root
    for (QString &part : parts)
        part = QRegularExpression::escape(part);
    const QString separator = QStringLiteral(R"([\\/]+)");
    return QRegularExpression(QStringLiteral(R"((?:[A-Za-z]:)?)") + separator + parts.join(separator) +
                                  QStringLiteral(R"((?=$|[\\/\s"'<>:;,)\]}|]|\.(?:$|\s)))"),
                              QRegularExpression::CaseInsensitiveOption);
}

bool isVowel(QChar c)
{
    return QStringLiteral("aeiouyAEIOUY").contains(c);
}

// A piece of a word: it has a vowel and no four other letters in a row.
bool isPronounceable(QStringView word)
{
    if (!std::any_of(word.begin(), word.end(), isVowel))
        return false;
    int others = 0;
    for (const QChar c : word) {
        others = isVowel(c) ? 0 : others + 1;
        if (others >= 4)
            return false;
    }
    return true;
}

// Most of it reads as words and numbers ("AppUpdateService", "project-2024-frontend"), as
// opposed to the even mix of a random string.
bool readsAsWords(const QString &part)
{
    static const QRegularExpression words(QStringLiteral("[A-Z]?[a-z]{2,}|[A-Z]{2,}(?![a-z])|[0-9]{4,}"));
    qsizetype letters = 0;
    for (const QChar c : part)
        letters += c.isLetterOrNumber() ? 1 : 0;
    if (letters == 0)
        return false;
    qsizetype covered = 0;
    auto it = words.globalMatch(part);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QStringView word = m.capturedView();
        if (word.front().isDigit() || isPronounceable(word))
            covered += word.size();
    }
    return covered * 10 >= letters * 7;
}

bool isOpaque(const QString &part)
{
    static const QRegularExpression hexOnly(QStringLiteral("^[0-9A-Fa-f-]+$"));
    if (part.size() < 32)
        return false;
    const bool digit = std::any_of(part.begin(), part.end(), [](QChar c) { return c.isDigit(); });
    const bool letter = std::any_of(part.begin(), part.end(), [](QChar c) { return c.isLetter(); });
    // Digests and UUIDs are hexadecimal; they are what a report needs to name.
    return digit && letter && !hexOnly.match(part).hasMatch() && !readsAsWords(part);
}

// One run of token characters: parts between "/" that look random go, together with the
// random-looking parts next to them (standard base64 has "/" in it).
QString maskRun(const QString &run)
{
    QStringList parts = run.split(QLatin1Char('/'));
    QList<bool> opaque;
    for (const QString &part : parts)
        opaque.append(isOpaque(part));
    if (!opaque.contains(true))
        return run;
    QStringList out;
    for (qsizetype i = 0; i < parts.size();) {
        if (!opaque.at(i)) {
            out.append(parts.at(i));
            ++i;
            continue;
        }
        qsizetype begin = i;
        qsizetype end = i + 1;
        while (begin > 0 && !opaque.at(begin - 1) && !parts.at(begin - 1).isEmpty() &&
               !readsAsWords(parts.at(begin - 1)) && !out.isEmpty()) {
            --begin;
            out.removeLast();
        }
        while (end < parts.size() && (opaque.at(end) || (!parts.at(end).isEmpty() && !readsAsWords(parts.at(end)))))
            ++end;
        out.append(ReportScrubber::masked);
        i = end;
    }
    return out.join(QLatin1Char('/'));
}

} // namespace

QString replaceEach(const QString &text, const QRegularExpression &pattern,
                    const std::function<QString(const QRegularExpressionMatch &)> &replacement)
{
    QString out;
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += replacement(m);
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

QString withoutTokens(const QString &text)
{
    static const QRegularExpression jwt(
        QStringLiteral(R"(eyJ[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,}(?:\.[A-Za-z0-9_-]*)?)"));
    static const QRegularExpression gitLab(QStringLiteral(R"(\bgl[a-z]{2,5}-[A-Za-z0-9_-]{20,})"));
    // The value that follows a word that announces a secret ("token: …", "password=…",
    // "bootstrapToken":"…"); a separator must stand between them ("Tokenantwort" is a word).
    static const QRegularExpression announced(
        QStringLiteral(
            R"((token|secret|password|passwort|passwd|bearer|api[-_]?key)(["']?\s*[:=]?\s*["']?)([A-Za-z0-9_\-+/=~.]{8,}))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression run(QStringLiteral(R"([A-Za-z0-9_\-+=~/]+)"));

    const auto mask = [](const QRegularExpressionMatch &) { return ReportScrubber::masked; };
    // A report goes out as UTF-8, which holds no unpaired surrogate anyway.
    QString out = replaceEach(platform::withLoneSurrogatesReplaced(text), jwt, mask);
    out = replaceEach(out, gitLab, mask);
    out = replaceEach(out, announced, [](const QRegularExpressionMatch &m) {
        const QString value = m.captured(3);
        const bool secretLike =
            value.size() >= 16 || std::any_of(value.begin(), value.end(), [](QChar c) { return c.isDigit(); });
        if (m.captured(2).isEmpty() || !secretLike)
            return m.captured(0);
        return m.captured(1) + m.captured(2) + ReportScrubber::masked;
    });
    return replaceEach(out, run, [](const QRegularExpressionMatch &m) { return maskRun(m.captured(0)); });
}

ReportScrubber::ReportScrubber(const QList<PrivateFolder> &folders)
{
    QList<PrivateFolder> sorted = folders;
    // A folder inside another (temp inside the profile) is replaced first.
    std::stable_sort(sorted.begin(), sorted.end(), [](const PrivateFolder &a, const PrivateFolder &b) {
        return a.path.trimmed().size() > b.path.trimmed().size();
    });
    for (const PrivateFolder &folder : sorted) {
        if (std::optional<QRegularExpression> pattern = folderPattern(folder.path))
            m_folders.append({std::move(*pattern), folder.placeholder});
    }
}

ReportScrubber
ReportScrubber::fromEnvironment(const std::function<std::optional<QString>(const QString &)> &environment)
{
    struct Variable
    {
        const char *name;
        const char *placeholder;
    };
    static const Variable variables[] = {
        {"HOME", "%HOME%"},       {"USERPROFILE", "%USERPROFILE%"},
        {"APPDATA", "%APPDATA%"}, {"LOCALAPPDATA", "%LOCALAPPDATA%"},
        {"TEMP", "%TEMP%"},       {"TMP", "%TEMP%"},
        {"TMPDIR", "%TEMP%"},
    };
    QList<PrivateFolder> folders;
    for (const Variable &v : variables) {
        const std::optional<QString> value = environment(QString::fromLatin1(v.name));
        if (value && !value->trimmed().isEmpty())
            folders.append({*value, QString::fromLatin1(v.placeholder)});
    }
    return ReportScrubber(folders);
}

QString ReportScrubber::scrub(const QString &text) const
{
    // What withoutUrlSecrets gives back holds no unpaired surrogate, so the folders' patterns
    // can read it too.
    QString out = withoutUrlSecrets(text);
    for (const auto &[pattern, placeholder] : m_folders)
        out.replace(pattern, placeholder);
    return withoutTokens(out);
}

ErrorReport ReportScrubber::scrub(ErrorReport report) const
{
    report.value = scrub(report.value);
    for (StackFrame &frame : report.frames) {
        frame.function = scrub(frame.function);
        frame.module = scrub(frame.module);
    }
    return report;
}

} // namespace core::crash
