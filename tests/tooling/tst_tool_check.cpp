/*
 * Runs startToolCheck over made-up inspectors and compares the progress events, the stored result
 * and the handling of a raising inspector or a failed store with fixed expectations. Probes builds
 * the entries and counts how many run at once; collect spins the event loop until the stream ends
 * and hands back the events it heard. The cache tests put JSON text into a key-value store and
 * read it back through ToolStatusCache, which either accepts a text or reports nothing at all. The
 * last test drives check and cache together through DeveloperWorkspaceService, with a scripted
 * process runner answering its commands.
 */
#include "core/di.h"
#include "platform/app_error.h"
#include "platform/key_value_store.h"
#include "support/await_task.h"
#include "support/scripted_process_runner.h"
#include "tooling/catalog/tool_check.h"
#include "tooling/catalog/tool_status_cache.h"
#include "tooling/developer_workspace_service.h"
#include "windows_like_folders.h"

#include <QCoroTimer>
#include <QtTest>

using namespace core;
using namespace tooling;

namespace {

// The name is the id in upper case, so a status made here can be told from one the check builds
// itself: the id "tool-1" gives "TOOL-1", while the catalog entry is called "Tool 1".
DeveloperToolStatus statusOf(const QString &id, bool installed = true)
{
    DeveloperToolStatus status;
    status.name = id.toUpper();
    status.executable = id;
    status.installed = installed;
    status.versionLabel = installed ? QStringLiteral("1.0") : QStringLiteral("Nicht gefunden");
    return status;
}

// Suspends the coroutine instead of blocking the thread, so other inspectors get their turn
// meanwhile. With a blocking sleep the count of running probes could not rise above one.
QCoro::Task<void> sleepFor(int ms)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
}

// Entries whose inspectors take a few milliseconds each and count how many run at once.
struct Probes
{
    // The inspectors refer back to this object, so it has to stay in place until the check has
    // ended. The id and the index belong to the lambda and are read again after the wait, which
    // means the entry holding the lambda must live as long as its suspended coroutine.
    QList<ToolCheckEntry> entries(int count)
    {
        QList<ToolCheckEntry> list;
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("tool-%1").arg(i);
            list.append({QStringLiteral("Tool %1").arg(i), id, DeveloperToolCategory::system,
                         [this, id, i]() -> QCoro::Task<DeveloperToolStatus> {
                             // Counted before the first suspension, so an inspector is part of the
                             // peak from the moment it is called.
                             ++running;
                             maxRunning = std::max(maxRunning, running);
                             inspected.append(id);
                             // The waits differ so that inspectors are due out of catalog order:
                             // index 0 waits 5 ms, index 1 waits 12, index 2 waits 5 + 14 % 11 =
                             // 8. Rows filled in order of completion would then hold the wrong
                             // tool.
                             co_await sleepFor(5 + (i * 7) % 11);
                             // Has to precede the throw: a raising inspector has ended as well,
                             // and leaving it counted would push later peaks above three.
                             --running;
                             if (raising.contains(id))
                                 throw platform::AppError(QStringLiteral("probe broke"));
                             DeveloperToolStatus status = statusOf(id, i % 2 == 0);
                             // An update is told by a metadata flag on a status that is not
                             // installed. The check must let the flag win, or the row would come
                             // out as missing.
                             if (updates.contains(id)) {
                                 status.installed = false;
                                 status.metadata.insert(QStringLiteral("cv_update"), QStringLiteral("true"));
                             }
                             co_return status;
                         }});
        }
        return list;
    }

    int running = 0;
    int maxRunning = 0;
    QStringList inspected;
    QStringList raising;
    QStringList updates;
};

struct Collected
{
    QList<ToolCheckProgress> events;
    bool ended = false;
};

// Blocks the test, but not the event loop, until the stream closes or 20 seconds pass. The
// listeners share ownership of the result, so they stay valid however long the stream keeps them,
// and the caller receives a copy. It takes the stream's one listener place, so a stream can be
// collected once.
Collected collect(const std::shared_ptr<ToolCheckStream> &stream)
{
    auto collected = std::make_shared<Collected>();
    stream->listen([collected](const ToolCheckProgress &event) { collected->events.append(event); },
                   [collected] { collected->ended = true; });
    // QVERIFY leaves its function with a plain return, which does not fit one that returns a
    // value, so a check that never ends aborts the whole run here.
    if (!QTest::qWaitFor([&collected] { return collected->ended; }, 20000))
        qFatal("the check did not end");
    return *collected;
}

