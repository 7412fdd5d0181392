/*
 * Runs the Python script fake_dropbox.py as a child process and steers it through files in a
 * private folder. The constructor writes the control file, starts the script and turns the event
 * loop until the ports have been read from its output. Faults and the failing upload are kept in
 * members, and each change writes the whole control file anew. What the server received is read
 * back from the log, parsed afresh on each call of requests().
 */
#include "support/FakeDropbox.h"

#include "support/EventLoop.h"
#include "support/ServerProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

namespace testsupport {

namespace {

// These words go into the control file as they stand, so they have to match what the script reads
// there.
QString faultName(FakeDropbox::Fault fault)
{
    switch (fault) {
    case FakeDropbox::Fault::NotFound:
        return QStringLiteral("404");
    case FakeDropbox::Fault::ServerError:
        return QStringLiteral("500");
    case FakeDropbox::Fault::ExpiredToken:
        return QStringLiteral("expired");
    case FakeDropbox::Fault::MalformedJson:
        return QStringLiteral("malformed");
    case FakeDropbox::Fault::CutBody:
        return QStringLiteral("cut");
    case FakeDropbox::Fault::Stall:
        return QStringLiteral("stall");
    }
    return {};
}

} // namespace

FakeDropbox::FakeDropbox(FakeDropboxAccount account)
    : m_account(std::move(account))
{
    // The log and the control file sit beside the root, out of the account's reach.
    static int count = 0;
    // The process id keeps test programs running at once apart, and the counter keeps apart
    // several fakes in one program: a root /tmp/a/root gives /tmp/a/.fake-dropbox-1234-1, then -2.
    m_folder = QDir(m_account.root).absoluteFilePath(QStringLiteral("../.fake-dropbox-%1-%2")
                                                         .arg(QCoreApplication::applicationPid())
                                                         .arg(++count));
    QDir().mkpath(m_folder);
    // Written before the start, so the script has a control file from its first moment.
    writeControl();
    QStringList arguments{QStringLiteral(TD_TEST_SUPPORT_DIR "/fake_dropbox.py"),
                          "--root", m_account.root,
                          "--consumer-key", m_account.consumerKey,
                          "--consumer-secret", m_account.consumerSecret,
                          "--email", m_account.email,
                          "--password", m_account.password,
                          "--control", m_folder + "/control.json",
                          "--log", m_folder + "/log.jsonl"};
    if (!m_account.tlsCertificate.isEmpty())
        arguments << "--tls-cert" << m_account.tlsCertificate << "--tls-key" << m_account.tlsKey;
    // Standard output is searched for the port lines, while standard error is kept apart for
    // m_why.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    endsWithItsTest(m_process);
    m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
    // The anchors work per line, so "content port 4001" is not also taken for the API port.
    static const QRegularExpression apiLine(QStringLiteral("^port (\\d+)$"), QRegularExpression::MultilineOption);
    static const QRegularExpression contentLine(QStringLiteral("^content port (\\d+)$"),
                                                QRegularExpression::MultilineOption);
    QString output;
    waitUntil([&] {
        // Output can arrive in pieces, so it is gathered and searched again from its beginning on
        // each turn.
        output += QString::fromUtf8(m_process.readAllStandardOutput());
        if (const auto m = apiLine.match(output); m.hasMatch())
            m_apiPort = m.captured(1).toUShort();
        if (const auto m = contentLine.match(output); m.hasMatch())
            m_contentPort = m.captured(1).toUShort();
        // A script that has already ended stops the wait at once instead of using up the whole
        // timeout.
        return running() || m_process.state() == QProcess::NotRunning;
    });
    if (!running())
        m_why = QString::fromUtf8(m_process.readAllStandardError()) + m_process.errorString();
}

FakeDropbox::~FakeDropbox()
{
    // The server is stopped before its folder goes, since its log and control file are in there.
    stopServer(m_process);
    QDir(m_folder).removeRecursively();
}

QUrl FakeDropbox::apiAddress() const
{
    // Follows the same test by which the constructor passes the certificate to the script, so the
    // scheme agrees with how the server was started.
    const QString scheme = m_account.tlsCertificate.isEmpty() ? QStringLiteral("http") : QStringLiteral("https");
    return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(m_apiPort));
}

QUrl FakeDropbox::contentAddress() const
{
    const QString scheme = m_account.tlsCertificate.isEmpty() ? QStringLiteral("http") : QStringLiteral("https");
    return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(m_contentPort));
}

void FakeDropbox::setFault(const QString& path, Fault fault)
{
    // A second fault for the same path replaces the first. It stays in the control file until
    // clearFaults().
    m_faults.insert(path, faultName(fault));
    writeControl();
}

void FakeDropbox::clearFaults()
{
    // The number set by failUpload() is not touched and is written out again.
    m_faults.clear();
    writeControl();
}

void FakeDropbox::failUpload(int n)
{
    m_failUpload = n;
    writeControl();
}

void FakeDropbox::writeControl() const
{
    QJsonObject faults;
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it)
        faults.insert(it.key(), it.value());
    // QSaveFile writes to a temporary file and renames it on commit, so the running script never
    // reads a half-written control file.
    QSaveFile file(m_folder + "/control.json");
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(QJsonObject{{"faults", faults}, {"fail_upload", m_failUpload}}).toJson());
    file.commit();
}

QList<FakeDropbox::Request> FakeDropbox::requests() const
{
    QList<Request> requests;
    QFile log(m_folder + "/log.jsonl");
    // No log yet means no requests, not an error.
    if (!log.open(QIODevice::ReadOnly))
        return requests;
    for (const QByteArray& line : log.readAll().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        // Skips the empty piece after the last newline, and also a line that is not complete JSON,
        // such as one still being written; a later call can pick that one up.
        if (o.isEmpty())
            continue;
        Request r;
        r.method = o.value("method").toString();
        r.server = o.value("server").toString();
        r.path = o.value("path").toString();
        const QJsonObject params = o.value("params").toObject();
        // A parameter whose value is not a JSON string is kept under its key with an empty value.
        for (auto it = params.begin(); it != params.end(); ++it)
            r.params.insert(it.key(), it.value().toString());
        r.token = o.value("token").toString();
        r.signatureOk = o.value("signature_ok").toBool();
        r.status = o.value("status").toInt();
        r.fault = o.value("fault").toString();
        requests << r;
    }
    return requests;
}

void FakeDropbox::clearLog()
{
    QFile::remove(m_folder + "/log.jsonl");
}

} // namespace testsupport
