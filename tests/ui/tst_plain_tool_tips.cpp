// Tooltips that carry text from outside show it as it is: Qt guesses rich text from the text
// itself, and a name made of markup must not make the app read pictures from disk or from a
// network share when the pointer rests on it.
#include "ui/dev_setup/tab/dev_setup_project_chips.h"
#include "ui/kit/eliding_label.h"
#include "ui/kit/pill.h"
#include "ui/kit/plain_tool_tip.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/localization_runtime.h"
#include "ui/projects/project_overview_card.h"

#include <QApplication>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <functional>
#include <utility>

#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#include <unistd.h>
#endif

using namespace ui;

namespace {

class Scope : public QWidget, public l10n::LocalizationScope
{
public:
    Scope()
        : m_table(lookupAppLocalizations(QLocale(QStringLiteral("en"))))
    {
        resize(900, 600);
    }
    const AppLocalizations &localizations() const override { return *m_table; }
    std::shared_ptr<const AppLocalizations> m_table;
};

// Every resource that a rich text asks for and that is not on this disk (a share's picture, on
// Linux a path that does not exist). It answers nothing, so Qt goes on as it would without it.
class MissingResourceRequests
{
public:
    MissingResourceRequests()
    {
        QTextDocument::setDefaultResourceProvider([this](const QUrl &url) {
            m_urls << url.toString();
            return QVariant();
        });
    }
    ~MissingResourceRequests() { QTextDocument::setDefaultResourceProvider({}); }
    QSet<QString> take() { return std::exchange(m_urls, {}); }

private:
    QSet<QString> m_urls;
};

// The files of one folder that anything opened: Qt reads a picture that exists on this disk
// without asking anyone.
class FileOpens
{
public:
    explicit FileOpens(const QString &folder)
    {
#ifdef Q_OS_LINUX
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0 && inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN) < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
#else
        Q_UNUSED(folder);
#endif
    }
    ~FileOpens()
    {
#ifdef Q_OS_LINUX
        if (m_fd >= 0)
            ::close(m_fd);
#endif
    }
    bool watching() const
    {
        return m_fd >= 0;
    }
    // The names opened since the last call.
    QSet<QString> take()
    {
        QSet<QString> names;
#ifdef Q_OS_LINUX
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t count = ::read(m_fd, buffer, sizeof buffer);
            if (count <= 0)
                break;
            for (const char *at = buffer; at < buffer + count;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                if (event->len > 0)
                    names << QFile::decodeName(event->name);
                at += sizeof(inotify_event) + event->len;
            }
        }
#endif
        return names;
    }

private:
    int m_fd = -1;
};

QLabel *shownTip()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("qtooltip_label") && widget->isVisible())
            return qobject_cast<QLabel *>(widget);
    }
    return nullptr;
}

// The tip's text as its label shows it, by the rule QLabel follows for a tooltip.
QString readByQt(const QLabel *label)
{
    const bool rich = label->textFormat() == Qt::RichText ||
        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (!rich)
        return label->text();
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

// Rests the pointer on the widget as the platform would, and returns the tip that came up,
// drawn once, so that everything it shows has been loaded.
QLabel *hover(QWidget *widget)
{
    const QPoint local = widget->rect().center();
    QHelpEvent event(QEvent::ToolTip, local, widget->mapToGlobal(local));
    QApplication::sendEvent(widget, &event);
    QLabel *tip = shownTip();
    if (tip)
        tip->grab();
    return tip;
}

QString markerPicture(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("marker.png"));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.save(path);
    return path;
}

// On Windows a path that starts with two separators reaches the server it names.
const QString kSharePicture = QStringLiteral("//127.0.0.2/share2/tip2.png");

// A name that reads as markup: a picture from this disk, one from a network share, a heading.
QString hostileName(const QString &marker)
{
    return QStringLiteral("<img src=\"%1\"><img src=\"%2\"><h1>Shop</h1>")
        .arg(QUrl::fromLocalFile(marker).toString(), kSharePicture);
}

const QString kLongTail = QString(QStringLiteral(" and many more words")).repeated(12);

// Builds the widget that shows the outside text, and says what its tooltip must read.
using Place = std::function<QWidget *(QWidget *parent, const QString &outside, QString *expected)>;

} // namespace

Q_DECLARE_METATYPE(Place)

