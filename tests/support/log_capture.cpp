/*
 * Copies the logger's records into a vector through a sink that lives as long as the object, and
 * searches them as joined text.
 */
#include "support/log_capture.h"

LogCapture::LogCapture()
    : m_id(core::BvLogger::addSink([this](const core::LogRecord &r) { m_records.push_back(r); }))
{
}

LogCapture::~LogCapture()
{
    // The sink captured this, so it must not outlive the object.
    core::BvLogger::removeSink(m_id);
}

bool LogCapture::contains(const QString &needle) const
{
    return allText().contains(needle);
}

QString LogCapture::allText() const
{
    QString text;
    for (const core::LogRecord &r : m_records) {
        text += r.message;
        if (r.error)
            text += QStringLiteral(" | ") + *r.error;
        text += QLatin1Char('\n');
    }
    return text;
}
