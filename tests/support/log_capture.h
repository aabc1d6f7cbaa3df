#pragma once

#include "core/logger.h"

#include <QString>

#include <vector>

// Collects the app's log records for its lifetime, so that a test can check what was logged
// (and, as important, that secrets were not).
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    const std::vector<core::LogRecord> &records() const { return m_records; }
    bool contains(const QString &needle) const;
    // Every record's message, with " | " and its error text when it carries one, a line each.
    QString allText() const;
    void clear() { m_records.clear(); }

private:
    int m_id;
    std::vector<core::LogRecord> m_records;
};