// savedAt is inserted as raw JSON, quotes included, so a row can supply a wrong type: "17" yields
// "savedAt":17, while an empty argument leaves the key out altogether. Nothing is escaped, so the
// version and platform must not contain quotes or backslashes.
QString cacheText(const QString &appVersion, const QString &platformName, const QByteArray &tools,
                  const QByteArray &savedAt = "\"2026-01-02T03:04:05.006\"")
{
    QByteArray text = "{\"appVersion\":\"" + appVersion.toUtf8() + "\",\"platform\":\"" + platformName.toUtf8() + "\"";
    if (!savedAt.isEmpty())
        text += ",\"savedAt\":" + savedAt;
    text += ",\"tools\":" + tools + "}";
    return QString::fromUtf8(text);
}

} // namespace

// Lets QTest carry the type in a data column. The macro specialises a Qt template and therefore
// has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(std::optional<QStringList>)

class TestToolCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void checkRunsThreeAtATimeAndStreamsEveryRow();
    void raisingInspectorGetsASubstituteAndTheCheckGoesOn();
    void failedStoreEndsTheStreamWithoutTheFinalEvent();
    void relatedExecutables_data();
    void relatedExecutables();
    void cacheValidity_data();
    void cacheValidity();
    void cacheIsWrittenInItsKeyOrderAndReadOnce();
    void refreshOperationsOfTheService();
};

// The 40 events are one with the full list, two for each of the 19 tools (checking, then its
// result) and the final one: 1 + 2 * 19 + 1.
void TestToolCheck::checkRunsThreeAtATimeAndStreamsEveryRow()
{
    Probes probes;
    probes.updates << QStringLiteral("tool-3");
    QList<DeveloperToolStatus> stored;
    const auto stream =
        startToolCheck(probes.entries(19), [&stored](QList<DeveloperToolStatus> statuses) -> QCoro::Task<bool> {
            stored = statuses;
            co_return true;
        });
    const Collected collected = collect(stream);

    QCOMPARE(probes.maxRunning, 3);
    QCOMPARE(probes.inspected.size(), 19);
    // Duplicates would shrink the set, so together with the size above this shows that each tool
    // was inspected exactly once, in whatever order.
    QCOMPARE(QSet<QString>(probes.inspected.begin(), probes.inspected.end()).size(), 19);
    QCOMPARE(collected.events.size(), 40);

    const ToolCheckProgress &first = collected.events.first();
    QVERIFY(!first.done);
    QCOMPARE(first.items.size(), 19);
    for (const ToolCheckItem &item : first.items) {
        QCOMPARE(item.status, ToolCheckItemStatus::pending);
        QVERIFY(!item.result);
    }
    for (qsizetype i = 0; i + 1 < collected.events.size(); ++i)
        QVERIFY(!collected.events[i].done);

    const ToolCheckProgress &last = collected.events.last();
    QVERIFY(last.done);
    // The final rows and the list handed to the store follow the catalog, although the uneven
    // waits let the inspectors end in another order.
    QCOMPARE(last.completedTools(), stored);
    QCOMPARE(stored.size(), 19);
    for (qsizetype i = 0; i < 19; ++i) {
        const ToolCheckItem &item = last.items[i];
        QCOMPARE(item.executable, QStringLiteral("tool-%1").arg(i));
        QCOMPARE(stored[i].executable, item.executable);
        // Index 3 is odd and would count as missing, but it is the one listed in updates. Of the
        // rest, the even ones report themselves installed, as set up in Probes.
        const ToolCheckItemStatus expected = i == 3 ? ToolCheckItemStatus::updateAvailable
            : i % 2 == 0                            ? ToolCheckItemStatus::installed
                                                    : ToolCheckItemStatus::missing;
        QCOMPARE(item.status, expected);
    }
    // Rows were copies: an earlier event still shows what it showed.
    QCOMPARE(collected.events[1].items.first().status, ToolCheckItemStatus::checking);
}

