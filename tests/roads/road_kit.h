#pragma once

// The program as its start-up sequence composes it, against the service's stand-in, driven the
// way a user drives it. A road runs in a throw-away profile that the stand-in (a child process,
// started as scripts/run.sh starts it) lays out, inside a D-Bus session and keyring of its own,
// with the environment that scripts/run.sh gives the program; the app library's entry point then
// starts the app in this process, and the road clicks the real window's controls, found by their
// identifiers, and waits for what the window shows.
//
//     class RoadSignIn : public QObject { Q_OBJECT private Q_SLOTS: void road(); };
//     CORVANE_ROAD_MAIN(RoadSignIn, roads::Mode::local)

#include "support/fake_executables.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <QtTest>

#include <cstdio>

namespace roads {

// How the program meets the stand-in. `workspace`: a cloud workspace that signs itself in, its
// backend the stand-in. `local`: the developer's own computer, signed out; the program then talks
// to the backend it was built with, so this needs a build whose backend address is the
// stand-in's.
enum class Mode { workspace, local };

// Runs `road` as the road of this process: the first call (the test program as CTest starts it)
// prepares the profile and the stand-in and starts itself again inside the keyring session; the
// second starts the app and runs the road's Qt Test functions. Returns the exit code. A road
// that needs the profile in a state of its own before the app starts (a project cloned on an
// earlier day) declares `Q_INVOKABLE void prepareProfile();`, which runs just before.
int runRoad(int argc, char **argv, Mode mode, QObject &road);

// The stand-in's values and the profile, for the road that runs.
struct Profile
{
    QString folder;
    QString appData;
    QString appFolder;
    QString runtimeFolder;
    QString standInUrl;
    QString standInPath;
    quint16 agentPort = 0;
    // The stand-in's GitLab ("https://127.0.0.1:<port>") and the one token it takes.
    QString gitOrigin;
    QString gitToken;
};
const Profile &profile();

// The road's own fake programs; they come first on the program's PATH. Define them in the
// road's initTestCase (the app looks programs up when it uses them).
FakeExecutables &roadFakes();

// Where the program looks a program up (the Windows way, through "where"): first in `folders`
// (an executable file of the name there), then as the stand-in answers.
void lookUpProgramsFirstIn(const QStringList &folders);

// The environment the program runs with (as scripts/run.sh gives it), for a second start.
QProcessEnvironment programEnvironment();

// The program's window.
QWidget *window();

// The visible widget named `name` (an identifier) in the window, or null.
QWidget *visible(const QString &name);
// The visible widgets whose name begins with `prefix`.
QList<QWidget *> visibleWithPrefix(const QString &prefix);
// Whether the main window holds the project as opened up (its expanded set).
bool projectOpenedUp(const QString &projectId);
// Waits until the widget named `name` is visible (and, with `enabled`, enabled), then gives it;
// null on time-out.
QWidget *waitFor(const QString &name, int timeoutMs = 90000, bool enabled = false);
// Waits until no widget named `name` is visible.
bool waitGone(const QString &name, int timeoutMs = 90000);
// Clicks the widget named `name` once it is visible and enabled, as a user's left click in its
// middle; false when it never became clickable.
bool click(const QString &name, int timeoutMs = 90000);
// Types `text` into `target`, key by key.
void typeText(QWidget *target, const QString &text);
// The texts of the visible labels and buttons under `widget`, one a line.
QString visibleText(const QWidget *widget);

// The identifiers of the visible controls in the window, for a road's failure message.
QString visibleIdentifiers();

// The browser: pages the program opens are recorded (the desktop's opener on the PATH is the
// road's fake). Call in initTestCase.
void useRecordingBrowser();
// Visits the page that the program opened in its `call`th opening (1-based) as a browser does:
// every redirect followed, the last one to the program's own loopback. Gives the final HTTP
// status, or a negative number when no page was opened or nothing answered.
int visitOpenedPage(int call);

// A request that reached the stand-in: method, path and the fingerprint of its credentials.
struct StandInRequest
{
    QString method;
    QString path;
    QString credentials;
};
QList<StandInRequest> standInRequests();
// The fingerprint the stand-in records for an Authorization header of `value`.
QString credentialsFingerprint(const QString &value);

// The stand-in's log so far (its standard error).
QString standInLog();

} // namespace roads

#define CORVANE_ROAD_MAIN(RoadClass, mode)                                                                             \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        RoadClass road;                                                                                                \
        return roads::runRoad(argc, argv, mode, road);                                                                 \
    }

// A step of a road: on failure the road says what the window showed.
#define ROAD_VERIFY(condition)                                                                                         \
    do {                                                                                                               \
        const bool roadStepHeld = bool(condition);                                                                     \
        if (!roadStepHeld)                                                                                             \
            std::fprintf(stderr, "road: visible: %s\n", qPrintable(roads::visibleIdentifiers()));                      \
        QVERIFY2(roadStepHeld, #condition);                                                                            \
    } while (false)
#define ROAD_CLICK(name) ROAD_VERIFY(roads::click(name))
#define ROAD_WAIT(name) ROAD_VERIFY(roads::waitFor(name) != nullptr)
