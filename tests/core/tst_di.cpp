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
} // namespace

class TestServiceRegistry : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { di.resetForTests(); }

    void eagerAndLazy()
    {
        QVERIFY(!di.isRegistered<Eager>());
        auto *e = new Eager;
        di.registerSingleton<Eager>(e);
        QVERIFY(di.isRegistered<Eager>());
        QCOMPARE(&di.get<Eager>(), e);

        Lazy::created = 0;
        di.registerLazySingleton<Lazy>([] { return new Lazy; });
        QVERIFY(di.isRegistered<Lazy>());
        QCOMPARE(Lazy::created, 0);
        Lazy *first = &di.get<Lazy>();
        QCOMPARE(&di.get<Lazy>(), first);
        QCOMPARE(Lazy::created, 1);
    }

    void errors()
    {
        QVERIFY_THROWS_EXCEPTION(std::logic_error, di.get<Eager>());
        di.registerSingleton<Eager>(new Eager);
        QVERIFY_THROWS_EXCEPTION(std::logic_error, di.registerSingleton<Eager>(new Eager));
    }

    void factoryThatThrowsIsRetried()
    {
        Flaky::attempts = 0;
        di.registerLazySingleton<Flaky>([]() -> Flaky * {
            if (++Flaky::attempts == 1)
                throw std::runtime_error("not yet");
            return new Flaky;
        });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, di.get<Flaky>());
        di.get<Flaky>();
        QCOMPARE(Flaky::attempts, 2);
    }
};

QTEST_GUILESS_MAIN(TestServiceRegistry)
#include "tst_di.moc"
