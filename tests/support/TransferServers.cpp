#include "support/TransferServers.h"

#include "support/ServerProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <pwd.h>
#include <unistd.h>

namespace testsupport {

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3"); // Debian's, with its packages

// TD_TEST_SUPPORT_DIR has to be a string literal set by the build, because the compiler joins it
// to the slash.
QString supportScript(const char* name) { return QStringLiteral(TD_TEST_SUPPORT_DIR "/") + QLatin1String(name); }

bool runningAsRoot() { return ::geteuid() == 0; }

QString in(const QString& folder, const char* name) { return folder + QLatin1Char('/') + QLatin1String(name); }

// An ed25519 key pair without a passphrase at `path` and `path`.pub; empty when made, else why not.
QString makeKey(const QString& path)
{
    // ssh-keygen stops to ask before it overwrites a key, and nobody is there to answer, so an old
    // pair goes first.
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".pub"));
    QProcess keygen;
    keygen.setProcessChannelMode(QProcess::MergedChannels);
    keygen.start(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                                                QStringLiteral("-N"), QString(), QStringLiteral("-C"),
                                                QStringLiteral("tessadrive-test"), QStringLiteral("-f"), path});
    if (!keygen.waitForStarted())
        return QStringLiteral("ssh-keygen did not start: %1 (is openssh-client installed?)").arg(keygen.errorString());
    // After a timeout the QProcess destructor kills the process that is still running.
    if (!keygen.waitForFinished(kServerGuardMs) || keygen.exitCode() != 0)
        return QStringLiteral("ssh-keygen could not make %1: %2").arg(path, QString::fromLocal8Bit(keygen.readAll()));
    return QString();
}

