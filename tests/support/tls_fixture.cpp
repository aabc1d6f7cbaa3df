/*
 * Makes a throwaway certificate and key by running the openssl tool in a temporary directory, then
 * loads both into memory and can wrap them in a server configuration. Every failure returns early
 * or falls through with the reason in missing, so callers look at isValid() and skip before using
 * the result.
 */
#include "support/tls_fixture.h"

#include <QFile>
#include <QProcess>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTemporaryDir>

// Works on a copy of the default configuration, so the process-wide default stays as it was.
QSslConfiguration LoopbackTlsIdentity::serverConfiguration() const
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(certificate);
    config.setPrivateKey(key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    return config;
}

LoopbackTlsIdentity makeLoopbackTlsIdentity()
{
    LoopbackTlsIdentity identity;
    // skip is set only when the machine lacks a prerequisite; later failures leave it false, so a
    // test can tell "cannot run here" from "went wrong".
    if (!QSslSocket::supportsSsl()) {
        identity.missing = QStringLiteral("no TLS backend");
        identity.skip = true;
        return identity;
    }
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        identity.missing = QStringLiteral("openssl is not on PATH");
        identity.skip = true;
        return identity;
    }
    // The directory is deleted on return, so both files must be read into memory before then.
    QTemporaryDir dir;
    QProcess make;
    // -nodes leaves the key unencrypted, so it loads below without a passphrase, and -subj keeps
    // openssl from prompting for a name. The subjectAltName entry is of type IP because clients
    // connect by address.
    const QStringList arguments = {QStringLiteral("req"),
                                   QStringLiteral("-x509"),
                                   QStringLiteral("-newkey"),
                                   QStringLiteral("ec"),
                                   QStringLiteral("-pkeyopt"),
                                   QStringLiteral("ec_paramgen_curve:prime256v1"),
                                   QStringLiteral("-nodes"),
                                   QStringLiteral("-keyout"),
                                   dir.filePath("key.pem"),
                                   QStringLiteral("-out"),
                                   dir.filePath("cert.pem"),
                                   QStringLiteral("-days"),
                                   QStringLiteral("1"),
                                   QStringLiteral("-subj"),
                                   QStringLiteral("/CN=127.0.0.1"),
                                   QStringLiteral("-addext"),
                                   QStringLiteral("subjectAltName=IP:127.0.0.1")};
    make.start(openssl, arguments);
    // waitForFinished is also false when the program did not start or ran past 30 seconds; the
    // error text may then be empty.
    if (!make.waitForFinished(30000) || make.exitCode() != 0) {
        identity.missing =
            QStringLiteral("openssl could not make a certificate: ") + QString::fromUtf8(make.readAllStandardError());
        return identity;
    }
    const auto certificates = QSslCertificate::fromPath(dir.filePath("cert.pem"));
    QFile keyFile(dir.filePath("key.pem"));
    if (certificates.size() != 1 || !keyFile.open(QIODevice::ReadOnly)) {
        identity.missing = QStringLiteral("openssl's certificate could not be read");
        return identity;
    }
    identity.certificate = certificates.first();
    // The algorithm has to match the "ec" passed to -newkey, or the key comes out null.
    identity.key = QSslKey(keyFile.readAll(), QSsl::Ec);
    if (identity.key.isNull())
        identity.missing = QStringLiteral("openssl's key could not be read");
    return identity;
}
