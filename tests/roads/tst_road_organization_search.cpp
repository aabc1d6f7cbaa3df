// The organization switch from the sidebar and the search for a project, in the composed
// program against the stand-in.
#include "roads/road_kit.h"

class RoadOrganizationSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void switchTheOrganizationThenSearchAndOpenAProject()
    {
        // The stand-in's workspace signs itself in; its organization shows its projects.
        ROAD_VERIFY(roads::waitFor(QStringLiteral("main-scaffold-shell"), 240000));
        ROAD_WAIT(QStringLiteral("local-project-shop-api"));
        ROAD_VERIFY(!roads::visible(QStringLiteral("local-project-portal")));

        ROAD_CLICK(QStringLiteral("sidebar-organization-name"));
        ROAD_CLICK(QStringLiteral("organizationSwitcherRow-o2"));
        ROAD_WAIT(QStringLiteral("local-project-portal"));
        ROAD_VERIFY(roads::waitGone(QStringLiteral("local-project-shop-api")));
        const auto organization = [] {
            QWidget *button = roads::visible(QStringLiteral("sidebar-organization-name"));
            return button ? button->accessibleName() : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(organization(), QStringLiteral("Northwind Labs"), 30000);

        // Ctrl+K, a part of the name, the one hit: the project's card, opened up.
        QWidget *shell = roads::waitFor(QStringLiteral("main-scaffold-shell"));
        QTest::keyClick(shell, Qt::Key_K, Qt::ControlModifier);
        QWidget *field = roads::waitFor(QStringLiteral("local-search-field"));
        ROAD_VERIFY(field);
        QTRY_VERIFY_WITH_TIMEOUT(field->hasFocus(), 30000);
        roads::typeText(field, QStringLiteral("porT"));
        QTRY_COMPARE_WITH_TIMEOUT(roads::visibleWithPrefix(QStringLiteral("local-search-result-")).size(), 1, 30000);
        QWidget *hit = roads::visibleWithPrefix(QStringLiteral("local-search-result-")).first();
        QCOMPARE(hit->accessibleName(), QStringLiteral("Portal"));
        ROAD_CLICK(hit->objectName());
        ROAD_VERIFY(roads::waitGone(QStringLiteral("local-search-field")));
        QTRY_VERIFY_WITH_TIMEOUT(roads::visible(QStringLiteral("local-project-portal")) &&
                                     roads::projectOpenedUp(QStringLiteral("p4")),
                                 240000);
    }
};

CORVANE_ROAD_MAIN(RoadOrganizationSearch, roads::Mode::workspace)
#include "tst_road_organization_search.moc"
