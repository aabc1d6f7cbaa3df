#pragma once

#include "support/fake_http_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringList>

// One envelope as the error-tracking ingest received it, split into its three lines.
struct IngestedEnvelope
{
    QList<QByteArray> lines; // without the optional final empty line
    QJsonObject header;
    QJsonObject item;
    QJsonObject event;

    static IngestedEnvelope parse(const QByteArray &body)
    {
        IngestedEnvelope e;
        e.lines = body.split('\n');
        if (!e.lines.isEmpty() && e.lines.last().isEmpty())
            e.lines.removeLast();
        if (e.lines.size() > 0)
            e.header = QJsonDocument::fromJson(e.lines[0]).object();
        if (e.lines.size() > 1)
            e.item = QJsonDocument::fromJson(e.lines[1]).object();
        if (e.lines.size() > 2)
            e.event = QJsonDocument::fromJson(e.lines[2]).object();
        return e;
    }

    QJsonObject exception() const
    {
        return event.value(QStringLiteral("exception"))
            .toObject()
            .value(QStringLiteral("values"))
            .toArray()
            .at(0)
            .toObject();
    }
    bool hasHint() const { return event.value(QStringLiteral("extra")).toObject().contains(QStringLiteral("bv_hint")); }
    QString hint() const
    {
        return event.value(QStringLiteral("extra")).toObject().value(QStringLiteral("bv_hint")).toString();
    }
};

// A loopback stand-in for the ingest: accepts envelopes for project 42 and hands them back parsed.
class FakeIngest
{
public:
    static constexpr const char *key = "0123456789abcdef0123456789abcdef";

    FakeIngest() { server.setResponse("POST", envelopePath(), FakeHttpResponse::json(R"({"id":"accepted"})")); }

    static QString envelopePath() { return QStringLiteral("/api/42/envelope/"); }
    QString endpoint() const
    {
        return QStringLiteral("http://%1@127.0.0.1:%2/42").arg(QLatin1String(key)).arg(server.port());
    }

    QList<IngestedEnvelope> envelopes() const
    {
        QList<IngestedEnvelope> out;
        for (const FakeHttpRequest &r : server.requests("POST", envelopePath()))
            out.append(IngestedEnvelope::parse(r.body));
        return out;
    }
    // The hints of all envelopes received, in arrival order ("" for none).
    QStringList hints() const
    {
        QStringList out;
        for (const auto &e : envelopes())
            out << e.hint();
        return out;
    }

    FakeHttpServer server;
};
