#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>

// A self-signed certificate for 127.0.0.1 with its key, made fresh by openssl for a test that
// needs a real TLS peer on loopback.
struct LoopbackTlsIdentity
{
    QSslCertificate certificate;
    QSslKey key;
    // Why there is none: no TLS backend, no openssl (a reason to skip), or openssl failed.
    QString missing;
    bool skip = false;

    bool isValid() const { return !certificate.isNull() && !key.isNull(); }
    // A server end presenting this identity, asking nothing of its clients.
    QSslConfiguration serverConfiguration() const;
};

LoopbackTlsIdentity makeLoopbackTlsIdentity();
