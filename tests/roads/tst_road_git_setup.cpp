// Git set up from its card in the composed program: the token is asked for with the session's
// own credentials, and the identity and the credentials land in Git's files of the profile.
#include "roads/road_kit.h"

#include "core/di.h"
#include "core/session/auth_session_service.h"

#include <QFile>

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
        // Git without an identity on this computer: its card offers to configure it.
        ROAD_CLICK(QStringLiteral("local-dev-setup-tool-git-install"));

        // The identity's set-up runs in its dialog, which closes itself; the set-up dialog follows.
        ROAD_WAIT(QStringLiteral("gitSetupContent"));
        const std::optional<QString> accessToken = core::di.get<core::AuthSessionService>().accessToken();
        QVERIFY(accessToken.has_value());
        const QString bearer = roads::credentialsFingerprint(QStringLiteral("Bearer ") + *accessToken);
        const int before = tokenRequests({});
        ROAD_CLICK(QStringLiteral("gitSetupCheck"));
        QTRY_VERIFY_WITH_TIMEOUT(tokenRequests({}) > before, 60000);
        QCOMPARE(tokenRequests(bearer), tokenRequests({}));

        const QString config = profileFile(QStringLiteral(".config/application-corvane/workspace-git.config"));
        QVERIFY2(config.contains(u"Dev Eloper") && config.contains(u"dev@example.test"), qPrintable(config));
        QTRY_VERIFY_WITH_TIMEOUT(profileFile(QStringLiteral(".config/application-corvane/workspace-git-credentials"))
                                     .contains(QStringLiteral("dev%40example.test:")),
                                 60000);
        QVERIFY(profileFile(QStringLiteral(".gitconfig")).contains(u"application-corvane workspace git scope"));
    }
};

CORVANE_ROAD_MAIN(RoadGitSetup, roads::Mode::workspace)
#include "tst_road_git_setup.moc"
