#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace core::crash {

// Where error reports go, read from an endpoint of the form scheme://KEY@host[:port][/prefix]/PROJECT.
// The key authenticates the client to the ingest; it travels in a header only, never in a URL.
class Endpoint
{
public:
    // None for anything that is not an http(s) endpoint with a key, a host and a numeric project.
    static std::optional<Endpoint> parse(const QString &text);

    const QString &publicKey() const { return m_key; }
    const QString &projectId() const { return m_project; }
    // https://host[:port][/prefix]/api/PROJECT/envelope/
    const QUrl &envelopeUrl() const { return m_envelopeUrl; }
    // The value of X-Sentry-Auth.
    QByteArray authHeader() const;

    static constexpr const char *clientName = "corvane-crash/1.0";

private:
    QString m_key;
    QString m_project;
    QUrl m_envelopeUrl;
};

} // namespace core::crash
