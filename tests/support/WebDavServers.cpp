/*
 * Runs real Apache httpd and rclone WebDAV servers as child processes for tests. Each server keeps
 * its settings, port and QProcess in an Impl, whose prepare() and launch() return an empty string
 * on success and otherwise the reason for the failure. start() fills the Impl and passes it to
 * prepareAndLaunch with a function that moves it into the finished object, and the destructor
 * stops the process. For httpd, prepare() lays out the folders and password files that the text
 * from config() points at, so both must agree on names and on the realm.
 */
#include "support/WebDavServers.h"

#include "support/ServerProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

bool runningAsRoot() { return ::geteuid() == 0; }

// httpd's workers drop to www-data when it is started as root; what they write must be theirs.
bool giveToWorkers(const QString& path)
{
    // Without root httpd cannot switch users, so it runs as the test's own user, who already owns
    // the files made here.
    if (!runningAsRoot())
        return true;
    const passwd* workers = ::getpwnam("www-data");
    // getpwnam gives null when there is no www-data user; that must be tested before its ids are
    // read, and counts as failure.
    return workers && ::chown(QFile::encodeName(path).constData(), workers->pw_uid, workers->pw_gid) == 0;
}

// The first folder from `path` up that others may not pass through, or none.
QString closedFolderAbove(const QString& path)
{
    // For /tmp/a/b this looks at /tmp/a/b, /tmp/a and /tmp in turn, and stops before "/" itself.
    for (QString at = QFileInfo(path).absoluteFilePath(); !at.isEmpty() && at != QLatin1String("/");
         at = QFileInfo(at).absolutePath()) {
        struct stat info{};
        // A folder that cannot be examined counts as closed. Only the execute bit for others is
        // looked at, so a folder open to www-data through its group is still reported.
        if (::stat(QFile::encodeName(at).constData(), &info) != 0 || !(info.st_mode & S_IXOTH))
            return at;
    }
    return QString();
}

// The {SHA} form takes the base64 of the raw 20-byte digest, 28 characters, not its hex digits.
QByteArray basicPasswordLine(const QByteArray& user, const QByteArray& password)
{
    return user + ":{SHA}" + QCryptographicHash::hash(password, QCryptographicHash::Sha1).toBase64() + '\n';
}

// The realm is part of the hash, so it must equal the AuthName of the location that uses the file.
// For alice the line is "alice:dav:" and then 32 hex digits.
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
    // Numbers the marker requests of accessLog(), which is const, hence mutable; being atomic, it
    // gives each call a number of its own even when threads call at once.
    mutable std::atomic<int> marks{0};

    QString path(const QString& name) const { return folder + QLatin1Char('/') + name; }

    // Writes the current port and folder into the text, so it has to be called after launch() has
    // chosen the port.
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
        // Each name makes one line: "dav" gives "LoadModule dav_module
        // /usr/lib/apache2/modules/mod_dav.so".
        for (const char* module : {"mpm_event", "authz_core", "authn_core", "authn_file", "authz_user", "auth_basic",
                                   "auth_digest", "dav", "dav_fs"})
            text += "LoadModule " + QByteArray(module) + "_module " + modules + "mod_" + module + ".so\n";
        // DavLock is the base name of the lock database, which the workers create themselves; that
        // is why prepare() hands them the lock folder.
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
        // Mode 0755. This comes before the check for closed folders, which begins with this very
        // folder and would otherwise report a private temporary one.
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
        // Ownership is not passed down to subfolders, so each is named. "run" is not in this list
        // and stays with the user running the test.
        for (const char* sub : {"root", "root/basic", "root/digest", "root/open", "lock"}) {
            if (!giveToWorkers(path(QString::fromLatin1(sub))))
                return QStringLiteral("cannot give %1 to www-data").arg(path(QString::fromLatin1(sub)));
        }
        // Mode 0644: the workers read the password files while serving requests, and under root
        // they are neither owner nor necessarily in the group.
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
        port = freeLoopbackPort();
        if (!port)
            return QStringLiteral("no free port");
        // A failed try may have left these behind; the tail reported below should tell of this try
        // alone, and an old process id should not be there to compare with.
        QFile::remove(path(QStringLiteral("error.log")));
        QFile::remove(path(QStringLiteral("httpd.pid")));
        if (!writeAll(path(QStringLiteral("httpd.conf")), config()))
            return QStringLiteral("cannot write %1").arg(path(QStringLiteral("httpd.conf")));
        // Both output streams go to one file, which catches what httpd says before it has opened
        // its error log.
        httpd.setProcessChannelMode(QProcess::MergedChannels);
        httpd.setStandardOutputFile(path(QStringLiteral("httpd.out")));
        endsWithItsTest(httpd);
        // In the foreground httpd does not detach, so the process QProcess started is the server
        // itself. The process id check below and the stopping both depend on that.
        httpd.start(QStringLiteral("apache2"),
                    {QStringLiteral("-f"), path(QStringLiteral("httpd.conf")), QStringLiteral("-DFOREGROUND")});
        if (!httpd.waitForStarted())
            return QStringLiteral("apache2 did not start: %1 (is the apache2 package installed?)").arg(httpd.errorString());
        // httpd listens before it opens its logs, and may still give up after answering: only
        // the process id it writes once they are open says that it is there to stay.
        const auto wrotePid = [this] {
            // A missing file means not yet. The file holds the number and a newline, which
            // trimmed() takes off before the comparison.
            QFile pid(path(QStringLiteral("httpd.pid")));
            return pid.open(QIODevice::ReadOnly) && pid.readAll().trimmed().toLongLong() == httpd.processId();
        };
        if (waitUntilAnswering(httpd, port, wrotePid))
            return QString();
        // Stopped before its log is read, so that the tail holds its last words and the same
        // QProcess can be started again for another try.
        stopServer(httpd);
        QString log = lastLines(path(QStringLiteral("error.log")), 20);
        if (log.isEmpty())
            log = lastLines(path(QStringLiteral("httpd.out")), 20);
        // The log goes in last: put in before the port, a "%1" or "%2" inside its text would be
        // taken for a place to fill.
        return QStringLiteral("httpd did not answer on 127.0.0.1:%1:\n%2").arg(port).arg(log);
    }
};

