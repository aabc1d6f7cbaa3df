#include "platform/app_error.h"

#include <QtTest>

#include <exception>
#include <stdexcept>

Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

// An app failure whose what() says something else than its message: the message is what a
// screen shows, so it must win over the bytes of what().
class RenamedFailure : public platform::AppError
{
public:
    RenamedFailure()
        : AppError(QStringLiteral("Die Datei »Übersicht« fehlt."))
    {
    }
    const char *what() const noexcept override { return "internal name"; }
};

} // namespace

class TestAppError : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void errorText_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("expected");
        QTest::newRow("app error") << std::make_exception_ptr(platform::AppError(QStringLiteral("Größe: 3 µm")))
                                   << QStringLiteral("Größe: 3 µm");
        QTest::newRow("message over what()")
            << std::make_exception_ptr(RenamedFailure()) << QStringLiteral("Die Datei »Übersicht« fehlt.");
        QTest::newRow("process error") << std::make_exception_ptr(platform::ProcessError(QStringLiteral("git"), {},
                                                                                         QStringLiteral("kein Git"), 2))
                                       << QStringLiteral("kein Git");
        // Bytes of another library's failure are UTF-8, never Latin-1.
        QTest::newRow("library failure") << std::make_exception_ptr(std::runtime_error("Pfad C:\\Benutzer\\Jörg"))
                                         << QStringLiteral("Pfad C:\\Benutzer\\Jörg");
    }
    void errorText()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, expected);
        QCOMPARE(platform::errorText(error), expected);
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &caught) {
            QCOMPARE(platform::errorText(caught), expected);
        }
    }

    void whatIsNoExceptionIsUnknown()
    {
        QCOMPARE(platform::errorText(std::make_exception_ptr(42)), QStringLiteral("unknown error"));
        QCOMPARE(platform::errorText(std::exception_ptr()), QStringLiteral("unknown error"));
    }
};

QTEST_APPLESS_MAIN(TestAppError)
#include "tst_app_error.moc"