// An inspector's exception must neither end the stream nor leave a gap: all four tools are still
// stored, and the raising one keeps its place at index 1.
void TestToolCheck::raisingInspectorGetsASubstituteAndTheCheckGoesOn()
{
    Probes probes;
    probes.raising << QStringLiteral("tool-1");
    QList<DeveloperToolStatus> stored;
    const auto stream =
        startToolCheck(probes.entries(4), [&stored](QList<DeveloperToolStatus> statuses) -> QCoro::Task<bool> {
            stored = statuses;
            co_return true;
        });
    const Collected collected = collect(stream);
    QVERIFY(collected.events.last().done);
    QCOMPARE(stored.size(), 4);
    // Built from the catalog entry, as nothing came back from the inspector. The name tells the
    // two apart: a probe's own status would say "TOOL-1", and being odd it would have been missing
    // anyway.
    const DeveloperToolStatus &substitute = stored.at(1);
    QCOMPARE(substitute.name, QStringLiteral("Tool 1"));
    QCOMPARE(substitute.installLabel, QStringLiteral("Tool 1 installieren"));
    QCOMPARE(substitute.versionLabel, QStringLiteral("Nicht gefunden"));
    QCOMPARE(substitute.installHint, QStringLiteral("Tool 1"));
    QVERIFY(!substitute.installed && !substitute.required && substitute.installEnabled);
    QCOMPARE(collected.events.last().items.at(1).status, ToolCheckItemStatus::missing);
}

// With two tools the stream carries 1 + 2 * 2 = 5 events and would end with a sixth marked done.
// The store answers false, so that one is held back and the stream just closes; a listener has to
// treat an end without it as a failure.
void TestToolCheck::failedStoreEndsTheStreamWithoutTheFinalEvent()
{
    Probes probes;
    const auto stream =
        startToolCheck(probes.entries(2), [](QList<DeveloperToolStatus>) -> QCoro::Task<bool> { co_return false; });
    const Collected collected = collect(stream);
    QCOMPARE(collected.events.size(), 5);
    QVERIFY(!collected.events.last().done);
    QVERIFY(!stream->listen([](const ToolCheckProgress &) {})); // one listener only
}

void TestToolCheck::relatedExecutables_data()
{
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QStringList>("known");
    QTest::addColumn<QStringList>("related");

    // The repeated plug-in must appear once in the result. It comes after asdf there, although it
    // precedes asdf in this list.
    const QStringList known{"git", "asdf-plugin-nodejs", "asdf", "asdf-plugin-ruby", "asdf-plugin-nodejs"};
    QTest::newRow("asdf brings its plug-ins")
        << "asdf" << known << QStringList{"asdf", "asdf-plugin-nodejs", "asdf-plugin-ruby"};
    QTest::newRow("a plug-in brings asdf") << "asdf-plugin-ruby" << known << QStringList{"asdf", "asdf-plugin-ruby"};
    // The extension is not among the known ids, so it is added whether known or not. The relation
    // runs one way: the extension row further down brings no editor along.
    QTest::newRow("an editor brings the extension")
        << "cursor" << known << QStringList{"cursor", "application-corvane-extension"};
    QTest::newRow("code-server too") << "code-server" << QStringList{}
                                     << QStringList{"code-server", "application-corvane-extension"};
    QTest::newRow("the extension alone") << "application-corvane-extension" << known
                                         << QStringList{"application-corvane-extension"};
    QTest::newRow("anything else") << "docker" << known << QStringList{"docker"};
}

void TestToolCheck::relatedExecutables()
{
    QFETCH(QString, installed);
    QFETCH(QStringList, known);
    QFETCH(QStringList, related);
    QCOMPARE(relatedExecutablesForInstall(installed, known), related);
}

