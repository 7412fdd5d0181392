#pragma once
// Real WebDAV servers on loopback for the tests and benchmarks of the WebDAV client: Apache httpd
// with mod_dav, and rclone's WebDAV server. Each listens on a free 127.0.0.1 port, keeps its
// configuration, files and logs in a folder of its own, and is stopped by its process id when
// the object goes.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace testsupport {

// Apache httpd with mod_dav in the foreground on a free 127.0.0.1 port, configured, rooted and
// logged in `folder` (a temporary folder the test owns). /basic/ asks Basic ("bob", "secret"),
// /digest/ asks Digest (realm "dav", "alice", "secret"), /open/ asks nothing (for benchmarks).
class ApacheWebDav {
public:
    // None when httpd could not be set up or did not come up; `why` then says why, with the end
    // of its error log.
    static std::unique_ptr<ApacheWebDav> start(const QString& folder, QString* why = nullptr);
    // Stops it by its process id and waits for it to end.
    ~ApacheWebDav();
    ApacheWebDav(const ApacheWebDav&) = delete;
    ApacheWebDav& operator=(const ApacheWebDav&) = delete;

    quint16 port() const;
    qint64 processId() const;
    // "http://127.0.0.1:<port>" + path; the path goes as it is given.
    QString url(const QString& path) const;
    // /basic/x is documentRoot() + "/basic/x".
    QString documentRoot() const;
    // Puts a file (and its folders) where the server serves it, owned as the server needs, so
    // that it can also replace, move and delete it.
    bool writeFile(const QString& relativePath, const QByteArray& bytes) const;
    // Every request answered so far, "METHOD target status", in order; the target as the
    // client sent it (percent-encoded). httpd logs a request only after answering it, so this
    // first makes sure the requests whose answers have arrived are in the log.
    QStringList accessLog() const;
    // The error log's last `lines` lines, for a test's failure message.
    QString errorLogTail(int lines = 20) const;

private:
    struct Impl;
    explicit ApacheWebDav(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

// `rclone serve webdav` of `root` on a free 127.0.0.1 port with --user and --pass.
class RcloneWebDav {
public:
    static std::unique_ptr<RcloneWebDav> start(const QString& root, const QString& user, const QString& password,
                                               QString* why = nullptr);
    ~RcloneWebDav();
    RcloneWebDav(const RcloneWebDav&) = delete;
    RcloneWebDav& operator=(const RcloneWebDav&) = delete;

    quint16 port() const;
    // "http://127.0.0.1:<port>" + path.
    QString url(const QString& path) const;

private:
    struct Impl;
    explicit RcloneWebDav(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace testsupport
