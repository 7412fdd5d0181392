#include "support/WebDavServers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <netinet/in.h>
#include <pwd.h>
#include <csignal>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Only guards against a server that never comes up or never answers: a loaded two-core machine
// can take seconds over what takes milliseconds alone.
constexpr int kGuardMs = 60000;
constexpr int kStartAttempts = 3;

// A loopback socket with time-outs, closed when it goes.
class Socket {
public:
    explicit Socket(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return;
        timeval guard{10, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &guard, sizeof guard);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool connected() const { return m_connected; }

    // Sends `request` and reads until the server closes; false when it did not answer.
    bool exchange(const QByteArray& request)
    {
        if (!m_connected || ::send(m_fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size())
            return false;
        char buffer[4096];
        qint64 got = 0;
        for (ssize_t n; (n = ::recv(m_fd, buffer, sizeof buffer, 0)) != 0;) {
            if (n < 0)
                return false;
            got += n;
        }
        return got > 0;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

// A port nobody listens on now; the server may still lose it to another process before it
// binds, which the starts below try again after.
quint16 freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// A test stopped by a signal or a time-out never runs its destructors: the server then goes
// with it instead of holding its port and folder.
void endsWithItsTest(QProcess& server)
{
    server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// Waits until `server` accepts connections on `port` and says it is `ready`, or has ended.
bool waitUntilAnswering(QProcess& server, quint16 port, const std::function<bool()>& ready = {})
{
    const QDeadlineTimer guard(kGuardMs);
    while (server.state() != QProcess::NotRunning && !guard.hasExpired()) {
        if (Socket(port).connected() && (!ready || ready()))
            return true;
        server.waitForFinished(50);
    }
    return false;
}

void stop(QProcess& server)
{
    if (server.state() == QProcess::NotRunning)
        return;
    server.terminate();
    if (!server.waitForFinished(30000)) {
        server.kill();
        server.waitForFinished(30000);
    }
}

QString lastLines(const QString& path, int lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QStringList all = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (all.size() > lines)
        all = all.mid(all.size() - lines);
    return all.join(QLatin1Char('\n'));
}

// Runs `launch` (empty when the server came up, else why not) again while the port it chose was
// taken by another process before the server could bind it.
QString launchOnAFreePort(const std::function<QString()>& launch)
{
    QString failure;
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        failure = launch();
        if (!failure.contains(QLatin1String("address already in use"), Qt::CaseInsensitive))
            break;
    }
    return failure;
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool runningAsRoot() { return ::geteuid() == 0; }

// httpd's workers drop to www-data when it is started as root; what they write must be theirs.
bool giveToWorkers(const QString& path)
{
    if (!runningAsRoot())
        return true;
    const passwd* workers = ::getpwnam("www-data");
    return workers && ::chown(QFile::encodeName(path).constData(), workers->pw_uid, workers->pw_gid) == 0;
}

// The first folder from `path` up that others may not pass through, or none.
QString closedFolderAbove(const QString& path)
{
    for (QString at = QFileInfo(path).absoluteFilePath(); !at.isEmpty() && at != QLatin1String("/");
         at = QFileInfo(at).absolutePath()) {
        struct stat info{};
        if (::stat(QFile::encodeName(at).constData(), &info) != 0 || !(info.st_mode & S_IXOTH))
            return at;
    }
    return QString();
}

QByteArray basicPasswordLine(const QByteArray& user, const QByteArray& password)
{
    return user + ":{SHA}" + QCryptographicHash::hash(password, QCryptographicHash::Sha1).toBase64() + '\n';
}

QByteArray digestPasswordLine(const QByteArray& user, const QByteArray& realm, const QByteArray& password)
{
    return user + ':' + realm + ':'
        + QCryptographicHash::hash(user + ':' + realm + ':' + password, QCryptographicHash::Md5).toHex() + '\n';
}

// Requests under this path only mark how far the access log has been written.
constexpr char kLogMark[] = "/.access-log-mark/";

} // namespace

struct ApacheWebDav::Impl {
    QString folder;
    quint16 port = 0;
    QProcess httpd;
    mutable std::atomic<int> marks{0};

    QString path(const QString& name) const { return folder + QLatin1Char('/') + name; }

    QByteArray config() const
    {
        const QByteArray at = QFile::encodeName(folder);
        const QByteArray modules = "/usr/lib/apache2/modules/";
        QByteArray text = "ServerRoot " + at + "\n"
                          "ServerName 127.0.0.1\n"
                          "Listen 127.0.0.1:" + QByteArray::number(port) + "\n";
        if (runningAsRoot())
            text += "User www-data\nGroup www-data\n";
        text += "PidFile " + at + "/httpd.pid\n"
                "DefaultRuntimeDir " + at + "/run\n"
                "ErrorLog " + at + "/error.log\n"
                "LogFormat \"%>s %r\" answered\n"
                "CustomLog " + at + "/access.log answered\n"
                // A few workers are plenty for one test; the defaults start three processes.
                "StartServers 1\nServerLimit 2\nThreadLimit 16\nThreadsPerChild 16\n"
                "MinSpareThreads 1\nMaxSpareThreads 32\nMaxRequestWorkers 32\n"
                // The benchmarks send a whole GiB in one PUT, past httpd's default limit.
                "LimitRequestBody 0\n";
        for (const char* module : {"mpm_event", "authz_core", "authn_core", "authn_file", "authz_user", "auth_basic",
                                   "auth_digest", "dav", "dav_fs"})
            text += "LoadModule " + QByteArray(module) + "_module " + modules + "mod_" + module + ".so\n";
        text += "DavLockDB " + at + "/lock/DavLock\n"
                "DocumentRoot " + at + "/root\n"
                "<Directory />\n  AllowOverride None\n</Directory>\n"
                "<Location /open>\n  Dav On\n</Location>\n"
                "<Location /basic>\n  Dav On\n  AuthType Basic\n  AuthName dav\n"
                "  AuthUserFile " + at + "/basic.passwords\n  Require valid-user\n</Location>\n"
                "<Location /digest>\n  Dav On\n  AuthType Digest\n  AuthName dav\n  AuthDigestProvider file\n"
                "  AuthUserFile " + at + "/digest.passwords\n  Require valid-user\n</Location>\n";
        return text;
    }

    QString prepare()
    {
        if (!QFileInfo(folder).isDir())
            return QStringLiteral("no folder %1").arg(folder);
        if (!QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                               | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                               | QFileDevice::ReadOther | QFileDevice::ExeOther))
            return QStringLiteral("cannot open %1 to httpd's workers").arg(folder);
        if (runningAsRoot()) {
            const QString closed = closedFolderAbove(folder);
            if (!closed.isEmpty())
                return QStringLiteral("httpd's workers (www-data) cannot reach %1: %2 is closed to others")
                    .arg(folder, closed);
        }
        QDir dir(folder);
        for (const char* sub : {"root", "root/basic", "root/digest", "root/open", "lock", "run"}) {
            if (!dir.mkpath(QString::fromLatin1(sub)))
                return QStringLiteral("cannot make %1").arg(path(QString::fromLatin1(sub)));
        }
        for (const char* sub : {"root", "root/basic", "root/digest", "root/open", "lock"}) {
            if (!giveToWorkers(path(QString::fromLatin1(sub))))
                return QStringLiteral("cannot give %1 to www-data").arg(path(QString::fromLatin1(sub)));
        }
        const auto readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
            | QFileDevice::ReadOther;
        if (!writeAll(path(QStringLiteral("basic.passwords")), basicPasswordLine("bob", "secret"))
            || !writeAll(path(QStringLiteral("digest.passwords")), digestPasswordLine("alice", "dav", "secret"))
            || !QFile::setPermissions(path(QStringLiteral("basic.passwords")), readable)
            || !QFile::setPermissions(path(QStringLiteral("digest.passwords")), readable))
            return QStringLiteral("cannot write the password files in %1").arg(folder);
        return QString();
    }

    // One try on a fresh port; the error log's end when it fails.
    QString launch()
    {
        port = freePort();
        if (!port)
            return QStringLiteral("no free port");
        QFile::remove(path(QStringLiteral("error.log")));
        QFile::remove(path(QStringLiteral("httpd.pid")));
        if (!writeAll(path(QStringLiteral("httpd.conf")), config()))
            return QStringLiteral("cannot write %1").arg(path(QStringLiteral("httpd.conf")));
        httpd.setProcessChannelMode(QProcess::MergedChannels);
        httpd.setStandardOutputFile(path(QStringLiteral("httpd.out")));
        endsWithItsTest(httpd);
        httpd.start(QStringLiteral("apache2"),
                    {QStringLiteral("-f"), path(QStringLiteral("httpd.conf")), QStringLiteral("-DFOREGROUND")});
        if (!httpd.waitForStarted())
            return QStringLiteral("apache2 did not start: %1 (is the apache2 package installed?)").arg(httpd.errorString());
        // httpd listens before it opens its logs, and may still give up after answering: only
        // the process id it writes once they are open says that it is there to stay.
        const auto wrotePid = [this] {
            QFile pid(path(QStringLiteral("httpd.pid")));
            return pid.open(QIODevice::ReadOnly) && pid.readAll().trimmed().toLongLong() == httpd.processId();
        };
        if (waitUntilAnswering(httpd, port, wrotePid))
            return QString();
        stop(httpd);
        QString log = lastLines(path(QStringLiteral("error.log")), 20);
        if (log.isEmpty())
            log = lastLines(path(QStringLiteral("httpd.out")), 20);
        return QStringLiteral("httpd did not answer on 127.0.0.1:%1:\n%2").arg(port).arg(log);
    }
};

ApacheWebDav::ApacheWebDav(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

std::unique_ptr<ApacheWebDav> ApacheWebDav::start(const QString& folder, QString* why)
{
    auto impl = std::make_unique<Impl>();
    impl->folder = QFileInfo(folder).absoluteFilePath();
    QString failure = impl->prepare();
    if (failure.isEmpty())
        failure = launchOnAFreePort([&] { return impl->launch(); });
    if (failure.isEmpty())
        return std::unique_ptr<ApacheWebDav>(new ApacheWebDav(std::move(impl)));
    if (why)
        *why = failure;
    return nullptr;
}

ApacheWebDav::~ApacheWebDav() { stop(d->httpd); }

quint16 ApacheWebDav::port() const { return d->port; }
qint64 ApacheWebDav::processId() const { return d->httpd.processId(); }

QString ApacheWebDav::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port) + path;
}

QString ApacheWebDav::documentRoot() const { return d->path(QStringLiteral("root")); }

bool ApacheWebDav::writeFile(const QString& relativePath, const QByteArray& bytes) const
{
    const QString root = documentRoot();
    const QString file = QDir::cleanPath(root + QLatin1Char('/') + relativePath);
    if (!file.startsWith(root + QLatin1Char('/')))
        return false;
    // Each folder made on the way belongs to the workers too, or they could not write into it.
    QStringList made;
    for (QString at = QFileInfo(file).absolutePath(); at != root && !QFileInfo::exists(at);
         at = QFileInfo(at).absolutePath())
        made.prepend(at);
    for (const QString& folder : made) {
        if (!QDir().mkdir(folder) || !giveToWorkers(folder))
            return false;
    }
    return writeAll(file, bytes) && giveToWorkers(file);
}

QStringList ApacheWebDav::accessLog() const
{
    // httpd writes a request's line only after its answer has gone out, so the answer a test has
    // just read may not be in the log yet. A request of our own is logged after it: once its line
    // is there, so are those of the answers that came before it.
    const QByteArray mark = kLogMark + QByteArray::number(d->marks.fetch_add(1));
    Socket(d->port).exchange("GET " + mark + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QStringList lines;
    const QDeadlineTimer guard(kGuardMs);
    for (bool marked = false; !marked && !guard.hasExpired() && d->httpd.state() == QProcess::Running;) {
        QFile log(d->path(QStringLiteral("access.log")));
        lines.clear();
        if (log.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : log.readAll().split('\n')) {
                // "<status> <method> <target> <protocol>"
                const QList<QByteArray> fields = line.split(' ');
                if (fields.size() < 4)
                    continue;
                const QByteArray target = fields.mid(2, fields.size() - 3).join(' ');
                if (target.startsWith(kLogMark)) {
                    marked = marked || target == mark;
                    continue;
                }
                lines.append(QString::fromUtf8(fields[1] + ' ' + target + ' ' + fields[0]));
            }
        }
        if (!marked)
            ::usleep(10000);
    }
    return lines;
}

QString ApacheWebDav::errorLogTail(int lines) const { return lastLines(d->path(QStringLiteral("error.log")), lines); }

struct RcloneWebDav::Impl {
    QTemporaryDir work;
    quint16 port = 0;
    QProcess rclone;

    QString launch(const QString& root, const QString& user, const QString& password)
    {
        port = freePort();
        if (!port)
            return QStringLiteral("no free port");
        const QString log = work.filePath(QStringLiteral("rclone.log"));
        QFile::remove(log);
        rclone.setProcessChannelMode(QProcess::MergedChannels);
        rclone.setStandardOutputFile(work.filePath(QStringLiteral("rclone.out")));
        // Its own configuration and cache, so that nothing of the user's is read or written; files
        // a test puts into the root are seen at the next listing.
        endsWithItsTest(rclone);
        rclone.start(QStringLiteral("rclone"),
                     {QStringLiteral("serve"), QStringLiteral("webdav"), root, QStringLiteral("--addr"),
                      QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--user"), user, QStringLiteral("--pass"),
                      password, QStringLiteral("--config"), work.filePath(QStringLiteral("rclone.conf")),
                      QStringLiteral("--cache-dir"), work.filePath(QStringLiteral("cache")),
                      QStringLiteral("--dir-cache-time"), QStringLiteral("0s"), QStringLiteral("--log-file"), log});
        if (!rclone.waitForStarted())
            return QStringLiteral("rclone did not start: %1 (is the rclone package installed?)").arg(rclone.errorString());
        if (waitUntilAnswering(rclone, port))
            return QString();
        stop(rclone);
        QString tail = lastLines(log, 20);
        if (tail.isEmpty())
            tail = lastLines(work.filePath(QStringLiteral("rclone.out")), 20);
        return QStringLiteral("rclone did not answer on 127.0.0.1:%1:\n%2").arg(port).arg(tail);
    }
};

RcloneWebDav::RcloneWebDav(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

std::unique_ptr<RcloneWebDav> RcloneWebDav::start(const QString& root, const QString& user, const QString& password,
                                                  QString* why)
{
    auto impl = std::make_unique<Impl>();
    QString failure;
    if (!impl->work.isValid())
        failure = QStringLiteral("no temporary folder for rclone");
    else if (!QFileInfo(root).isDir())
        failure = QStringLiteral("no folder %1").arg(root);
    if (failure.isEmpty())
        failure = launchOnAFreePort([&] { return impl->launch(root, user, password); });
    if (failure.isEmpty())
        return std::unique_ptr<RcloneWebDav>(new RcloneWebDav(std::move(impl)));
    if (why)
        *why = failure;
    return nullptr;
}

RcloneWebDav::~RcloneWebDav() { stop(d->rclone); }

quint16 RcloneWebDav::port() const { return d->port; }

QString RcloneWebDav::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port) + path;
}

} // namespace testsupport