// "type base64" of a key pair's public half.
QByteArray publicKeyOf(const QString& privateKey)
{
    QFile file(privateKey + QStringLiteral(".pub"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // A .pub file holds type, key and comment. "ssh-ed25519 AAAA tessadrive-test\n" splits into
    // three fields, of which the first two are kept; with fewer than two the result is empty.
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    return fields.size() >= 2 ? fields[0] + ' ' + fields[1] : QByteArray();
}

bool writeKnownHosts(const QString& path, quint16 port, const QByteArray& hostKey)
{
    return writeAll(path, "[127.0.0.1]:" + QByteArray::number(port) + ' ' + hostKey + '\n');
}

// Starts one of the Python servers, which print "ready" once they listen; its stderr goes to
// `log`. Empty when it came up, else why not.
QString launchPython(QProcess& server, const char* script, const QStringList& arguments, const QString& log,
                     quint16 port)
{
    // Only stderr goes to the file; stdout stays a pipe, for the "ready" line is read from it. The
    // file is emptied at each start, so the log covers one run, which loginCount relies on.
    server.setStandardErrorFile(log);
    endsWithItsTest(server);
    server.start(kPython, QStringList{supportScript(script)} + arguments);
    if (!server.waitForStarted())
        return QStringLiteral("%1 did not start: %2").arg(kPython, server.errorString());
    const QDeadlineTimer guard(kServerGuardMs);
    // Waits in slices of 100 ms and ends on a whole line, on the server's exit or at the guard's
    // end, so a script that fails at once does not cost the full guard time.
    while (!server.canReadLine() && server.state() == QProcess::Running && !guard.hasExpired())
        server.waitForReadyRead(100);
    // The line alone is not enough: a connection to the port must succeed as well. With no line to
    // read, readLine is empty and no connection is tried.
    if (server.readLine().startsWith("ready") && LoopbackSocket(port).connected())
        return QString();
    // Stopped before the log is read, so that the lines quoted include its last words.
    stopServer(server);
    return QStringLiteral("%1 did not answer on 127.0.0.1:%2:\n%3")
        .arg(QLatin1String(script))
        .arg(port)
        .arg(lastLines(log, 20));
}

// A greeting no other server on the port would send.
QByteArray uniqueBanner()
{
    return "tessadrive test server " + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
}

} // namespace

// ---------------------------------------------------------------------------------------------

struct OpenSshServer::Impl {
    // An absolute path, set by start before prepare runs.
    QString folder;
    // 0 until launch has picked one.
    quint16 port = 0;
    QProcess sshd;

    QString path(const char* name) const { return in(folder, name); }

    // The text contains the port, so launch has to pick the port before it writes this.
    QByteArray config() const
    {
        const QByteArray at = QFile::encodeName(folder);
        // With passwords, keyboard-interactive and PAM off, a key is the one way in;
        // "prohibit-password" still lets root use it.
        return "Port " + QByteArray::number(port) + "\n"
               "ListenAddress 127.0.0.1\n"
               "HostKey " + at + "/host_ed25519\n"
               "PidFile " + at + "/sshd.pid\n"
               "AuthorizedKeysFile " + at + "/authorized_keys\n"
               // The test's temporary folder is not laid out as a home would be.
               "StrictModes no\n"
               "PasswordAuthentication no\n"
               "KbdInteractiveAuthentication no\n"
               "UsePAM no\n"
               "PermitRootLogin prohibit-password\n"
               "Subsystem sftp internal-sftp\n";
    }

    QString prepare()
    {
        // Checked before anything is written, so a run without root leaves the folder as it was.
        if (!runningAsRoot())
            return QStringLiteral("sshd lets in root only when started as root");
        if (!QFileInfo(folder).isDir())
            return QStringLiteral("no folder %1").arg(folder);
        // sshd's unprivileged child works in this empty folder and refuses to start without it.
        if (!QDir().mkpath(QStringLiteral("/run/sshd")))
            return QStringLiteral("cannot make /run/sshd");
        // Both pairs are made anew at each start, so a client key or known_hosts content copied
        // from an earlier server in the same folder no longer fits.
        for (const char* key : {"host_ed25519", "client_ed25519"}) {
            const QString failure = makeKey(path(key));
            if (!failure.isEmpty())
                return failure;
        }
        if (!writeAll(path("authorized_keys"), publicKeyOf(path("client_ed25519")) + '\n'))
            return QStringLiteral("cannot write %1").arg(path("authorized_keys"));
        return QString();
    }

    QString launch()
    {
        // The port is free only at this moment; another process may take it before sshd binds it,
        // which is why wrotePid is asked further down.
        port = freeLoopbackPort();
        if (!port)
            return QStringLiteral("no free port");
        // sshd appends to its log, so the old one would mix into logTail; an old process id must
        // not be there when readiness is judged.
        QFile::remove(path("sshd.log"));
        QFile::remove(path("sshd.pid"));
        if (!writeAll(path("sshd_config"), config()))
            return QStringLiteral("cannot write %1").arg(path("sshd_config"));
        // Merged channels send stderr to the same file, which catches what sshd says before it has
        // opened its own log.
        sshd.setProcessChannelMode(QProcess::MergedChannels);
        sshd.setStandardOutputFile(path("sshd.out"));
        // With -D sshd stays in the foreground, so the process that QProcess started is the one
        // that listens; stopping it by its id and the comparison in wrotePid depend on that.
        endsWithItsTest(sshd);
        // sshd starts itself again for each connection and wants its absolute path for that.
        sshd.start(QStringLiteral("/usr/sbin/sshd"), {QStringLiteral("-D"), QStringLiteral("-f"), path("sshd_config"),
                                                      QStringLiteral("-E"), path("sshd.log")});
        if (!sshd.waitForStarted())
            return QStringLiteral("sshd did not start: %1 (is openssh-server installed?)").arg(sshd.errorString());
        // sshd writes its process id once it listens: another listener on the port is not it.
        const auto wrotePid = [this] {
            // A file that is not there yet counts as not ready. "4711\n" is trimmed to 4711 and
            // has to equal the id of the child.
            QFile pid(path("sshd.pid"));
            return pid.open(QIODevice::ReadOnly) && pid.readAll().trimmed().toLongLong() == sshd.processId();
        };
        if (waitUntilAnswering(sshd, port, wrotePid)) {
            // Written only now, because the port is settled once sshd answers on it.
            if (!writeKnownHosts(path("known_hosts"), port, publicKeyOf(path("host_ed25519"))))
                return QStringLiteral("cannot write %1").arg(path("known_hosts"));
            return QString();
        }
        stopServer(sshd);
        QString log = lastLines(path("sshd.log"), 20);
        // An error in the configuration or a failed start may show up in the captured output
        // alone.
        if (log.isEmpty())
            log = lastLines(path("sshd.out"), 20);
        return QStringLiteral("sshd did not answer on 127.0.0.1:%1:\n%2").arg(port).arg(log);
    }
};

OpenSshServer::OpenSshServer(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

std::unique_ptr<OpenSshServer> OpenSshServer::start(const QString& folder, QString* why)
{
    auto impl = std::make_unique<Impl>();
    // The server's configuration needs absolute paths: sshd takes a relative AuthorizedKeysFile as
    // lying in the user's home.
    impl->folder = QFileInfo(folder).absoluteFilePath();
    // The callback moves impl only when it is run. The move passes on the pointer while the Impl
    // stays where it is in memory, so the reference given as the first argument remains valid.
    return prepareAndLaunch(*impl, why, [&] {
        return std::unique_ptr<OpenSshServer>(new OpenSshServer(std::move(impl)));
    });
}

// The process is stopped while d still holds its QProcess, which is destroyed right after.
OpenSshServer::~OpenSshServer() { stopServer(d->sshd); }

quint16 OpenSshServer::port() const { return d->port; }
// QProcess gives 0 once the process has ended.
qint64 OpenSshServer::processId() const { return d->sshd.processId(); }
QString OpenSshServer::clientKey() const { return d->path("client_ed25519"); }
QString OpenSshServer::knownHosts() const { return d->path("known_hosts"); }
QByteArray OpenSshServer::hostPublicKey() const { return publicKeyOf(d->path("host_ed25519")); }
QString OpenSshServer::logTail(int lines) const { return lastLines(d->path("sshd.log"), lines); }

// ---------------------------------------------------------------------------------------------

struct AsyncSshServer::Impl {
    QString folder;
    AsyncSshOptions options;
    quint16 port = 0;
    QProcess server;

    QString path(const char* name) const { return in(folder, name); }

    QString prepare()
    {
        if (!QFileInfo(folder).isDir())
            return QStringLiteral("no folder %1").arg(folder);
        // mkpath also succeeds for a folder that exists, so files from an earlier start in the
        // same folder are still served.
        if (!QDir(folder).mkpath(QStringLiteral("root")))
            return QStringLiteral("cannot make %1").arg(path("root"));
        // An existing key is kept, so a server started again in this folder shows clients the same
        // identity; changeHostKey is the way to replace it.
        if (!QFileInfo::exists(path("host_ed25519")))
            return makeKey(path("host_ed25519"));
        return QString();
    }

    QString launch()
    {
        // A port set in the options is taken as it is at each launch, without a look at whether it
        // is free; 0 asks for a free one.
        port = options.port ? options.port : freeLoopbackPort();
        if (!port)
            return QStringLiteral("no free port");
        QStringList arguments{QStringLiteral("--port"), QString::number(port), QStringLiteral("--host-key"),
                              path("host_ed25519"), QStringLiteral("--root"), path("root"), QStringLiteral("--user"),
                              options.user};
        // What counts is whether a password is set, not whether it has characters: an empty one is
        // still passed on, while none leaves the option out.
        if (options.password)
            arguments << QStringLiteral("--password") << *options.password;
        // Each pair travels as one argument with a newline between prompt and answer: "Code: " and
        // "123" become "Code: \n123". The arguments keep the order of the list.
        for (const auto& [prompt, answer] : options.prompts)
            arguments << QStringLiteral("--prompt") << prompt + QLatin1Char('\n') + answer;
        if (options.hostile)
            arguments << QStringLiteral("--hostile");
        if (options.shell)
            arguments << QStringLiteral("--shell");
        if (options.unconfined)
            arguments << QStringLiteral("--unconfined");
        // known_hosts is rewritten at each successful start, as the port and, after changeHostKey,
        // the key may differ from the last run.
        const QString failure = launchPython(server, "ssh_password_server.py", arguments, path("asyncssh.log"), port);
        if (failure.isEmpty() && !writeKnownHosts(path("known_hosts"), port, publicKeyOf(path("host_ed25519"))))
            return QStringLiteral("cannot write %1").arg(path("known_hosts"));
        return failure;
    }
};

AsyncSshServer::AsyncSshServer(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

std::unique_ptr<AsyncSshServer> AsyncSshServer::start(const QString& folder, const AsyncSshOptions& options,
                                                      QString* why)
{
    auto impl = std::make_unique<Impl>();
    impl->folder = QFileInfo(folder).absoluteFilePath();
    impl->options = options;
    return prepareAndLaunch(*impl, why, [&] {
        return std::unique_ptr<AsyncSshServer>(new AsyncSshServer(std::move(impl)));
    });
}

bool AsyncSshServer::changeHostKey(const QString& folder, QString* why)
{
    // makeKey removes the old pair before it makes the new one. known_hosts keeps the old key
    // until the next launch, whereas hostPublicKey reads the key file and gives the new one from
    // here on.
    const QString failure = makeKey(in(QFileInfo(folder).absoluteFilePath(), "host_ed25519"));
    // On success `why` is set to an empty string, so an old message does not linger.
    if (why)
        *why = failure;
    return failure.isEmpty();
}

AsyncSshServer::~AsyncSshServer() { stopServer(d->server); }

quint16 AsyncSshServer::port() const { return d->port; }
qint64 AsyncSshServer::processId() const { return d->server.processId(); }
QString AsyncSshServer::root() const { return d->path("root"); }
QString AsyncSshServer::knownHosts() const { return d->path("known_hosts"); }
QByteArray AsyncSshServer::hostPublicKey() const { return publicKeyOf(d->path("host_ed25519")); }
QString AsyncSshServer::logTail(int lines) const { return lastLines(d->path("asyncssh.log"), lines); }

int AsyncSshServer::loginCount() const
{
    QFile log(d->path("asyncssh.log"));
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    int count = 0;
    // Counts the lines that the script wrote to stderr with this beginning; other log lines add
    // nothing, and a log that cannot be opened counts as no logins.
    while (!log.atEnd())
        count += log.readLine().startsWith("accepted login") ? 1 : 0;
    return count;
}

// ---------------------------------------------------------------------------------------------

struct PyFtpServer::Impl {
    QString folder;
    QString user;
    QString password;
    quint16 port = 0;
    QProcess server;

    QString path(const char* name) const { return in(folder, name); }

    QString prepare()
    {
        if (!QFileInfo(folder).isDir())
            return QStringLiteral("no folder %1").arg(folder);
        // Clients see only this subfolder; the log lies beside it and does not turn up in their
        // listings.
        if (!QDir(folder).mkpath(QStringLiteral("root")))
            return QStringLiteral("cannot make %1").arg(path("root"));
        return QString();
    }

    QString launch()
    {
        port = freeLoopbackPort();
        if (!port)
            return QStringLiteral("no free port");
        // Nothing needs removing first: launchPython empties the log when it redirects stderr to
        // it.
        return launchPython(server, "ftp_server.py",
                            {QStringLiteral("--port"), QString::number(port), QStringLiteral("--root"), path("root"),
                             QStringLiteral("--user"), user, QStringLiteral("--password"), password,
                             QStringLiteral("--banner"), QString::fromLatin1(uniqueBanner())},
                            path("pyftpdlib.log"), port);
    }
};

PyFtpServer::PyFtpServer(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

std::unique_ptr<PyFtpServer> PyFtpServer::start(const QString& folder, const QString& user, const QString& password,
                                                QString* why)
{
    auto impl = std::make_unique<Impl>();
    impl->folder = QFileInfo(folder).absoluteFilePath();
    impl->user = user;
    impl->password = password;
    return prepareAndLaunch(*impl, why, [&] {
        return std::unique_ptr<PyFtpServer>(new PyFtpServer(std::move(impl)));
    });
}

PyFtpServer::~PyFtpServer() { stopServer(d->server); }

quint16 PyFtpServer::port() const { return d->port; }
qint64 PyFtpServer::processId() const { return d->server.processId(); }
QString PyFtpServer::root() const { return d->path("root"); }
QString PyFtpServer::url(const QString& path) const { return QStringLiteral("ftp://127.0.0.1:%1").arg(d->port) + path; }
QString PyFtpServer::logTail(int lines) const { return lastLines(d->path("pyftpdlib.log"), lines); }

// ---------------------------------------------------------------------------------------------

namespace {
// The size of vsftpd's passive range, both ends included.
constexpr quint16 kPassivePorts = 50;
}

struct Vsftpd::Impl {
    QString folder;
    quint16 port = 0;
    // Made once for each Impl, so the configuration and the check of the greeting agree however
    // often launch runs.
    QByteArray banner = uniqueBanner();
    QProcess vsftpd;

    QString path(const char* name) const { return in(folder, name); }

    QByteArray config() const
    {
        const QByteArray at = QFile::encodeName(folder);
        // The passive range starts at a port free now; clashes with other listeners only cost
        // a transfer another port.
        quint16 low = freeLoopbackPort();
        // Keeps the whole range below the highest port number: a low of 65500 becomes 65485, and
        // the range is then 65485 to 65534.
        if (low > 65535 - kPassivePorts)
            low = 65535 - kPassivePorts;
        // vsftpd accepts no space around "=". It stays in the foreground so that QProcess keeps
        // hold of it, and it logs the FTP dialogue only while xferlog_std_format is off.
        return "listen=YES\nlisten_ipv6=NO\n"
               "listen_address=127.0.0.1\n"
               "listen_port=" + QByteArray::number(port) + "\n"
               "background=NO\n"
               "ftpd_banner=" + banner + "\n"
               "anonymous_enable=YES\nno_anon_password=YES\n"
               "anon_root=" + at + "/root\n"
               "local_enable=NO\n"
               "write_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\nanon_other_write_enable=YES\n"
               "anon_umask=022\n"
               "secure_chroot_dir=" + at + "/empty\n"
               "seccomp_sandbox=NO\n"
               "pasv_enable=YES\n"
               "pasv_min_port=" + QByteArray::number(low) + "\n"
               "pasv_max_port=" + QByteArray::number(low + kPassivePorts - 1) + "\n"
               "xferlog_enable=YES\nxferlog_std_format=NO\nlog_ftp_protocol=YES\n"
               "vsftpd_log_file=" + at + "/vsftpd.log\n";
    }

    QString prepare()
    {
        if (!runningAsRoot())
            return QStringLiteral("vsftpd changes to its anonymous user and needs to be started as root");
        // "ftp" is the user vsftpd takes for anonymous logins by default. The record lies in
        // static storage that another getpwnam call may overwrite, so it is used only within this
        // function.
        const passwd* anonymous = ::getpwnam("ftp");
        if (!anonymous)
            return QStringLiteral("no user ftp for vsftpd's anonymous logins (is vsftpd installed?)");
        if (!QFileInfo(folder).isDir())
            return QStringLiteral("no folder %1").arg(folder);
        // Mode 0755: everybody may list and enter, only the owner may write.
        const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
        // vsftpd refuses a root its anonymous user could write to; uploads go one folder down.
        for (const char* sub : {"root", "root/upload", "empty"}) {
            // The mode is set explicitly because mkpath follows the umask; under 077 the ftp user
            // could not enter the folders.
            if (!QDir().mkpath(path(sub)) || !QFile::setPermissions(path(sub), open))
                return QStringLiteral("cannot make %1").arg(path(sub));
        }
        // As owner, ftp gets the write bit of 0755 here, while the folder above still belongs to
        // root and stays closed to its writes. Changing the owner takes root rights, hence the
        // first check.
        if (::chown(QFile::encodeName(path("root/upload")).constData(), anonymous->pw_uid, anonymous->pw_gid) != 0)
            return QStringLiteral("cannot give %1 to ftp").arg(path("root/upload"));
        return QString();
    }

    QString launch()
    {
        port = freeLoopbackPort();
        if (!port)
            return QStringLiteral("no free port");
        // logTail prefers this file, so one from an earlier run would hide what the new process
        // says.
        QFile::remove(path("vsftpd.log"));
        if (!writeAll(path("vsftpd.conf"), config()))
            return QStringLiteral("cannot write %1").arg(path("vsftpd.conf"));
        vsftpd.setProcessChannelMode(QProcess::MergedChannels);
        vsftpd.setStandardOutputFile(path("vsftpd.out"));
        endsWithItsTest(vsftpd);
        vsftpd.start(QStringLiteral("/usr/sbin/vsftpd"), {path("vsftpd.conf")});
        if (!vsftpd.waitForStarted())
            return QStringLiteral("vsftpd did not start: %1 (is vsftpd installed?)").arg(vsftpd.errorString());
        // Something else may have taken the port since it was found free, so a mere connection
        // proves nothing; the whole greeting, FTP's code 220 and this Impl's banner, has to match.
        const auto greetsAsOurs = [this] { return LoopbackSocket(port).greeting() == "220 " + banner; };
        if (waitUntilAnswering(vsftpd, port, greetsAsOurs))
            return QString();
        stopServer(vsftpd);
        QString out = lastLines(path("vsftpd.out"), 20);
        // vsftpd says only that it could not bind; the caller tries another port then.
        if (out.contains(QLatin1String("could not bind listening")))
            out += QStringLiteral(" (address already in use?)");
        return QStringLiteral("vsftpd did not answer on 127.0.0.1:%1:\n%2").arg(port).arg(out);
    }
};

Vsftpd::Vsftpd(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

std::unique_ptr<Vsftpd> Vsftpd::start(const QString& folder, QString* why)
{
    auto impl = std::make_unique<Impl>();
    impl->folder = QFileInfo(folder).absoluteFilePath();
    // As with the other servers, the Impl changes hands only when the callback is run.
    return prepareAndLaunch(*impl, why, [&] {
        return std::unique_ptr<Vsftpd>(new Vsftpd(std::move(impl)));
    });
}

Vsftpd::~Vsftpd() { stopServer(d->vsftpd); }

quint16 Vsftpd::port() const { return d->port; }
qint64 Vsftpd::processId() const { return d->vsftpd.processId(); }
QString Vsftpd::root() const { return d->path("root"); }
QString Vsftpd::url(const QString& path) const { return QStringLiteral("ftp://127.0.0.1:%1").arg(d->port) + path; }
QString Vsftpd::logTail(int lines) const
{
    // The log is empty or absent when vsftpd gave up early; its captured output then holds the
    // reason.
    QString log = lastLines(d->path("vsftpd.log"), lines);
    return log.isEmpty() ? lastLines(d->path("vsftpd.out"), lines) : log;
}

} // namespace testsupport
