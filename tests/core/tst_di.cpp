#include "core/di.h"

#include <QtTest>

using namespace core;

namespace {
struct Eager
{
    int value = 1;
};
struct Lazy
{
    static inline int created = 0;
    Lazy() { ++created; }
};
struct Flaky
{
    static inline int attempts = 0;
};

// Services that note their destruction, so the teardown order can be read off.
struct Tracked
{
    static inline QStringList destroyed;
    explicit Tracked(QString name)
        : m_name(std::move(name))
    {
    }
    virtual ~Tracked() { destroyed << m_name; }
    QString m_name;
};
struct First : Tracked
{
    First()
        : Tracked(QStringLiteral("first"))
    {
    }
};
struct Second : Tracked
{
    Second()
        : Tracked(QStringLiteral("second"))
    {
    }
};
struct NeverAskedFor : Tracked
{
    NeverAskedFor()
        : Tracked(QStringLiteral("never asked for"))
    {
    }
};
// Uses the service registered before it while it goes, as a service holding a pointer would.
struct Last : Tracked
{
    static inline QString firstSeenAtTeardown;
    Last()
        : Tracked(QStringLiteral("last"))
    {
    }
    ~Last() override { firstSeenAtTeardown = di.isRegistered<First>() ? di.get<First>().m_name : QString(); }
};
} // namespace

class TestServiceRegistry : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        di.clear();
        Tracked::destroyed.clear();
    }
    void cleanup() { di.clear(); }

    void eagerAndLazy()
    {
        QVERIFY(!di.isRegistered<Eager>());
        auto eager = std::make_unique<Eager>();
        Eager *e = eager.get();
        di.registerSingleton<Eager>(std::move(eager));
        QVERIFY(di.isRegistered<Eager>());
        QCOMPARE(&di.get<Eager>(), e);

        Lazy::created = 0;
        di.registerLazySingleton<Lazy>([] { return std::make_unique<Lazy>(); });
        QVERIFY(di.isRegistered<Lazy>());
        QCOMPARE(Lazy::created, 0);
        Lazy *first = &di.get<Lazy>();
        QCOMPARE(&di.get<Lazy>(), first);
        QCOMPARE(Lazy::created, 1);
    }

    void errors()
    {
        QVERIFY_THROWS_EXCEPTION(std::logic_error, di.get<Eager>());
        di.registerSingleton<First>(std::make_unique<First>());
        First *registered = &di.get<First>();
        // The refused second instance is destroyed at once; the registered one stays.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, di.registerSingleton<First>(std::make_unique<First>()));
        QCOMPARE(Tracked::destroyed, QStringList{QStringLiteral("first")});
        QCOMPARE(&di.get<First>(), registered);
        First lent;
        QVERIFY_THROWS_EXCEPTION(std::logic_error, di.registerUnowned<First>(lent));
        QVERIFY_THROWS_EXCEPTION(std::logic_error,
                                 di.registerLazySingleton<First>([] { return std::make_unique<First>(); }));

        // A factory that gives nothing leaves the type unusable but registered, as a throwing one does.
        di.registerLazySingleton<Eager>([] { return std::unique_ptr<Eager>(); });
        QVERIFY_THROWS_EXCEPTION(std::logic_error, di.get<Eager>());
    }

    void factoryThatThrowsIsRetried()
    {
        Flaky::attempts = 0;
        di.registerLazySingleton<Flaky>([]() -> std::unique_ptr<Flaky> {
            if (++Flaky::attempts == 1)
                throw std::runtime_error("not yet");
            return std::make_unique<Flaky>();
        });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, di.get<Flaky>());
        di.get<Flaky>();
        QCOMPARE(Flaky::attempts, 2);
    }

    // Teardown follows the registration order backwards, whenever a lazy service was made, and
    // each service still finds the ones registered before it while it is destroyed.
    void clearDestroysWhatItOwnsLastRegisteredFirst()
    {
        int neverAskedForMade = 0;
        di.registerSingleton<First>(std::make_unique<First>());
        di.registerLazySingleton<Second>([] { return std::make_unique<Second>(); });
        di.registerLazySingleton<NeverAskedFor>([&neverAskedForMade] {
            ++neverAskedForMade;
            return std::make_unique<NeverAskedFor>();
        });
        di.registerSingleton<Last>(std::make_unique<Last>());
        di.get<Second>();
        Last::firstSeenAtTeardown.clear();

        di.clear();
        QCOMPARE(Tracked::destroyed,
                 (QStringList{QStringLiteral("last"), QStringLiteral("second"), QStringLiteral("first")}));
        QCOMPARE(Last::firstSeenAtTeardown, QStringLiteral("first"));
        QCOMPARE(neverAskedForMade, 0);
        QVERIFY(!di.isRegistered<First>());
        QVERIFY(!di.isRegistered<Second>());
        QVERIFY(!di.isRegistered<Last>());

        // A registry that goes out of scope tears down the same way.
        Tracked::destroyed.clear();
        {
            ServiceRegistry local;
            local.registerSingleton<First>(std::make_unique<First>());
            local.registerSingleton<Second>(std::make_unique<Second>());
        }
        QCOMPARE(Tracked::destroyed, (QStringList{QStringLiteral("second"), QStringLiteral("first")}));
    }

    // A lent instance stays its owner's: found like any other, forgotten by clear(), never
    // destroyed by the registry.
    void anUnownedInstanceIsOnlyForgotten()
    {
        First lent;
        di.registerUnowned<First>(lent);
        QCOMPARE(&di.get<First>(), &lent);
        di.clear();
        QVERIFY(!di.isRegistered<First>());
        QCOMPARE(Tracked::destroyed, QStringList());
        // Free to be registered again, by its owner or anyone.
        di.registerUnowned<First>(lent);
        QCOMPARE(&di.get<First>(), &lent);
    }

    // A QObject with a parent belongs to the parent: taking it as owned would delete it twice.
    void aQObjectWithAParentIsNotTakenAsOwned()
    {
        QObject parent;
        auto *child = new QObject(&parent);
        QVERIFY_THROWS_EXCEPTION(std::logic_error, di.registerSingleton<QObject>(std::unique_ptr<QObject>(child)));
        QVERIFY(!di.isRegistered<QObject>());
        di.registerLazySingleton<QObject>([child] { return std::unique_ptr<QObject>(child); });
        QVERIFY_THROWS_EXCEPTION(std::logic_error, di.get<QObject>());
        di.clear();
        QCOMPARE(parent.children(), QObjectList{child});

        di.registerUnowned<QObject>(*child);
        QCOMPARE(&di.get<QObject>(), child);
        di.clear();
        QCOMPARE(parent.children(), QObjectList{child});
    }
};

QTEST_GUILESS_MAIN(TestServiceRegistry)
#include "tst_di.moc"
