#include "support/NginxSite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace testsupport {

namespace {

// The system picks the port, and the probe lets go of it on return so that nginx can bind it. 0
// means none was found.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// nginx's workers may run as another user: everything they serve is readable by all.
void openUp(const QString& path)
{
    const auto everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
        | QFileDevice::ReadOther;
    // A folder also needs the execute bits, or other users cannot reach the files inside it.
    const bool dir = QFileInfo(path).isDir();
    QFile::setPermissions(path, dir ? everyone | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther
                                    : everyone);
}

// Fills error only on failure, with the program's own error output, and out only on success. The
// program gets two minutes.
bool run(const QString& program, const QStringList& arguments, QString* error, QByteArray* out = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = program + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    if (out)
        *out = process.readAllStandardOutput();
    return true;
}

} // namespace

struct NginxSite::Impl {
    // Declared before nginx and so destroyed after it: the folder is removed once the process
    // object is gone.
    QTemporaryDir dir;
    QString error;
    quint16 httpPort = 0;
    quint16 httpsPort = 0;
    QProcess nginx;

    QString path(const QString& name) const { return dir.filePath(name); }

    // Makes the missing folders on the way. The name is relative to the temporary folder.
    bool write(const QString& name, const QByteArray& bytes)
    {
        const QString file = path(name);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
            error = QStringLiteral("cannot write ") + file;
            return false;
        }
        out.close();
        // A worker needs access to every folder above the file. For www/private/a.html this opens
        // www/private, www and the temporary folder, then stops before touching the system's own
        // folders.
        for (QString at = QFileInfo(file).absolutePath(); at.startsWith(dir.path()); at = QFileInfo(at).absolutePath()) {
            openUp(at);
            if (at == dir.path())
                break;
        }
        openUp(file);
        return true;
    }

    bool makeCertificate()
    {
        return run(QStringLiteral("openssl"),
                   {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                    QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                    QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), path("site.key"),
                    QStringLiteral("-out"), path("site.pem")},
                   &error);
    }

    bool makePasswordFile(const QString& user, const QString& password)
    {
        QByteArray hash;
        if (!run(QStringLiteral("openssl"), {QStringLiteral("passwd"), QStringLiteral("-apr1"), password}, &error, &hash))
            return false;
        // openssl ends the hash with a newline, which is trimmed off to give one "user:hash" line.
        return write(QStringLiteral("htpasswd"), user.toUtf8() + ':' + hash.trimmed() + '\n');
    }

    // Both ports must be chosen before this is called, since their numbers are written into the
    // text.
    QByteArray config() const
    {
        const QByteArray root = dir.path().toUtf8();
        // Used in both server blocks, so HTTP and HTTPS serve the same content. Under /private/
        // the password is required, and /slow/ sends 8 bytes a second, so a transfer there stays
        // under way long enough for a test to act on it.
        const QByteArray server = "        root " + root + "/www;\n"
                                  "        location /private/ { auth_basic \"site\"; auth_basic_user_file " + root
            + "/htpasswd; }\n"
              "        location /slow/ { limit_rate 8; }\n"
              "        location = /missing.html { return 404; }\n";
        // The pid file, logs and temporary paths all lie in the test's own folder, so nginx needs
        // no rights to system folders and separate sites do not collide. The log format puts the
        // Authorization value last because it may contain spaces.
        return "worker_processes 1;\n"
               "pid " + root + "/nginx.pid;\n"
               "error_log " + root + "/error.log;\n"
               "events { worker_connections 64; }\n"
               "http {\n"
               "    types { text/html html; image/jpeg jpg JPG; audio/mpeg mp3; video/mp4 mp4; }\n"
               "    default_type application/octet-stream;\n"
               "    log_format hits '$request_method $request_uri $status $http_authorization';\n"
               "    access_log " + root + "/access.log hits;\n"
               "    client_body_temp_path " + root + "/body;\n"
               "    proxy_temp_path " + root + "/proxy;\n"
               "    fastcgi_temp_path " + root + "/fastcgi;\n"
               "    uwsgi_temp_path " + root + "/uwsgi;\n"
               "    scgi_temp_path " + root + "/scgi;\n"
               "    server {\n"
               "        listen 127.0.0.1:" + QByteArray::number(httpPort) + ";\n" + server +
               "    }\n"
               "    server {\n"
               "        listen 127.0.0.1:" + QByteArray::number(httpsPort) + " ssl;\n"
               "        ssl_certificate " + root + "/site.pem;\n"
               "        ssl_certificate_key " + root + "/site.key;\n" + server +
               "    }\n"
               "}\n";
    }

    bool answers(quint16 port) const
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(1000);
    }

    // The order matters: nginx reads the certificate named in its configuration when it starts,
    // and config() needs the ports. The chain of conditions stops at the first step that fails.
    bool start(const QString& user, const QString& password)
    {
        if (!dir.isValid()) {
            error = QStringLiteral("no temporary folder");
            return false;
        }
        openUp(dir.path());
        httpPort = freePort();
        httpsPort = freePort();
        if (!httpPort || !httpsPort || !makeCertificate() || !makePasswordFile(user, password)
            || !write(QStringLiteral("www/index.html"), "<html><body>site</body></html>")
            || !write(QStringLiteral("nginx.conf"), config()))
            return false;
        // With "daemon off" nginx stays the direct child of this QProcess, so state() and
        // terminate() act on the server itself. The -e option sends errors to the folder's log
        // even before the configuration is read.
        nginx.start(QStringLiteral("nginx"), {QStringLiteral("-p"), dir.path(), QStringLiteral("-c"), path("nginx.conf"),
                                              QStringLiteral("-e"), path("error.log"), QStringLiteral("-g"),
                                              QStringLiteral("daemon off;")});
        if (!nginx.waitForStarted()) {
            error = QStringLiteral("nginx did not start: ") + nginx.errorString();
            return false;
        }
        // Only a guard against a server that never comes up.
        for (int tries = 0; tries < 600 && nginx.state() == QProcess::Running; ++tries) {
            if (answers(httpPort) && answers(httpsPort))
                return true;
            // Serves as the pause between tries, about a minute over 600 of them. It returns early
            // when nginx exits, which then also ends the loop.
            nginx.waitForFinished(100);
        }
        // Reached both when nginx quit and when it never answered; its log usually holds the
        // reason, such as a port already taken.
        QFile log(path("error.log"));
        log.open(QIODevice::ReadOnly);
        error = QStringLiteral("nginx is not answering: ") + QString::fromLocal8Bit(log.readAll());
        return false;
    }
};

