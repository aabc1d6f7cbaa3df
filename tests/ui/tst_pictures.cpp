/*
 * Checks how the UI finds and draws its pictures: icon font glyphs, bundled tool and brand images,
 * project initials, and icons loaded from disk or over HTTP. Name lookups are tested first as
 * plain functions, then the pictures they lead to are rendered and compared by size or pixel. One
 * table of URLs fixes which sources may be loaded, and the loader and tile tests then confirm that
 * refused ones show no image. Network cases run against a local fake server with one
 * NetworkImageLoader shared between tiles, so its cache can be observed.
 */
#include "support/fake_http_server.h"
#include "ui/pictures/brand_pictures.h"
#include "ui/pictures/material_icons.h"
#include "ui/pictures/media_url.h"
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

// Shared by the glyph test and the asset test, so a tool id added here is covered by both. An id
// without an asset, such as "android-sdk", is allowed.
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

// The icon names the screens use, as they write them.
const char *const kScreenIcons[] = {"add_business_outlined",
                                    "add_rounded",
                                    "build_circle_outlined",
                                    "check_circle_rounded",
                                    "check_rounded",
                                    "delete_outline_rounded",
                                    "download_rounded",
                                    "folder_copy_outlined",
                                    "folder_outlined",
                                    "help_outline_rounded",
                                    "info_outline_rounded",
                                    "link_rounded",
                                    "lock_outline_rounded",
                                    "open_in_new_rounded",
                                    "play_arrow_rounded",
                                    "refresh_rounded",
                                    "search_rounded",
                                    "settings_outlined",
                                    "system_update_alt_rounded",
                                    "terminal_outlined",
                                    "unfold_more_rounded",
                                    "more_horiz",
                                    "more_vert",
                                    "cancel",
                                    "laptop",
                                    "lan",
                                    "cloud",
                                    "stop_rounded",
                                    "stop_circle_outlined",
                                    "open_in_browser",
                                    "devices",
                                    "task_alt",
                                    "person_off_outlined",
                                    "warning_amber_rounded",
                                    "warning_rounded",
                                    "support_agent",
                                    "clear_all",
                                    "expand_less",
                                    "expand_more",
                                    "login_rounded",
                                    "logout_rounded",
                                    "business",
                                    "radio_button_unchecked",
                                    "radio_button_checked",
                                    "update",
                                    "lock",
                                    "close_rounded",
                                    "content_copy_rounded",
                                    "error_rounded",
                                    "edit_outlined",
                                    "menu_book_outlined",
                                    "description_outlined",
                                    "schedule",
                                    "hourglass_empty",
                                    "sync",
                                    "chevron_right",
                                    "public",
                                    "computer",
                                    "hub_outlined",
                                    "keyboard_control",
                                    "fiber_manual_record",
                                    "block"};