ApacheWebDav::ApacheWebDav(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

std::unique_ptr<ApacheWebDav> ApacheWebDav::start(const QString& folder, QString* why)
{
    auto impl = std::make_unique<Impl>();
    // Made absolute because the path is written into httpd's configuration, where a relative one
    // would not be resolved against the test's working directory.
    impl->folder = QFileInfo(folder).absoluteFilePath();
    // Moving the pointer leaves the Impl where it is, so the reference passed here stays good.
    // Plain new is used because make_unique cannot reach the private constructor.
    return prepareAndLaunch(*impl, why, [&] {
        return std::unique_ptr<ApacheWebDav>(new ApacheWebDav(std::move(impl)));
    });
}

ApacheWebDav::~ApacheWebDav() { stopServer(d->httpd); }

quint16 ApacheWebDav::port() const { return d->port; }
// QProcess gives 0 once the server is no longer running.
qint64 ApacheWebDav::processId() const { return d->httpd.processId(); }

QString ApacheWebDav::url(const QString& path) const
{
    // Nothing is put between port and path, so the path needs its leading slash. It is added after
    // arg() has run, so its percent signs are never read as markers.
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port) + path;
}

QString ApacheWebDav::documentRoot() const { return d->path(QStringLiteral("root")); }

bool ApacheWebDav::writeFile(const QString& relativePath, const QByteArray& bytes) const
{
    const QString root = documentRoot();
    // Resolves ".." before the comparison: "basic/../x" becomes root/x and passes, while "../x"
    // lands beside the root and is refused. An empty path gives the root itself, which lacks the
    // slash and is refused too.
    const QString file = QDir::cleanPath(root + QLatin1Char('/') + relativePath);
    if (!file.startsWith(root + QLatin1Char('/')))
        return false;
    // Each folder made on the way belongs to the workers too, or they could not write into it.
    QStringList made;
    // Climbs to the nearest folder that exists, putting outer folders first, since mkdir makes one
    // level at a time. For "basic/a/b/f" with only basic there, the list is basic/a, then
    // basic/a/b. Folders already there keep their owner.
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
    // Whatever status comes back, the request is logged, and that is all it is for.
    LoopbackSocket(d->port).exchange("GET " + mark + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QStringList lines;
    const QDeadlineTimer guard(kServerGuardMs);
    // Ends when the mark is found, the time is up or httpd has ended; in the last two cases the
    // result is what the latest reading held, possibly nothing.
    for (bool marked = false; !marked && !guard.hasExpired() && d->httpd.state() == QProcess::Running;) {
        QFile log(d->path(QStringLiteral("access.log")));
        // The whole log is read anew in each round, so lines from the round before must go or they
        // would appear twice.
        lines.clear();
        if (log.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : log.readAll().split('\n')) {
                // "<status> <method> <target> <protocol>"
                const QList<QByteArray> fields = line.split(' ');
                // Also drops the empty piece that split() leaves after the final newline.
                if (fields.size() < 4)
                    continue;
                // The target is all between method and protocol, even with spaces in it: "200 GET
                // /a b HTTP/1.1" has five fields, and the two from index 2 give "/a b".
                const QByteArray target = fields.mid(2, fields.size() - 3).join(' ');
                if (target.startsWith(kLogMark)) {
                    // Only this call's own mark ends the wait, as those of earlier calls are still
                    // in the log. Marks are left out of the result either way.
                    marked = marked || target == mark;
                    continue;
                }
                // "201 PUT /basic/a HTTP/1.1" becomes "PUT /basic/a 201".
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
    // Holds the logs, configuration and cache, and is removed with the Impl. Declared before the
    // process, it is destroyed after it.
    QTemporaryDir work;
    QString root;
    QString user;
    QString password;
    quint16 port = 0;
    QProcess rclone;

    // Only checks: the served folder must already exist, and nothing is created in it.
    QString prepare() const
    {
        if (!work.isValid())
            return QStringLiteral("no temporary folder for rclone");
        if (!QFileInfo(root).isDir())
            return QStringLiteral("no folder %1").arg(root);
        return QString();
    }

    QString launch()
    {
        port = freeLoopbackPort();
        if (!port)
            return QStringLiteral("no free port");
        const QString log = work.filePath(QStringLiteral("rclone.log"));
        // Keeps an earlier try's messages out of the tail reported on failure.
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
        // Unlike httpd, rclone is taken as ready as soon as it answers, with no process id file to
        // compare.
        if (waitUntilAnswering(rclone, port))
            return QString();
        stopServer(rclone);
        QString tail = lastLines(log, 20);
        // When rclone gives up before writing to its log file, the reason is in its captured
        // output instead.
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
    impl->root = root;
    impl->user = user;
    impl->password = password;
    return prepareAndLaunch(*impl, why, [&] { return std::unique_ptr<RcloneWebDav>(new RcloneWebDav(std::move(impl))); });
}

// Runs before the Impl is destroyed, so the server is stopped while its temporary folder still
// exists.
RcloneWebDav::~RcloneWebDav() { stopServer(d->rclone); }

quint16 RcloneWebDav::port() const { return d->port; }

QString RcloneWebDav::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port) + path;
}

} // namespace testsupport
