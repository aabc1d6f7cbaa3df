/*
 * Replays canned process results through a list of handlers. run() records the request, asks the
 * handlers from last to first, feeds the chosen output to the line callback when the request has
 * one, and returns the result. Both answer() overloads wrap on() with a comparison, and callsTo()
 * and callCount() read back what run() recorded.
 */
#include "support/scripted_process_runner.h"

QCoro::Task<platform::ProcessResult> ScriptedProcessRunner::run(platform::ProcessRequest request)
{
    // Recorded before a handler is asked, so requests that no rule answers count as calls too.
    m_calls.append(request);
    for (auto it = m_handlers.crbegin(); it != m_handlers.crend(); ++it) {
        if (auto result = (*it)(request)) {
            // Callers that stream lines see the scripted output as lines too.
            if (request.onLine && result->finished()) {
                const auto emitLines = [&](platform::ProcessChannel channel, const QByteArray &bytes) {
                    const auto decode = request.decoder ? request.decoder : platform::decodeUtf8;
                    QByteArray text = bytes;
                    text.replace("\r\n", "\n");
                    const QList<QByteArray> lines = text.split('\n');
                    for (qsizetype i = 0; i < lines.size(); ++i) {
                        // A final newline ends the last line rather than starting another:
                        // "a\nb\n" splits into a, b and an empty piece, which is dropped. Empty
                        // output is one empty piece and so gives no lines.
                        if (i == lines.size() - 1 && lines[i].isEmpty())
                            break;
                        request.onLine(channel, decode(lines[i]));
                    }
                };
                // All lines of standard output come before those of standard error, so a script
                // cannot express how the two interleave.
                emitLines(platform::ProcessChannel::standardOutput, result->standardOutput);
                emitLines(platform::ProcessChannel::standardError, result->standardError);
            }
            co_return *result;
        }
    }
    co_return failedToStart();
}

void ScriptedProcessRunner::on(Handler handler)
{
    m_handlers.append(std::move(handler));
}

void ScriptedProcessRunner::answer(const QString &program, platform::ProcessResult result)
{
    // Program and result are captured by value, because the rule outlives this call and may answer
    // many requests.
    on([program, result](const platform::ProcessRequest &request) -> std::optional<platform::ProcessResult> {
        if (request.program == program)
            return result;
        return std::nullopt;
    });
}

void ScriptedProcessRunner::answer(const QString &program, const QStringList &arguments, platform::ProcessResult result)
{
    on([program, arguments, result](const platform::ProcessRequest &request) -> std::optional<platform::ProcessResult> {
        // The lists must be equal element by element, so the order of the arguments counts.
        if (request.program == program && request.arguments == arguments)
            return result;
        return std::nullopt;
    });
}

QList<platform::ProcessRequest> ScriptedProcessRunner::callsTo(const QString &program) const
{
    QList<platform::ProcessRequest> matching;
    for (const auto &call : m_calls) {
        if (call.program == program)
            matching.append(call);
    }
    return matching;
}

int ScriptedProcessRunner::callCount(const QString &program) const
{
    return int(callsTo(program).size());
}

platform::ProcessResult ScriptedProcessRunner::exited(int exitCode, const QByteArray &standardOutput,
                                                      const QByteArray &standardError)
{
    platform::ProcessResult result;
    result.outcome = platform::ProcessOutcome::finished;
    result.exitCode = exitCode;
    result.standardOutput = standardOutput;
    result.standardError = standardError;
    return result;
}

platform::ProcessResult ScriptedProcessRunner::failedToStart()
{
    platform::ProcessResult result;
    result.outcome = platform::ProcessOutcome::failedToStart;
    // Fixed text, since no system call failed here that could supply one.
    result.errorText = QStringLiteral("No such file or directory");
    return result;
}

platform::ProcessResult ScriptedProcessRunner::timedOut()
{
    platform::ProcessResult result;
    result.outcome = platform::ProcessOutcome::timedOut;
    result.errorText = QStringLiteral("timed out");
    return result;
}
