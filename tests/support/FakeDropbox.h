#pragma once
// The Dropbox REST service of tests/support/fake_dropbox.py on 127.0.0.1: an API server and a
// content server over a folder that is the account's "dropbox" root. It checks the OAuth
// signature of every request, keeps a log of them, and fails chosen requests on demand.
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QUrl>

namespace testsupport {

struct FakeDropboxAccount {
    QString root; // the account's files
    QString consumerKey = QStringLiteral("test-consumer-key");
    QString consumerSecret = QStringLiteral("test-consumer-secret");
    QString email = QStringLiteral("reader@example.com");
    QString password = QStringLiteral("open sesame");
    // Both set: the servers speak HTTPS with this certificate (see LoopbackTls.h).
    QString tlsCertificate;
    QString tlsKey;
};

class FakeDropbox {
public:
    struct Request {
        QString method;
        QString server; // "api" or "content"
        QString path;   // decoded, "/0/metadata/dropbox/Docs"
        QMap<QString, QString> params; // query and form, without the OAuth ones
        QString token;
        bool signatureOk = false;
        int status = 0;
        QString fault; // the failure it was answered with, if any
    };
    enum class Fault {
        NotFound,      // 404 {"error": ...}
        ServerError,   // 500 {"error": ...}
        ExpiredToken,  // 401 {"error": ...}
        MalformedJson, // 200 with a body that is not JSON
        CutBody,       // a Content-Length larger than the body, then the connection closes
        Stall,         // read and never answered
    };

    // Starts the service; running() tells whether it came up, why() why not.
    explicit FakeDropbox(FakeDropboxAccount account);
    ~FakeDropbox();
    FakeDropbox(const FakeDropbox&) = delete;
    FakeDropbox& operator=(const FakeDropbox&) = delete;

    bool running() const { return m_apiPort != 0 && m_contentPort != 0; }
    QString why() const { return m_why; }
    const FakeDropboxAccount& account() const { return m_account; }
    QUrl apiAddress() const;
    QUrl contentAddress() const;

    // The request whose decoded path is `path` ("/0/files/dropbox/a.txt") is answered with
    // `fault` until cleared.
    void setFault(const QString& path, Fault fault);
    void clearFaults();
    // The n-th upload since the start (from 1) is answered 500; 0 for none.
    void failUpload(int n);

    // Every request answered so far, in order.
    QList<Request> requests() const;
    void clearLog();

private:
    void writeControl() const;

    FakeDropboxAccount m_account;
    QString m_folder;
    QProcess m_process;
    quint16 m_apiPort = 0;
    quint16 m_contentPort = 0;
    QString m_why;
    QMap<QString, QString> m_faults;
    int m_failUpload = 0;
};

} // namespace testsupport