// An ids column without a value means that load must return nothing; a row never expects an empty
// list, since a text that yields no usable tool counts as no cache. The optionals are spelled out
// because QTest compares the type of each value with that of its column.
void TestToolCheck::cacheValidity_data()
{
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<std::optional<QStringList>>("ids");
    QTest::addColumn<bool>("hasSavedAt");

    const QByteArray two = R"([{"name":"Git","executable":"git"},{"name":"FVM","executable":"fvm"}])";
    using Ids = std::optional<QStringList>;
    QTest::newRow("same version") << std::optional<QString>(cacheText("1.2.3", "windows", two))
                                  << Ids(QStringList{"git", "fvm"}) << true;
    QTest::newRow("other app version") << std::optional<QString>(cacheText("1.2.4", "windows", two)) << Ids() << false;
    QTest::newRow("other platform") << std::optional<QString>(cacheText("1.2.3", "linux", two)) << Ids() << false;
    QTest::newRow("empty tools") << std::optional<QString>(cacheText("1.2.3", "windows", "[]")) << Ids() << false;
    QTest::newRow("only empty ids") << std::optional<QString>(cacheText("1.2.3", "windows", R"([{"name":"x"}])"))
                                    << Ids() << false;
    // A time stamp of the wrong type spoils the whole text, whereas one that is left out costs
    // just the time: the next row still loads both tools.
    QTest::newRow("savedAt a number") << std::optional<QString>(cacheText("1.2.3", "windows", two, "17")) << Ids()
                                      << false;
    QTest::newRow("no savedAt") << std::optional<QString>(cacheText("1.2.3", "windows", two, ""))
                                << Ids(QStringList{"git", "fvm"}) << false;
    // Elements that are not objects are passed over one by one, so the number, the string "git"
    // and the null go and "cv" remains.
    QTest::newRow("non-objects skipped") << std::optional<QString>(
                                                cacheText("1.2.3", "windows", R"([1,"git",null,{"executable":"cv"}])"))
                                         << Ids(QStringList{"cv"}) << true;
    QTest::newRow("tools not an array") << std::optional<QString>(cacheText("1.2.3", "windows", "{}")) << Ids()
                                        << false;
    // Inside an object there is no such leniency: a string where a bool belongs makes the whole
    // cache invalid.
    QTest::newRow("wrong field type") << std::optional<QString>(cacheText(
                                             "1.2.3", "windows", R"([{"executable":"git","installed":"yes"}])"))
                                      << Ids() << false;
    QTest::newRow("not JSON") << std::optional<QString>(QStringLiteral("{tools")) << Ids() << false;
    QTest::newRow("blank") << std::optional<QString>(QStringLiteral("  ")) << Ids() << false;
    QTest::newRow("absent") << std::optional<QString>() << Ids() << false;
}

void TestToolCheck::cacheValidity()
{
    QFETCH(std::optional<QString>, stored);
    QFETCH(std::optional<QStringList>, ids);
    QFETCH(bool, hasSavedAt);

    TestEnvironment env;
    platform::KeyValueStore store(p(env.root(), "prefs.json"));
    // Without a value the key is never written, which keeps the "absent" row distinct from the
    // "blank" one.
    if (stored)
        QVERIFY(store.setValue(ToolStatusCache::storeKey, *stored));
    // The build number is not part of the check: only the version is compared.
    ToolStatusCache cache([&store]() -> platform::KeyValueStore & { return store; },
                          [] { return QStringLiteral("1.2.3"); });
    const auto loaded = cache.load();
    QCOMPARE(loaded.has_value(), ids.has_value());
    QCOMPARE(cache.hasPersisted(), ids.has_value());
    if (ids) {
        QStringList found;
        for (const DeveloperToolStatus &status : *loaded)
            found << status.executable;
        QCOMPARE(found, *ids);
    }
    // A refused text must not leave its time behind either: the rows with another version or
    // platform carry a valid savedAt and still expect none.
    QCOMPARE(cache.savedAt().has_value(), hasSavedAt);
    if (hasSavedAt)
        QCOMPARE(*cache.savedAt(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6)));
}

