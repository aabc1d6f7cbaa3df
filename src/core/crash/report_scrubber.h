#pragma once

#include "core/crash/error_report.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <functional>
#include <optional>

namespace core::crash {

// A folder of this computer whose path names the user, and what stands for it in a report.
struct PrivateFolder
{
    QString path;
    QString placeholder;
};

// Takes out of a report's texts what must not leave the computer: the secrets of URLs (query,
// fragment, user part), the user's own folders, and whatever is shaped like a token.
//
// Tokens are told by their shape, since they are not announced: a JWT wherever it stands
// (also inside a URL path), the value after a word such as "token" or "password", a GitLab
// token by its prefix, and a long random-looking run of letters and digits. Digests, UUIDs,
// numbers and identifiers made of words stay: a checksum mismatch must still show its
// checksums, a message its ids.
class ReportScrubber
{
public:
    static inline const QString masked = QStringLiteral("[Filtered]");

    ReportScrubber() = default;
    // Folders that are not absolute, or are a drive or file-system root, are left out.
    explicit ReportScrubber(const QList<PrivateFolder> &folders);
    // The folders that HOME, USERPROFILE, APPDATA, LOCALAPPDATA, TEMP, TMP and TMPDIR name.
    static ReportScrubber fromEnvironment(const std::function<std::optional<QString>(const QString &)> &environment);

    QString scrub(const QString &text) const;
    // The value and every frame.
    ErrorReport scrub(ErrorReport report) const;

private:
    QList<std::pair<QRegularExpression, QString>> m_folders; // the longest first
};

// `text` with every match of `pattern` replaced by what `replacement` makes of it.
QString replaceEach(const QString &text, const QRegularExpression &pattern,
                    const std::function<QString(const QRegularExpressionMatch &)> &replacement);

// `text` with the token-shaped parts masked.
QString withoutTokens(const QString &text);

} // namespace core::crash
