// A tool installed from its card and removed again, in the composed program against the
// stand-in, with a fake installer on the PATH that puts the tool where its installer puts it.
#include "roads/road_kit.h"

#include <QDir>
#include <QFile>

namespace {

const QString kTool = QStringLiteral("local-dev-setup-tool-cursor");

void writeScript(const QString &name, const QString &body)
{
    QFile script(QDir(roads::roadFakes().binDir()).filePath(name));
    QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write(body.toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString releaseFile()
{
    return roads::profile().folder + QStringLiteral("/release-installer");
}

} // namespace

class RoadInstallTool : public QObject
{
    Q_OBJECT

public:
    // Before the start: the program looks its tools up from its first tool check on.
    Q_INVOKABLE void prepareProfile()
    {
        // The program's PATH holds only its fakes: the installer's own helpers are named in full.
        // WinGet leaves its command-line tools in its links folder; the installer here does the
        // same once the road lets it go on, whether it is started directly or elevated through
        // PowerShell, and its removal takes the tool away again.
        const QString links = roads::profile().folder + QStringLiteral("/localappdata/Microsoft/WinGet/Links");
        const QString installer =
            QStringLiteral("#!/bin/sh\n"
                           "printf '%s\\n' \"$0 $*\" >> '%3'\n"
                           "case \"$*\" in\n"
                           "  *uninstall*Anysphere.Cursor*)\n"
                           "    /bin/rm -f '%2/cursor'\n"
                           "    echo 'Successfully uninstalled' ;;\n"
                           "  *install*Anysphere.Cursor*)\n"
                           "    echo 'Found Cursor [Anysphere.Cursor]'\n"
                           "    while [ ! -e '%1' ]; do /bin/sleep 0.1; done\n"
                           "    /bin/mkdir -p '%2'\n"
                           "    printf '#!/bin/sh\\necho 0.45.1\\n' > '%2/cursor'\n"
                           "    /bin/chmod +x '%2/cursor'\n"
                           "    echo 'Successfully installed' ;;\n"
                           "  *) exit 1 ;;\n"
                           "esac\n")
                .arg(releaseFile(), links, roads::profile().folder + QStringLiteral("/installer-calls"));
        writeScript(QStringLiteral("winget"), installer);
        writeScript(QStringLiteral("powershell"), installer);
        roads::lookUpProgramsFirstIn({roads::roadFakes().binDir(), links});
    }

private Q_SLOTS:
    void installFromTheCardThenRemove()
    {
        ROAD_VERIFY(roads::waitFor(QStringLiteral("main-scaffold-shell"), 240000));
        ROAD_CLICK(QStringLiteral("local-tab-dev-setup"));
        ROAD_CLICK(kTool + QStringLiteral("-install"));

        // Queued and running: the card shows the task, the queue lists it, its dialog its log.
        ROAD_WAIT(kTool + QStringLiteral("-queue-status"));
        ROAD_CLICK(QStringLiteral("nav-tool-download"));
        ROAD_CLICK(QStringLiteral("installQueueRow-cursor"));
        QWidget *detail = roads::waitFor(QStringLiteral("installTaskDetailContent"));
        ROAD_VERIFY(detail);
        ROAD_WAIT(QStringLiteral("installTaskDetailProgress"));
        QTRY_VERIFY_WITH_TIMEOUT(roads::visibleText(detail).contains(u"Installing"), 60000);

        QFile release(releaseFile());
        QVERIFY(release.open(QIODevice::WriteOnly));
        release.close();
        // The card ends installed.
        ROAD_VERIFY(roads::waitFor(kTool + QStringLiteral("-status-installed"), 180000));
        ROAD_CLICK(QStringLiteral("installTaskDetailClose"));

        // Removed through the tool's settings, after the confirmation.
        ROAD_CLICK(kTool + QStringLiteral("-settings"));
        ROAD_CLICK(QStringLiteral("local-tool-settings-uninstall"));
        ROAD_CLICK(QStringLiteral("local-tool-uninstall-confirm-dialog-confirm"));
        ROAD_WAIT(kTool + QStringLiteral("-install"));
        ROAD_VERIFY(!roads::visible(kTool + QStringLiteral("-status-installed")));
    }
};

CORVANE_ROAD_MAIN(RoadInstallTool, roads::Mode::workspace)
#include "tst_road_install_tool.moc"