NginxSite::NginxSite(const QString& user, const QString& password) : d(std::make_unique<Impl>())
{
    // Some failures, such as finding no free port, leave no text of their own; this keeps error()
    // from being empty after a failed start.
    if (!d->start(user, password) && d->error.isEmpty())
        d->error = QStringLiteral("nginx could not be set up");
}

NginxSite::~NginxSite()
{
    // Asks nginx to stop first and kills it only after ten seconds. The wait comes before the
    // members are destroyed, so nginx is not still writing to the folder as it is removed.
    if (d->nginx.state() == QProcess::Running) {
        d->nginx.terminate();
        if (!d->nginx.waitForFinished(10000))
            d->nginx.kill();
        d->nginx.waitForFinished(10000);
    }
}

bool NginxSite::isRunning() const { return d->nginx.state() == QProcess::Running; }
QString NginxSite::error() const { return d->error; }

// The path must begin with a slash: "/a.jpg" is written to www/a.jpg. A failed write shows only in
// error().
void NginxSite::addFile(const QString& path, const QByteArray& bytes) { d->write(QStringLiteral("www") + path, bytes); }

QUrl NginxSite::http(const QString& pathAndQuery) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(d->httpPort).arg(pathAndQuery));
}

QUrl NginxSite::https(const QString& pathAndQuery) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(d->httpsPort).arg(pathAndQuery));
}

QString NginxSite::certificatePath() const { return d->path(QStringLiteral("site.pem")); }

// Reads the whole log anew at each call, in the order nginx wrote it. A log that cannot be opened
// gives an empty list.
QList<NginxSite::Hit> NginxSite::hits() const
{
    QFile log(d->path(QStringLiteral("access.log")));
    QList<Hit> out;
    if (!log.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : log.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // Skips the empty piece after the last newline.
        if (fields.size() < 4)
            continue;
        // An Authorization value such as "Basic abc" was split at its space, so everything from
        // the fourth field on is joined again. nginx logs "-" when the header was not sent.
        out.append({fields[0], fields[1], fields[2].toInt(), fields.mid(3).join(' ')});
    }
    return out;
}

// The target has to match exactly as the client sent it, query and escapes included.
QList<NginxSite::Hit> NginxSite::hitsFor(const QByteArray& target) const
{
    QList<Hit> out;
    for (const Hit& hit : hits())
        if (hit.target == target)
            out.append(hit);
    return out;
}

} // namespace testsupport
