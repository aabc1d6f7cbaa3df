// The tool settings dialog: the extension editors' metadata, what the opener offers, and the
// dialog's parts and actions.
#include "support/await_task.h"
#include "ui/dev_setup/tool_settings/extension_editor_status.h"
#include "ui/dev_setup/tool_settings/tool_settings_dialog.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/localization_runtime.h"
#include "ui/shell/dialog_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace ui;
using core::DeveloperToolStatus;

// Lets the list travel through a QVariant as a test data column. The macro specialises a Qt
// template and therefore stands outside the namespaces.
Q_DECLARE_METATYPE(QList<ui::ExtensionEditorStatus>)

namespace {

// Window for the dialogs and source of their texts in one. The table is fixed to English, so
// labels can be compared with literals whatever the language of the machine.
class Scope : public QWidget, public l10n::LocalizationScope
{
public:
    Scope()
        : m_table(lookupAppLocalizations(QLocale(QStringLiteral("en"))))
    {
        resize(1000, 800);
    }
    // The reference points into the table this object owns, so it holds only as long as the Scope
    // does.
    const AppLocalizations &localizations() const override { return *m_table; }
    std::unique_ptr<AppLocalizations> m_table;
};

// Leaving out `cliPath` means no path at all, which is not the same as an empty string. The
// parser's expected results depend on that difference.
ExtensionEditorStatus entry(const QString &editor, const QString &status, std::optional<QString> cliPath = std::nullopt)
{
    return ExtensionEditorStatus{editor, status, std::move(cliPath)};
}

// The version label and the hint are set even for a tool that is not installed, so a missing tool
// still has something to show. Only git gets a name that differs from its id.
DeveloperToolStatus tool(const QString &id, bool installed)
{
    DeveloperToolStatus status;
    status.executable = id;
    status.name = id == QLatin1String("git") ? QStringLiteral("Git") : id;
    status.installed = installed;
    status.versionLabel = QStringLiteral("2.45.1");
    status.installHint = QStringLiteral("Git und Git Bash für Versionsverwaltung und Installationen");
    return status;
}

// A QCoro task starts running at once and this one does not suspend, so the answer is ready when
// the dialog awaits it. That is why the tests can check the outcome right after the click, without
// turning the event loop.
QCoro::Task<bool> answer(bool value)
{
    co_return value;
}

} // namespace

class TestToolSettingsDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseExtensionEditors_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QList<ExtensionEditorStatus>>("entries");
        // A null string stands for a map without the key, while the next row has the key with only
        // blanks as its value. Both give no entries.
        QTest::newRow("absent") << QString() << QList<ExtensionEditorStatus>{};
        QTest::newRow("blank") << QStringLiteral("  ") << QList<ExtensionEditorStatus>{};
        // The parts between the semicolons are judged one by one: the first has editor, status and
        // path, the second has no path, the third has no editor and the last has no equals sign.
        // The two bad ones are dropped without spoiling the rest.
        QTest::newRow("four entries, two good")
            << QStringLiteral("code=installed|C:\\Code\\bin\\code.cmd;cursor=missing;=installed;antigravity")
            << QList<ExtensionEditorStatus>{entry(QStringLiteral("code"), QStringLiteral("installed"),
                                                  QStringLiteral("C:\\Code\\bin\\code.cmd")),
                                            entry(QStringLiteral("cursor"), QStringLiteral("missing"))};
        // Blanks around the editor and the status are removed. The path after the bar is blank
        // here and comes out as absent, not as an empty string.
        QTest::newRow("trimmed, empty parts skipped")
            << QStringLiteral(" ; code-server = unavailable ;; code = installed |  ;")
            << QList<ExtensionEditorStatus>{entry(QStringLiteral("code-server"), QStringLiteral("unavailable")),
                                            entry(QStringLiteral("code"), QStringLiteral("installed"))};
        // The first part has an equals sign but only blanks as status, the second has no editor. A
        // bar with nothing behind it is no error: cursor is kept without a path.
        QTest::newRow("blank status or editor skipped")
            << QStringLiteral("code=  ; =x; cursor=missing|")
            << QList<ExtensionEditorStatus>{entry(QStringLiteral("cursor"), QStringLiteral("missing"))};
        // The editor ends at the first equals sign and the status at the first bar. Later ones
        // belong to the path, which stays C:\a=b|c.
        QTest::newRow("only the first = and | split")
            << QStringLiteral("code=installed|C:\\a=b|c")
            << QList<ExtensionEditorStatus>{
                   entry(QStringLiteral("code"), QStringLiteral("installed"), QStringLiteral("C:\\a=b|c"))};
    }
    void parseExtensionEditors()
    {
        QFETCH(QString, value);
        QFETCH(QList<ExtensionEditorStatus>, entries);
        QMap<QString, QString> metadata;
        // An empty but non-null value would still be inserted, so isNull() and not isEmpty()
        // decides whether the key exists.
        if (!value.isNull())
            metadata.insert(QStringLiteral("extension_editors"), value);
        QCOMPARE(ExtensionEditorStatus::parseFromMetadata(metadata), entries);
    }

    void editorLabels()
    {
        Scope scope;
        const AppLocalizations &t = scope.localizations();
        QCOMPARE(extensionEditorLabel(t, QStringLiteral("code")), QStringLiteral("VS Code"));
        QCOMPARE(extensionEditorLabel(t, QStringLiteral("code-server")), QStringLiteral("Code-Server"));
        // An id without a label of its own is shown as it is.
        QCOMPARE(extensionEditorLabel(t, QStringLiteral("zed")), QStringLiteral("zed"));
        // The path is trimmed and goes on a second line. Without a path, as in the next check,
        // there is no line break either.
        QCOMPARE(extensionEditorStatusLabel(
                     t, entry(QStringLiteral("code"), QStringLiteral("installed"), QStringLiteral(" C:\\code.cmd "))),
                 QStringLiteral("Installed\nC:\\code.cmd"));
        QCOMPARE(extensionEditorStatusLabel(t, entry(QStringLiteral("code"), QStringLiteral("installed"))),
                 QStringLiteral("Installed"));
        QCOMPARE(extensionEditorStatusLabel(t, entry(QStringLiteral("cursor"), QStringLiteral("missing"))),
                 QStringLiteral("Not installed"));
        // The two statuses without an installation read differently: `missing` is not installed,
        // `unavailable` means the editor itself was not found.
        QCOMPARE(extensionEditorStatusLabel(t, entry(QStringLiteral("cursor"), QStringLiteral("unavailable"))),
                 QStringLiteral("Editor not found"));
    }

    void configureKind_data()
    {
        QTest::addColumn<QString>("id");
        // The category travels as an int and is cast back in the test.
        QTest::addColumn<int>("category");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<ToolSettingsConfigureKind>("kind");
        using C = core::DeveloperToolCategory;
        using K = ToolSettingsConfigureKind;
        QTest::newRow("git installed") << "git" << int(C::system) << true << K::git;
        QTest::newRow("git missing") << "git" << int(C::system) << false << K::none;
        // The token can be configured although `installed` is false, unlike git in the row above.
        QTest::newRow("gitlab token, any state") << "gitlab-token" << int(C::system) << false << K::gitlabToken;
        // asdf has the same category as git but leads to the versions, so the category alone does
        // not decide.
        QTest::newRow("asdf installed") << "asdf" << int(C::system) << true << K::versions;
        QTest::newRow("plug-in installed") << "asdf-plugin-java" << int(C::asdfPlugin) << true << K::versions;
        // The versions need the manager to be installed. The kind is none here even though the
        // category fits.
        QTest::newRow("version manager missing") << "fvm" << int(C::versionManager) << false << K::none;
        QTest::newRow("editor") << "code" << int(C::ide) << true << K::none;
    }
    void configureKind()
    {
        QFETCH(QString, id);
        QFETCH(int, category);
        QFETCH(bool, installed);
        QFETCH(ToolSettingsConfigureKind, kind);
        DeveloperToolStatus status = tool(id, installed);
        status.category = static_cast<core::DeveloperToolCategory>(category);
        QCOMPARE(toolSettingsConfigureKind(status), kind);
    }

    void uninstallOnlyForToolsThatAreThere()
    {
        // One status is changed step by step, so each check differs from the one before in a
        // single condition. The start is a tool that is not installed and has no other sign of
        // being there.
        DeveloperToolStatus status = tool(QStringLiteral("code"), false);
        QVERIFY(!toolSettingsCanUninstall(status, true));
        // A tool that needs attention can be removed even though `installed` is false.
        status.needsAttention = true;
        QVERIFY(toolSettingsCanUninstall(status, true));
        // The second argument tells whether uninstalling is supported, and false overrules the
        // state of the tool.
        QVERIFY(!toolSettingsCanUninstall(status, false));
        status.needsAttention = false;
        // Attention is switched off again first, so the pending extension update alone has to make
        // the tool removable.
        status.metadata.insert(QStringLiteral("extension_update"), QStringLiteral("true"));
        QVERIFY(toolSettingsCanUninstall(status, true));
    }

    // A missing tool without path: no path row, no actions heading; an info text that repeats
    // the hint is no note.
    void aMissingToolShowsOnlyItsInformation()
    {
        Scope scope;
        // The host is built on the scope's address, so the scope is declared first and outlives
        // it.
        DialogHost host(&scope);
        scope.show();
        DeveloperToolStatus status = tool(QStringLiteral("code"), false);
        // The extra blanks make the texts unequal as they stand, so the note is left out only if
        // the comparison ignores blanks at the ends.
        status.infoText = status.installHint + QStringLiteral("  ");
        ToolSettingsActions actions;
        // Uninstalling is supported here, so the row can only be absent because the tool is.
        actions.supportsUninstall = [](const QString &) { return true; };
        DialogHandle *handle = showToolSettingsDialog(host, status, actions);
        QWidget *card = handle->card();
        // The version row shows that the card has been filled, which gives the absence checks
        // below their meaning.
        QVERIFY(card->findChild<QWidget *>(QStringLiteral("local-tool-settings-version")));
        QVERIFY(!card->findChild<QWidget *>(QStringLiteral("local-tool-settings-install-path")));
        QVERIFY(!card->findChild<QWidget *>(QStringLiteral("local-tool-settings-info")));
        QVERIFY(!card->findChild<QWidget *>(QStringLiteral("local-tool-settings-uninstall")));
        QVERIFY(!card->findChild<QWidget *>(QStringLiteral("local-tool-settings-configure")));
        const AppLocalizations &t = scope.localizations();
        for (QLabel *label : card->findChildren<QLabel *>())
            QVERIFY(label->text() != t.local_section_actions());
    }

    void configureClosesAndRunsTheFlow()
    {
        Scope scope;
        DialogHost host(&scope);
        scope.show();
        int configured = 0;
        ToolSettingsActions actions;
        actions.configureGit = [&configured] { ++configured; };
        DialogHandle *handle = showToolSettingsDialog(host, tool(QStringLiteral("git"), true), actions);
        // The handle may be deleted once its dialog closes. The guard turns null then, and the
        // last check takes null as closed too.
        QPointer<DialogHandle> guard(handle);
        auto *row = handle->card()->findChild<QAbstractButton *>(QStringLiteral("local-tool-settings-configure"));
        QVERIFY(row);
        const AppLocalizations &t = scope.localizations();
        QStringList texts;
        // The row may hold labels without text, and these are skipped. The others must come in
        // this order: the action, then what it configures.
        for (QLabel *label : row->findChildren<QLabel *>()) {
            if (!label->text().isEmpty())
                texts << label->text();
        }
        QCOMPARE(texts, (QStringList{t.local_action_configure(), t.local_git_configure_title()}));
        QTest::mouseClick(row, Qt::LeftButton);
        QCOMPARE(configured, 1);
        QVERIFY(!guard || !guard->isOpen());
    }

    void uninstallClosesOnlyWhenConfirmed_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void uninstallClosesOnlyWhenConfirmed()
    {
        QFETCH(bool, confirmed);
        Scope scope;
        DialogHost host(&scope);
        scope.show();
        int removed = 0;
        ToolSettingsActions actions;
        actions.supportsUninstall = [](const QString &) { return true; };
        // The confirmation is answered in advance, so the whole flow runs within the click.
        actions.confirmUninstall = [confirmed](DeveloperToolStatus) { return answer(confirmed); };
        actions.uninstallTool = [&removed](const DeveloperToolStatus &) { ++removed; };
        DialogHandle *handle = showToolSettingsDialog(host, tool(QStringLiteral("code"), true), actions);
        auto *row = handle->card()->findChild<QAbstractButton *>(QStringLiteral("local-tool-settings-uninstall"));
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton);
        // The removal and the closing depend on the same answer: once confirmed the tool is
        // removed and the dialog closes, when cancelled nothing is removed and the dialog stays.
        QCOMPARE(removed, confirmed ? 1 : 0);
        QCOMPARE(handle->isOpen(), !confirmed);
    }

    void openPathFailureLeavesTheDialogOpenWithANotice()
    {
        Scope scope;
        DialogHost host(&scope);
        scope.show();
        QStringList revealed;
        QStringList notices;
        ToolSettingsActions actions;
        // Records the path it is asked to open and reports failure, which is what leads to the
        // notice.
        actions.revealPath = [&revealed](QString path) {
            revealed << path;
            return answer(false);
        };
        actions.showNotice = [&notices](const QString &text) { notices << text; };
        DeveloperToolStatus status = tool(QStringLiteral("git"), true);
        // The blanks around the path must appear neither in the row nor in the path that is passed
        // on for opening.
        status.executablePath = QStringLiteral("  C:\\gone\\git.exe ");
        DialogHandle *handle = showToolSettingsDialog(host, status, actions);
        auto *value = handle->card()->findChild<QLabel *>(QStringLiteral("local-tool-settings-install-path-value"));
        QVERIFY(value);
        QCOMPARE(value->text(), QStringLiteral("C:\\gone\\git.exe"));
        // A path is shown letter by letter, without any of it being read as markup.
        QCOMPARE(value->textFormat(), Qt::PlainText);
        auto *open = handle->card()->findChild<QPushButton *>(QStringLiteral("local-tool-settings-open-path"));
        QVERIFY(open);
        QTest::mouseClick(open, Qt::LeftButton);
        QCOMPARE(revealed, QStringList{QStringLiteral("C:\\gone\\git.exe")});
        QCOMPARE(notices, QStringList{scope.localizations().local_tool_open_path_failed()});
        QVERIFY(handle->isOpen());
    }

    void editorRowsFollowTheMetadata()
    {
        Scope scope;
        DialogHost host(&scope);
        scope.show();
        DeveloperToolStatus status = tool(QStringLiteral("application-corvane-extension"), true);
        // Two usable entries, then one without an editor and one without a status. The rows come
        // from the same parsing rules as above, so the last two get none.
        status.metadata.insert(QStringLiteral("extension_editors"),
                               QStringLiteral("code=installed|C:\\code.cmd;cursor=missing;=x;antigravity"));
        // No actions are given at all: the editor rows depend on the metadata alone.
        DialogHandle *handle = showToolSettingsDialog(host, status, {});
        QWidget *card = handle->card();
        QVERIFY(card->findChild<QWidget *>(QStringLiteral("local-tool-settings-editor-code")));
        QVERIFY(card->findChild<QWidget *>(QStringLiteral("local-tool-settings-editor-cursor")));
        QVERIFY(!card->findChild<QWidget *>(QStringLiteral("local-tool-settings-editor-antigravity")));
    }
};

QTEST_MAIN(TestToolSettingsDialog)
#include "tst_tool_settings_dialog.moc"