class TestPlainToolTips : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A tip fades out on a timer and would still be drawn while the next case runs.
    void cleanup()
    {
        if (QLabel *tip = shownTip())
            tip->hide();
    }

    void plainToolTipReadsAsTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("untouched");
        QTest::newRow("plain name") << "Shop API" << true;
        QTest::newRow("ampersand alone") << "Tom & Jerry" << true;
        QTest::newRow("markup") << "<b>Shop</b>" << false;
        QTest::newRow("picture") << "<img src=\"//127.0.0.1/share/tip.png\">" << false;
        QTest::newRow("entity and quotes") << "<i>a &amp; \"b\"</i>" << false;
        QTest::newRow("spaces and breaks") << "<b>two  spaces\nnext line</b>" << false;
    }
    void plainToolTipReadsAsTheText()
    {
        QFETCH(QString, text);
        QFETCH(bool, untouched);
        const QString tip = plainToolTip(text);
        // A text that Qt shows plainly anyway stays as it is, so plain names keep their form.
        QCOMPARE(tip == text, untouched);
        QLabel label(tip);
        QCOMPARE(readByQt(&label), text);
    }

    void outsideTextInTooltipsIsShownAsText_data()
    {
        QTest::addColumn<Place>("place");
        QTest::newRow("project card") << Place([](QWidget *parent, const QString &outside, QString *expected) {
            core::WorkspaceProject project;
            project.id = QStringLiteral("id-shop");
            project.name = outside;
            project.slug = QStringLiteral("shop");
            project.health = core::WorkspaceHealth::ready;
            auto *card = new ProjectOverviewCard({}, true, parent);
            card->setInputs({project, std::nullopt,
                             core::ProjectLaunchToolOption{QStringLiteral("Cursor"), QStringLiteral("cursor"),
                                                           QStringLiteral("assets/tech-icons/cursor.png")}});
            card->resize(400, card->heightForWidth(400));
            *expected = outside;
            return card;
        });
        QTest::newRow("eliding label") << Place([](QWidget *parent, const QString &outside, QString *expected) {
            *expected = outside + kLongTail;
            auto *label = new ElidingLabel(*expected, 1, parent);
            label->resize(200, label->heightForWidth(200));
            return label;
        });
        QTest::newRow("pill") << Place([](QWidget *parent, const QString &outside, QString *expected) {
            *expected = outside + kLongTail;
            auto *pill = new Pill(*expected, PillColors::solid(Qt::blue), parent);
            pill->setMaxTextWidth(120);
            return pill;
        });
        QTest::newRow("project filter chip") << Place([](QWidget *parent, const QString &outside, QString *expected) {
            core::WorkspaceProject project;
            project.id = QStringLiteral("id-shop");
            project.name = outside;
            project.slug = QStringLiteral("shop");
            *expected = outside;
            auto *chip = new DevSetupProjectChip(outside, project, QString(), parent);
            chip->resize(chip->sizeHint());
            return chip;
        });
    }
    void outsideTextInTooltipsIsShownAsText()
    {
        QFETCH(Place, place);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString marker = markerPicture(dir);
        const QString outside = hostileName(marker);
        FileOpens opens(dir.path());
        if (!opens.watching())
            QSKIP("no way to watch the opening of files here");
        opens.take();
        MissingResourceRequests missing;

        {
            Scope scope;
            QString expected;
            QWidget *widget = place(&scope, outside, &expected);
            scope.show();
            QVERIFY(QTest::qWaitForWindowExposed(&scope));
            QLabel *tip = hover(widget);
            QVERIFY2(tip, "no tooltip came up");
            QCOMPARE(readByQt(tip), expected);
            QCOMPARE(opens.take(), QSet<QString>());
            QCOMPARE(missing.take(), QSet<QString>());
        }

        // The watch sees what it must: the same text as a tooltip of its own reads the picture
        // on disk and asks for the share's.
        QToolTip::showText(QPoint(10, 10), outside);
        QLabel *raw = shownTip();
        QVERIFY(raw);
        raw->grab();
        QCOMPARE(opens.take(), QSet<QString>{QStringLiteral("marker.png")});
        QCOMPARE(missing.take(), QSet<QString>{kSharePicture});
    }
};

QTEST_MAIN(TestPlainToolTips)
#include "tst_plain_tool_tips.moc"