void TestToolCheck::cacheIsWrittenInItsKeyOrderAndReadOnce()
{
    TestEnvironment env;
    platform::KeyValueStore store(p(env.root(), "prefs.json"));
    auto storeRef = [&store]() -> platform::KeyValueStore & { return store; };
    ToolStatusCache writer(storeRef, [] { return QStringLiteral("2.0.0"); });
    const QList<DeveloperToolStatus> statuses{statusOf("git"), statusOf("docker", false)};
    QVERIFY(writer.persist(statuses));
    QVERIFY(writer.savedAt());

    const QString text = store.value(ToolStatusCache::storeKey).value_or(QString());
    // Matched as text because parsing into an object would lose the order of the keys. It also
    // pins the time format, with three digits of milliseconds and no zone after them. "GIT" is the
    // upper-case name given by statusOf.
    static const QRegularExpression shape(QStringLiteral(
        R"(^\{"appVersion":"2\.0\.0","platform":"windows","savedAt":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}","tools":\[\{"name":"GIT","executable":"git",)"));
    QVERIFY2(shape.match(text).hasMatch(), qPrintable(text));

    // A second instance has to read the store, so the list it returns has survived the trip
    // through JSON and does not come from the writer's memory.
    ToolStatusCache reader(storeRef, [] { return QStringLiteral("2.0.0"); });
    QCOMPARE(reader.load(), std::optional<QList<DeveloperToolStatus>>(statuses));
    // Read once per process: a change by anyone else is not seen.
    QVERIFY(store.setValue(ToolStatusCache::storeKey, QStringLiteral("{}")));
    QCOMPARE(reader.load(), std::optional<QList<DeveloperToolStatus>>(statuses));
    // An unloaded cache that finds garbage is simply absent.
    ToolStatusCache fresh(storeRef, [] { return QStringLiteral("2.0.0"); });
    QVERIFY(!fresh.load());
}

void TestToolCheck::refreshOperationsOfTheService()
{
    // A failing check returns from the test before the clear at its end, so the container is also
    // emptied on the way in.
    di.clear();
    WindowsLikeFolders w;
    auto runner = std::make_shared<ScriptedProcessRunner>();
    // Exit code 1 from "where" means the command found nothing, so a tool that is checked again
    // turns up as not found.
    runner->answer(QStringLiteral("where"), ScriptedProcessRunner::exited(1));
    platform::KeyValueStore store(p(w.appData(), "prefs.json"));
    DeveloperWorkspaceServiceOptions options;
    options.processRunner = runner;
    // Handed over as a plain pointer. The store is declared before the service and so outlives it.
    options.keyValueStore = &store;
    DeveloperWorkspaceService service(options);

    DeveloperWorkspaceSnapshot snapshot;
    snapshot.workspaceRoot = QStringLiteral("root");
    // Both tools start as installed with version "1.0", which makes a fresh check visible: cursor
    // changes to "Nicht gefunden", while git has to stay equal to what was put in.
    snapshot.tools = {statusOf("cursor"), statusOf("git")};

    // Outside the catalog: unchanged, nothing stored.
    const DeveloperWorkspaceSnapshot same = awaitTask(service.refreshSingleToolStatus(snapshot, "asdf-plugin-x", {}));
    QCOMPARE(same.tools, snapshot.tools);
    QVERIFY(!store.contains(ToolStatusCache::storeKey));

    // After installing cursor: cursor in place, then the extension appended; stored.
    runner->clearCalls();
    const DeveloperWorkspaceSnapshot related = awaitTask(service.refreshRelatedToolStatuses(snapshot, "cursor", {}));
    QCOMPARE(related.workspaceRoot, QStringLiteral("root"));
    QCOMPARE(related.tools.size(), 3);
    QCOMPARE(related.tools.at(0).executable, QStringLiteral("cursor"));
    QCOMPARE(related.tools.at(0).versionLabel, QStringLiteral("Nicht gefunden"));
    QCOMPARE(related.tools.at(1), statusOf("git"));
    QCOMPARE(related.tools.at(2).executable, QStringLiteral("application-corvane-extension"));
    QCOMPARE(service.loadPersistedToolStatuses(), std::optional<QList<DeveloperToolStatus>>(related.tools));
    QVERIFY(service.toolStatusCacheSavedAt());

    // After installing asdf with a plug-in status present: only asdf has an entry.
    DeveloperWorkspaceSnapshot withPlugin = snapshot;
    withPlugin.tools.append(statusOf("asdf-plugin-nodejs"));
    const DeveloperWorkspaceSnapshot asdf = awaitTask(service.refreshRelatedToolStatuses(withPlugin, "asdf", {}));
    // Three tools went in and asdf is appended as the fourth. The plug-in is related to asdf too,
    // but without a catalog entry there is nothing to inspect it with, so its status stays as it
    // was.
    QCOMPARE(asdf.tools.size(), 4);
    QCOMPARE(asdf.tools.at(2), statusOf("asdf-plugin-nodejs"));
    QCOMPARE(asdf.tools.at(3).executable, QStringLiteral("asdf"));

    // The streamed check over the real catalog: 40 events, cache replaced.
    const Collected collected = collect(service.inspectToolsWithProgress(std::nullopt));
    QCOMPARE(collected.events.size(), 40);
    QCOMPARE(service.loadPersistedToolStatuses()->size(), 19);
    // One tool under two names at the same index: the stored status carries its own, the progress
    // row a shorter one.
    QCOMPARE(service.loadPersistedToolStatuses()->at(5).name, QStringLiteral("Docker Desktop"));
    QCOMPARE(collected.events.last().items.at(5).name, QStringLiteral("Docker"));
    di.clear();
}

QTEST_GUILESS_MAIN(TestToolCheck)
#include "tst_tool_check.moc"
