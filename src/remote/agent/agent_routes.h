#pragma once

#include "platform/http/http_message.h"

#include <QList>
#include <QString>

#include <span>

namespace remote {

// What the router needs to know of one code-server instance, in the controller's order.
struct AgentRouteInstance
{
    QString projectSlug;
    bool running = false;
};

// The agent's route for one request: the rules are tried in order and the first that applies
// decides.
struct AgentRoute
{
    enum class Kind {
        languageRedirect,
        overview,
        projectRedirect,
        health,
        status,
        overviewProjects,
        startProject,
        stopProject,
        codeServer,
        notFound,
        badSlug, // a start or stop whose slug is no single safe path segment
    };
    Kind kind = Kind::notFound;
    QByteArray location; // the redirects' target
    QString slug; // start and stop: the decoded slug
    qsizetype instance = -1; // code-server: the index of the instance in the list given
    bool strip = false; // code-server: matched by its "/project/" path
    QString path; // code-server: the request's encoded path as text, made once for the proxy
};

AgentRoute routeAgentRequest(const platform::http::Request &request, std::span<const AgentRouteInstance> instances);

// The slug named by a referrer's "/project/<slug>" path, as written; empty when none.
QString projectSlugFromReferer(const QByteArray &referer);

// A slug decoded from a path that may name a project folder: one segment, no dot segment,
// no separator or control character.
bool isSafeSlug(const QString &slug);

} // namespace remote
