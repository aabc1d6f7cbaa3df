#include "support/fake_http_server.h"
#include "ui/pictures/material_icons.h"
#include "ui/pictures/network_image_loader.h"
#include "ui/pictures/project_icons.h"
#include "ui/pictures/tool_pictures.h"

#include <QBuffer>
#include <QRawFont>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace ui;

namespace {

const char *const kToolIds[] = {"git",
                                "brew",
                                "gitlab-token",
                                "docker",
                                "asdf",
                                "fvm",
                                "nvm",
                                "hvm",
                                "claude",
                                "claude-desktop",
                                "codex",
                                "codex-desktop",
                                "cursor",
                                "antigravity",
                                "code",
                                "code-server",
                                "idea",
                                "android-sdk",
                                "xcode-clt",
                                "xcode",
                                "pod",
                                "application-corvane-extension",
                                "cv",
                                "bash",
                                "chrome",
                                "nginx",
                                "asdf-plugin-flutter",
                                "asdf-plugin-nodejs",
                                "asdf-plugin-python",
                                "asdf-plugin-php",
                                "asdf-plugin-hugo",
                                "asdf-plugin-java",
                                "asdf-plugin-ruby"};

QByteArray pngBytes(const QColor &color)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestPictures : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(loadMaterialIconFont()); }

    void toolIcons_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("icon");
        QTest::newRow("git") << "git" << true << "merge_type_rounded";
        QTest::newRow("code-server") << "code-server" << false << "code_outlined";
        QTest::newRow("claude-desktop") << "claude-desktop" << true << "chat_bubble_outline_rounded";
        QTest::newRow("unknown installed") << "hugo" << true << "check_circle_outline";
        QTest::newRow("unknown missing") << "hugo" << false << "error_outline";
        QTest::newRow("case matters") << "Git" << true << "check_circle_outline";
    }
    void toolIcons()
    {
        QFETCH(QString, id);
        QFETCH(bool, installed);
        QFETCH(QString, icon);
        QCOMPARE(toolIconForExecutable(id, installed), icon);
        core::DeveloperToolStatus status;
        status.executable = id;
        status.installed = installed;
        QCOMPARE(toolIcon(status), icon);
    }

    // Every icon the screens can ask for has a glyph in the installed font.
    void everyToolIconHasAGlyph()
    {
        const QRawFont font(defaultMaterialIconFontPaths().constLast(), 24);
        QVERIFY(font.isValid());
        QStringList icons{QStringLiteral("check_circle_outline"), QStringLiteral("error_outline"),
                          QStringLiteral("folder")};
        for (const char *id : kToolIds)
            icons << toolIconForExecutable(QString::fromLatin1(id));
        for (const QString &icon : icons) {
            const auto codepoint = materialIconCodepoint(icon);
            QVERIFY2(codepoint, qPrintable(icon));
            QVERIFY2(font.supportsCharacter(QChar(*codepoint)), qPrintable(icon));
        }
        QVERIFY(!materialIconCodepoint(QStringLiteral("no_such_icon")));
    }

    void toolAssets_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("asset");
        QTest::newRow("bash") << "bash"
                              << "assets/tech-icons/git.png";
        QTest::newRow("code-server") << "code-server"
                                     << "assets/tech-icons/vscode.png";
        QTest::newRow("extension") << "application-corvane-extension"
                                   << "assets/tech-icons/vscode.png";
        QTest::newRow("python") << "asdf-plugin-python"
                                << "assets/tech-icons/nodejs.png";
        QTest::newRow("php") << "asdf-plugin-php"
                             << "assets/tech-icons/nodejs.png";
        QTest::newRow("xcode-clt") << "xcode-clt"
                                   << "assets/tech-icons/xcode.png";
        QTest::newRow("none") << "android-sdk"
                              << "";
    }
    void toolAssets()
    {
        QFETCH(QString, id);
        QFETCH(QString, asset);
        QCOMPARE(toolAssetPathForExecutable(id).value_or(QString()), asset);
    }

    void everyAssetHasAPicture()
    {
        for (const char *id : kToolIds) {
            const auto asset = toolAssetPathForExecutable(QString::fromLatin1(id));
            if (!asset)
                continue;
            const QPixmap picture = assetPicture(*asset, 32);
            QVERIFY2(!picture.isNull(), id);
            QCOMPARE(picture.size(), QSize(32, 32));
        }
        QVERIFY(assetPicture(QStringLiteral("assets/../../etc/passwd"), 32).isNull());
        QVERIFY(assetPicture(QStringLiteral("/etc/passwd"), 32).isNull());
    }

    void assetIsNotTinted()
    {
        AssetOrIcon red(QStringLiteral("assets/tech-icons/docker.png"), QStringLiteral("code"), 40, Qt::red);
        AssetOrIcon green(QStringLiteral("assets/tech-icons/docker.png"), QStringLiteral("code"), 40, Qt::green);
        QCOMPARE(red.grab().toImage(), green.grab().toImage());
        AssetOrIcon redIcon(std::nullopt, QStringLiteral("code"), 40, Qt::red);
        AssetOrIcon greenIcon(std::nullopt, QStringLiteral("code"), 40, Qt::green);
        QVERIFY(redIcon.grab().toImage() != greenIcon.grab().toImage());
    }

    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("initials");
        QTest::newRow("my-app") << "my-app"
                                << ""
                                << "MA";
        QTest::newRow("Portal") << "Portal"
                                << ""
                                << "PO";
        QTest::newRow("x") << "x"
                           << ""
                           << "X";
        QTest::newRow("slug") << "  "
                              << "shop_api_v2"
                              << "SA";
        QTest::newRow("dashes") << "---"
                                << "shop"
                                << "CV";
        QTest::newRow("Shop API") << "Shop API"
                                  << ""
                                  << "SA";
        QTest::newRow("no ASCII") << "äöü"
                                  << "shop"
                                  << "CV";
        QTest::newRow("markup") << "<b>x</b>"
                                << ""
                                << "BX";
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "CV";
    }
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, slug);
        QFETCH(QString, initials);
        QCOMPARE(projectInitials(name, slug), initials);
    }

    void iconUrlOfProject()
    {
        core::UserProject a;
        a.id = "a";
        a.iconUrl = QStringLiteral("  /media/a.png ");
        core::UserProject b;
        b.id = "b";
        b.iconUrl = QStringLiteral("   ");
        const QList<core::UserProject> projects{a, b};
        const auto resolve = [](const std::optional<QString> &value) {
            return QStringLiteral("https://backend.example") + *value;
        };
        QCOMPARE(projectIconUrlForProject("a", projects, resolve).value_or(QString()),
                 QStringLiteral("https://backend.example/media/a.png"));
        QVERIFY(!projectIconUrlForProject("b", projects, resolve));
        QVERIFY(!projectIconUrlForProject("c", projects, resolve));
    }

    void iconSources_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("source");
        QTest::newRow("blank") << "  " << int(ProjectIconSource::none);
        QTest::newRow("asset") << "assets/branding/logo.png" << int(ProjectIconSource::asset);
        QTest::newRow("local file") << "file:///tmp/icon.png" << int(ProjectIconSource::localFile);
        QTest::newRow("localhost file") << "file://localhost/tmp/icon.png" << int(ProjectIconSource::localFile);
        QTest::newRow("share") << "file://fileserver/share/icon.png" << int(ProjectIconSource::refused);
        QTest::newRow("network") << "https://backend.example/a.png" << int(ProjectIconSource::network);
    }
    void iconSources()
    {
        QFETCH(QString, url);
        QFETCH(int, source);
        QCOMPARE(int(projectIconSourceOf(url)), source);
    }

    void tileFallsBackToInitials()
    {
        QTemporaryDir dir;
        const QString good = dir.filePath("icon.png");
        QFile file(good);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pngBytes(Qt::red));
        file.close();
        ProjectIconTile::Project project{QStringLiteral("Shop API"), QStringLiteral("shop")};

        ProjectIconTile loaded(project, QUrl::fromLocalFile(good).toString(), 48);
        QVERIFY(loaded.showsImage());
        ProjectIconTile missing(project, QUrl::fromLocalFile(dir.filePath("none.png")).toString(), 48);
        QVERIFY(!missing.showsImage());
        QCOMPARE(missing.placeholderText(), QStringLiteral("SA"));
        ProjectIconTile share(project, QStringLiteral("file://fileserver/share/icon.png"), 48);
        QVERIFY(!share.showsImage());
    }

    void networkImages()
    {
        FakeHttpServer server;
        QVERIFY(server.listening());
        server.enqueue("GET", "/icon.png", FakeHttpResponse{200, {}, pngBytes(Qt::blue)});
        server.enqueue("GET", "/broken.png", FakeHttpResponse::text("not an image"));
        server.enqueue("GET", "/missing.png", FakeHttpResponse::empty(404));
        NetworkImageLoader loader;

        ProjectIconTile tile(ProjectIconTile::Project{"Shop", "shop"}, server.url("/icon.png").toString(), 48, nullptr,
                             &loader);
        QSignalSpy resolved(&tile, &ProjectIconTile::imageResolved);
        QVERIFY(resolved.wait(5000));
        QCOMPARE(resolved.at(0).at(0).toBool(), true);
        QVERIFY(tile.showsImage());
        QVERIFY(loader.isCached(server.url("/icon.png")));

        // A second tile of the same URL comes from the cache: no second request.
        const int requests = server.requests().size();
        ProjectIconTile again(ProjectIconTile::Project{"Shop", "shop"}, server.url("/icon.png").toString(), 48, nullptr,
                              &loader);
        QSignalSpy againResolved(&again, &ProjectIconTile::imageResolved);
        QVERIFY(againResolved.wait(2000));
        QCOMPARE(server.requests().size(), requests);

        for (const QString &path : {QStringLiteral("/broken.png"), QStringLiteral("/missing.png")}) {
            ProjectIconTile failing(ProjectIconTile::Project{"Shop", "shop"}, server.url(path).toString(), 48, nullptr,
                                    &loader);
            QSignalSpy failed(&failing, &ProjectIconTile::imageResolved);
            QVERIFY(failed.wait(5000));
            QCOMPARE(failed.at(0).at(0).toBool(), false);
            QCOMPARE(failing.placeholderText(), QStringLiteral("SH"));
        }
    }

    // Only http and https reach the network; any other scheme fails without a request.
    void otherSchemesFail()
    {
        NetworkImageLoader loader;
        bool failed = false;
        QObject context;
        loader.load(
            QUrl(QStringLiteral("ftp://example.invalid/a.png")), &context, [](const QImage &) {},
            [&] { failed = true; });
        QTRY_VERIFY(failed);
    }
};

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
