// Git set up from its card in the composed program: the token is asked for with the session's
// own credentials, and the identity and the credentials land in Git's files of the profile.
#include "roads/road_kit.h"

#include "core/di.h"
#include "core/session/auth_session_service.h"

#include <QFile>
#include <QUrl>

namespace {

QString profileFile(const QString &relative)
{
    QFile file(roads::profile().folder + QLatin1Char('/') + relative);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

int tokenRequests(const QString &credentials)
{
    int count = 0;
    for (const roads::StandInRequest &request : roads::standInRequests()) {
        if (request.method == u"POST" && request.path == u"/my/gitlab-tokens/ensure-native-app" &&
            (credentials.isEmpty() || request.credentials == credentials))
            ++count;
    }
    return count;
}

} // namespace

class RoadGitSetup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void configureGitFromItsCard()
    {
        ROAD_VERIFY(roads::waitFor(QStringLiteral("main-scaffold-shell"), 240000));
        ROAD_CLICK(QStringLiteral("local-tab-dev-setup"));
        ROAD_WAIT(QStringLiteral("local-dev-setup-tool-git-install"));

        // Git's files of the app are gone (the start set them up once); the card sets them up
        // again, with a token asked for in the session's name.
        const QString config = QStringLiteral(".config/application-corvane/workspace-git.config");
        const QString credentials = QStringLiteral(".config/application-corvane/workspace-git-credentials");
        QFile::remove(roads::profile().folder + QLatin1Char('/') + config);
        QFile::remove(roads::profile().folder + QLatin1Char('/') + credentials);
        const int before = tokenRequests({});
        ROAD_CLICK(QStringLiteral("local-dev-setup-tool-git-install"));
        ROAD_WAIT(QStringLiteral("gitSetupContent"));

        QTRY_VERIFY_WITH_TIMEOUT(profileFile(config).contains(u"dev@example.test"), 120000);
        QVERIFY2(profileFile(config).contains(u"Dev Eloper"), qPrintable(profileFile(config)));
        const QString stored = QStringLiteral("https://dev%40example.test:") + roads::profile().gitToken +
            QStringLiteral("@") + QUrl(roads::profile().gitOrigin).host();
        QTRY_VERIFY_WITH_TIMEOUT(profileFile(credentials).contains(stored), 120000);
        QVERIFY(profileFile(QStringLiteral(".gitconfig")).contains(u"application-corvane workspace git scope"));

        const std::optional<QString> accessToken = core::di.get<core::AuthSessionService>().accessToken();
        QVERIFY(accessToken.has_value());
        const QString bearer = roads::credentialsFingerprint(QStringLiteral("Bearer ") + *accessToken);
        QVERIFY(tokenRequests({}) > before);
        QCOMPARE(tokenRequests(bearer), tokenRequests({}));
    }
};

CORVANE_ROAD_MAIN(RoadGitSetup, roads::Mode::workspace)
#include "tst_road_git_setup.moc"