// Encodes a small one-colour picture in memory, so the tests need no image files of their own.
// QBuffer writes straight into bytes, which is why the array can be returned without a further
// step.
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
    // Qt Test runs this before the other slots and skips them if it fails, so the tests below can
    // count on the icon font being loaded.
    void initTestCase() { QVERIFY(loadMaterialIconFont()); }

    // An unknown id falls back to an icon that depends on whether the tool is installed: "hugo"
    // gives a check when it is and an error sign when it isn't. Ids are matched with their case,
    // so "Git" is unknown and gets the installed fallback instead of the git icon.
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
        // The lookup by id and the one by status must agree, so the status is filled with the same
        // two values and held to the same expected name.
        QCOMPARE(toolIconForExecutable(id, installed), icon);
        core::DeveloperToolStatus status;
        status.executable = id;
        status.installed = installed;
        QCOMPARE(toolIcon(status), icon);
    }

    // Every icon the screens can ask for has a glyph in the installed font.
    void everyToolIconHasAGlyph()
    {
        // Reads the last default font path directly as a raw font, because glyph coverage is asked
        // of that one file. A normal QFont could answer with glyphs from a substitute font.
        const QRawFont font(defaultMaterialIconFontPaths().constLast(), 24);
        QVERIFY(font.isValid());
        // The two fallback icons are listed by hand, since the loop below calls
        // toolIconForExecutable without an installed flag and so can't be relied on to reach both.
        QStringList icons{QStringLiteral("check_circle_outline"), QStringLiteral("error_outline"),
                          QStringLiteral("folder")};
        for (const char *id : kToolIds)
            icons << toolIconForExecutable(QString::fromLatin1(id));
        for (const char *name : kScreenIcons)
            icons << QString::fromLatin1(name);
        for (const QString &icon : icons) {
            const auto codepoint = materialIconCodepoint(icon);
            // Must come before the dereference below: an icon name without a code point fails
            // here, with the name in the message.
            QVERIFY2(codepoint, qPrintable(icon));
            // A QChar holds one UTF-16 unit, so this check suits code points up to 0xFFFF. An icon
            // beyond that would need the overload that takes a full UCS-4 value.
            QVERIFY2(font.supportsCharacter(QChar(*codepoint)), qPrintable(icon));
        }
        QVERIFY(!materialIconCodepoint(QStringLiteral("no_such_icon")));
    }

    // Several tools share one picture: "bash" uses the git badge, and the python and php plugins
    // use the nodejs one. An empty string in the asset column means that the tool has no asset.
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
        // value_or turns a missing asset into an empty string, so the "none" row can be compared
        // like the others.
        QCOMPARE(toolAssetPathForExecutable(id).value_or(QString()), asset);
    }

    void everyAssetHasAPicture()
    {
        for (const char *id : kToolIds) {
            const auto asset = toolAssetPathForExecutable(QString::fromLatin1(id));
            // A tool without an asset is no failure here, as it is drawn with its font icon. Only
            // a path that is named but can't be drawn fails the test.
            if (!asset)
                continue;
            const QPixmap picture = assetPicture(*asset, 32);
            QVERIFY2(!picture.isNull(), id);
            QCOMPARE(picture.size(), QSize(32, 32));
        }
        // Asset names are not general file paths. One that climbs out of the folder with ".." and
        // an absolute one must both give a null picture.
        QVERIFY(assetPicture(QStringLiteral("assets/../../etc/passwd"), 32).isNull());
        QVERIFY(assetPicture(QStringLiteral("/etc/passwd"), 32).isNull());
    }

    // The badges the screens name beyond the tools': each its own picture.
    void screenBadges()
    {
        QList<QImage> seen;
        for (const char *asset : {"assets/tech-icons/explorer.png", "assets/tech-icons/terminal.png",
                                  "assets/tech-icons/documentation.png", "assets/tech-icons/git.png"}) {
            const QPixmap picture = assetPicture(QString::fromLatin1(asset), 22);
            QVERIFY2(!picture.isNull(), asset);
            QCOMPARE(picture.size(), QSize(22, 22));
            // Comparing pixels catches two asset names that end up drawing the same badge, which a
            // null check would let through.
            QVERIFY2(!seen.contains(picture.toImage()), asset);
            seen << picture.toImage();
        }
    }

    void brandPictures()
    {
        // Lockups for two languages, each in a normal and an on-dark variant. The loop below puts
        // all four through the same checks.
        const QString lockups[] = {kBrandLockupEnAsset, kBrandLockupDeAsset, kBrandLockupEnOnDarkAsset,
                                   kBrandLockupDeOnDarkAsset};
        // The logo is square, so it fills a 120 by 120 box with no margin and the pixel positions
        // below can be fixed numbers.
        QCOMPARE(brandPictureAspect(kBrandLogoAsset), 1.0);
        const QImage logo = brandPicture(kBrandLogoAsset, QSize(120, 120)).toImage();
        QCOMPARE(logo.size(), QSize(120, 120));
        // The mark fills its square but for the rounded corners.
        QVERIFY(logo.pixelColor(60, 5).alpha() == 255);
        // At (1, 1) the rounded corner leaves the pixel nearly transparent, while (60, 5) in the
        // middle of the top edge is fully opaque.
        QVERIFY(logo.pixelColor(1, 1).alpha() < 50);
        // The general asset lookup must give the same pixels as the brand function, so callers may
        // use either for a brand asset.
        QCOMPARE(assetPicture(kBrandLogoAsset, 120).toImage(), logo);

        QList<QImage> drawn;
        for (const QString &asset : lockups) {
            QVERIFY(isBrandAsset(asset));
            const qreal aspect = brandPictureAspect(asset);
            QVERIFY2(aspect > 3 && aspect < 8, qPrintable(QString::number(aspect)));
            // Fitted into a box of another shape: centred, with clear room beside it.
            const QImage image = brandPicture(asset, QSize(qRound(52 * aspect) + 100, 52)).toImage();
            QVERIFY(image.pixelColor(10, 26).alpha() == 0);
            QVERIFY(image.pixelColor(50 + 26, 26).alpha() > 0);
            // Stops two variants from sharing one drawing, for example a dark lockup that falls
            // back to the light one.
            QVERIFY(!drawn.contains(image));
            drawn << image;
        }
        // Two languages and two brightnesses: four different pictures.
        QCOMPARE(drawn.size(), 4);
        // Lying in the branding folder isn't enough: a name that isn't a known brand asset is
        // turned down by the check and gives a null picture.
        QVERIFY(!isBrandAsset(QStringLiteral("assets/branding/other.png")));
        QVERIFY(brandPicture(QStringLiteral("assets/branding/other.png"), QSize(50, 50)).isNull());
    }

    // Two widgets that differ in tint alone must look the same when they show an asset. The second
    // pair has no asset and must differ, which proves that the colour does reach the widget and
    // that the first comparison means something.
    void assetIsNotTinted()
    {
        AssetOrIcon red(QStringLiteral("assets/tech-icons/docker.png"), QStringLiteral("code"), 40, Qt::red);
        AssetOrIcon green(QStringLiteral("assets/tech-icons/docker.png"), QStringLiteral("code"), 40, Qt::green);
        QCOMPARE(red.grab().toImage(), green.grab().toImage());
        AssetOrIcon redIcon(std::nullopt, QStringLiteral("code"), 40, Qt::red);
        AssetOrIcon greenIcon(std::nullopt, QStringLiteral("code"), 40, Qt::green);
        QVERIFY(redIcon.grab().toImage() != greenIcon.grab().toImage());
    }

    // Two words give their first letters, so "my-app" becomes "MA"; a single word gives its first
    // two, so "Portal" becomes "PO". A blank name hands over to the slug, where "shop_api_v2"
    // gives "SA". A name that has characters but no ASCII letters, such as "---" or "äöü", goes
    // straight to "CV" and does not use the slug. Angle brackets and slashes act as separators, so
    // "<b>x</b>" yields "BX".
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
        // The spaces around the path are deliberate: the URL must be trimmed before it is joined
        // to the host, or they would end up in the middle of the result.
        a.iconUrl = QStringLiteral("  /media/a.png ");
        core::UserProject b;
        b.id = "b";
        b.iconUrl = QStringLiteral("   ");
        const QList<core::UserProject> projects{a, b};
        // Dereferences its argument without checking, so the lookup must pass it a value.
        const auto resolve = [](const std::optional<QString> &value) {
            return QStringLiteral("https://backend.example") + *value;
        };
        QCOMPARE(projectIconUrlForProject("a", projects, resolve).value_or(QString()),
                 QStringLiteral("https://backend.example/media/a.png"));
        // An icon URL of spaces counts as no icon, and so does a project id that isn't in the
        // list. Both give nothing instead of a bare host URL.
        QVERIFY(!projectIconUrlForProject("b", projects, resolve));
        QVERIFY(!projectIconUrlForProject("c", projects, resolve));
    }

    // Each row pairs a URL with the source it must be classified as. Anything that isn't clearly
    // an asset, a plain local file or a web address with a host is refused, apart from a blank
    // value, which means that there is no icon.
    void iconSources_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("source");
        QTest::newRow("blank") << "  " << int(ProjectIconSource::none);
        QTest::newRow("asset") << "assets/branding/logo.png" << int(ProjectIconSource::asset);
        QTest::newRow("local file") << "file:///tmp/icon.png" << int(ProjectIconSource::localFile);
        // The scheme is recognised with one slash as well as three, and in upper case, so these
        // spellings must not slip into another category.
        QTest::newRow("one slash") << "file:/tmp/icon.png" << int(ProjectIconSource::localFile);
        QTest::newRow("upper-case scheme") << "FILE:///tmp/icon.png" << int(ProjectIconSource::localFile);
        QTest::newRow("drive path") << "file:///C:/Users/dev/icon.png" << int(ProjectIconSource::localFile);
        // "%6F" decodes to "o", so the path is an ordinary "/tmp/icon.png". Encoding by itself is
        // no reason to refuse a file.
        QTest::newRow("encoded letter") << "file:///tmp/ic%6Fn.png" << int(ProjectIconSource::localFile);
        // "localhost" is a host: Qt turns it into the share path "//localhost/…".
        QTest::newRow("localhost file") << "file://localhost/tmp/icon.png" << int(ProjectIconSource::refused);
        QTest::newRow("share") << "file://fileserver/share/icon.png" << int(ProjectIconSource::refused);
        // Here the host is empty and the share sits in the path, which reads
        // "//server/share/x.png". A check on the host alone would accept it.
        QTest::newRow("share as path") << "file:////server/share/x.png" << int(ProjectIconSource::refused);
        QTest::newRow("five slashes") << "file://///server/share/x.png" << int(ProjectIconSource::refused);
        // After C++ unescaping the URL contains two real backslashes before "server", the Windows
        // form of a share.
        QTest::newRow("backslashes") << "file:///\\\\server\\share\\x.png" << int(ProjectIconSource::refused);
        // "%2F%2F" becomes two slashes once decoded and "%5C%5C" two backslashes, so the check has
        // to look at the decoded path and not at the raw text.
        QTest::newRow("encoded slashes") << "file:///%2F%2Fserver/share/x.png" << int(ProjectIconSource::refused);
        QTest::newRow("encoded backslashes") << "file:///%5C%5Cserver/share/x.png" << int(ProjectIconSource::refused);
        // One literal slash followed by an encoded one also decodes to a path beginning
        // "//server". The next row mixes a slash with a backslash to the same end.
        QTest::newRow("encoded after one") << "file:/%2Fserver/share/x.png" << int(ProjectIconSource::refused);
        QTest::newRow("slash and backslash") << "file:/%5Cserver/share/x.png" << int(ProjectIconSource::refused);
        // "%3F" decodes to "?", which gives "//?/C:/x.png", the Windows device path form.
        QTest::newRow("device path") << "file:////%3F/C:/x.png" << int(ProjectIconSource::refused);
        // A relative file URL has no fixed place on disk, so it is refused instead of being looked
        // up from the current directory.
        QTest::newRow("relative") << "file:icon.png" << int(ProjectIconSource::refused);
        QTest::newRow("no path") << "file://" << int(ProjectIconSource::refused);
        // A local file has no use for a user name or a query, so a URL carrying either is refused,
        // even where its path alone would pass.
        QTest::newRow("user") << "file://user@/tmp/icon.png" << int(ProjectIconSource::refused);
        QTest::newRow("query") << "file:///tmp/icon.png?x=1" << int(ProjectIconSource::refused);
        QTest::newRow("network") << "https://backend.example/a.png" << int(ProjectIconSource::network);
        QTest::newRow("plain http") << "http://127.0.0.1:8080/a.png" << int(ProjectIconSource::network);
        // The scheme is not enough for a network source: without a host there is nothing to
        // connect to.
        QTest::newRow("no host") << "https:///a.png" << int(ProjectIconSource::refused);
        QTest::newRow("ftp") << "ftp://backend.example/a.png" << int(ProjectIconSource::refused);
        // A backend path has to be resolved to a full URL before it gets here. Unresolved, it is
        // neither a file nor a web address.
        QTest::newRow("unresolved path") << "/media/a.png" << int(ProjectIconSource::refused);
        QTest::newRow("data") << "data:image/png;base64,AAAA" << int(ProjectIconSource::refused);
    }
    void iconSources()
    {
        QFETCH(QString, url);
        QFETCH(int, source);
        QCOMPARE(int(projectIconSourceOf(url)), source);
        // Both classifiers are compared as integers against one expected value, so the numbering
        // of their results has to stay in step.
        QCOMPARE(int(mediaUrlSourceOf(url)), source);
        // A path is handed out exactly when the URL counts as a local file, so a caller can't get
        // one for a refused URL.
        QCOMPARE(localMediaFilePath(url).has_value(), source == int(ProjectIconSource::localFile));
        // Whatever path is returned must not start with two slashes or two backslashes, because
        // Windows would open it as a network location.
        if (const auto path = localMediaFilePath(url))
            QVERIFY2(!path->startsWith(QLatin1String("//")) && !path->startsWith(QLatin1String("\\\\")),
                     qPrintable(*path));
    }

    // The loaders that follow the rule: a refused share path fails without touching the file
    // system, an allowed local file and an asset load, all on a later turn.
    void mediaImages()
    {
        QTemporaryDir dir;
        const QString good = dir.filePath("logo.png");
        QFile file(good);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pngBytes(Qt::red));
        // Closing flushes the bytes to disk, so the loader reads a complete picture.
        file.close();
        const QStringList urls{QUrl::fromLocalFile(good).toString(), QStringLiteral("assets/tech-icons/git.png"),
                               QStringLiteral("file:////server/share/x.png"),
                               QUrl::fromLocalFile(dir.filePath("none.png")).toString()};
        // Matches urls by position: the local file and the asset load, the share path and the
        // missing file do not.
        const QList<bool> loads{true, true, false, false};
        for (int i = 0; i < urls.size(); ++i) {
            QObject context;
            // Empty means no answer yet, which keeps "still waiting" apart from "failed". The
            // callbacks write to it by reference, so the loop waits for an answer before it leaves
            // this scope.
            std::optional<bool> loaded;
            loadMediaImage(
                urls.at(i), 32, &context, [&](const QImage &image) { loaded = !image.isNull(); },
                [&] { loaded = false; });
            // Neither callback may run inside the call itself. Callers can then finish their own
            // setup before an answer arrives.
            QVERIFY(!loaded);
            QTRY_VERIFY(loaded.has_value());
            QCOMPARE(*loaded, loads.at(i));
        }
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
        // Checked with no event loop in between, so the tile must load a local file while it is
        // being constructed, unlike loadMediaImage above.
        QVERIFY(loaded.showsImage());
        ProjectIconTile missing(project, QUrl::fromLocalFile(dir.filePath("none.png")).toString(), 48);
        QVERIFY(!missing.showsImage());
        // The initials come from the name "Shop API", as in the initials table; the slug isn't
        // needed.
        QCOMPARE(missing.placeholderText(), QStringLiteral("SA"));
        // Both spellings of a share, with the server as host and with it in the path, must leave
        // the tile without a picture.
        ProjectIconTile share(project, QStringLiteral("file://fileserver/share/icon.png"), 48);
        QVERIFY(!share.showsImage());
        ProjectIconTile sharePath(project, QStringLiteral("file:////server/share/x.png"), 48);
        QVERIFY(!sharePath.showsImage());
    }

    void networkImages()
    {
        FakeHttpServer server;
        QVERIFY(server.listening());
        server.enqueue("GET", "/icon.png", FakeHttpResponse{200, {}, pngBytes(Qt::blue)});
        server.enqueue("GET", "/broken.png", FakeHttpResponse::text("not an image"));
        server.enqueue("GET", "/missing.png", FakeHttpResponse::empty(404));
        // Declared before the tiles, so it outlives them, since they are given a bare pointer to
        // it.
        NetworkImageLoader loader;

        ProjectIconTile tile(ProjectIconTile::Project{"Shop", "shop"}, server.url("/icon.png").toString(), 48, nullptr,
                             &loader);
        // Attached after the tile has been built, so the result must arrive on a later turn for
        // the spy to see it.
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
        // A cached picture is also announced through the signal, and not before the spy is
        // attached, so users of the tile can treat cached and fresh pictures alike.
        QVERIFY(againResolved.wait(2000));
        QCOMPARE(server.requests().size(), requests);

        // Two different failures with one outcome: a body that can't be decoded as an image, and a
        // 404. Both must report false and leave the initials of "Shop", which are "SH".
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
        // The success callback is empty, so a load that wrongly succeeded would leave failed unset
        // and the check below would time out.
        loader.load(
            QUrl(QStringLiteral("ftp://example.invalid/a.png")), &context, [](const QImage &) {},
            [&] { failed = true; });
        QTRY_VERIFY(failed);
    }
};

// Supplies main() with an application object, which the widgets and pixmaps in these tests need
// before they can be created.
QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
