// The fallback where no Secret Service runs: one JSON object of key to value in a file only
// its owner can read. The file is written whole and swapped in with a rename, so a crash
// leaves either the old secrets or the new ones, never a torn file.
#include "platform/keychain/Keychain.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMap>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace keychain {
namespace {

using Values = QMap<QString, QString>;

// The error number is a parameter because cleanup calls such as close and unlink can overwrite
// errno before the message is built.
Error systemError(const QString& what, const QString& path, int error)
{
    return Error{QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error)))};
}

// Accepts only a flat object whose values are all strings: {} gives an empty map, while an empty
// file, an array or {"a":"x","b":1} gives nullopt, on which ensureLoaded moves the file aside.
std::optional<Values> parse(const QByteArray& bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    Values values;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // One odd value rejects the whole file. Skipping it would lose it for good at the next
        // write, which replaces the file with just what is in the map.
        if (!it.value().isString())
            return std::nullopt;
        values.insert(it.key(), it.value().toString());
    }
    return values;
}

QByteArray serialise(const Values& values)
{
    QJsonObject object;
    for (auto it = values.begin(); it != values.end(); ++it)
        object.insert(it.key(), it.value());
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// write may take fewer bytes than it was offered, so the loop goes on from where it stopped: of
// 100 bytes with 60 taken, the next call offers 40 from offset 60.
bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        // A signal arrived before a byte was written; the same range is offered again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Holds the whole file in memory after the first call that needs it. The lock and the map belong
// to the object, so a path must have only one: a second would write back its own older map over
// the first one's changes.
class FileKeychain final : public Keychain {
public:
    explicit FileKeychain(QString filePath)
        : m_path(std::move(filePath))
    {
    }

    Backend backend() const override { return Backend::File; }

    // A missing key is a success holding an empty optional; an error means the file could not be
    // loaded.
    std::expected<std::optional<QString>, Error> stringForKey(const QString& key) override
    {
        std::lock_guard lock(m_mutex);
        if (auto loaded = ensureLoaded(); !loaded)
            return std::unexpected(loaded.error());
        const auto it = m_values->constFind(key);
        if (it == m_values->constEnd())
            return std::optional<QString>();
        return std::optional<QString>(*it);
    }

    std::expected<void, Error> setString(const QString& value, const QString& key) override
    {
        std::lock_guard lock(m_mutex);
        if (auto loaded = ensureLoaded(); !loaded)
            return loaded;
        // The change is made on a copy and taken over only once it is on disk, so after a failed
        // write the map still matches the old file.
        Values next = *m_values;
        next.insert(key, value);
        if (auto written = write(next); !written)
            return written;
        m_values = std::move(next);
        return {};
    }

    std::expected<void, Error> removeKey(const QString& key) override
    {
        std::lock_guard lock(m_mutex);
        if (auto loaded = ensureLoaded(); !loaded)
            return loaded;
        // Removing an absent key succeeds without rewriting the file.
        if (!m_values->contains(key))
            return {};
        Values next = *m_values;
        next.remove(key);
        if (auto written = write(next); !written)
            return written;
        m_values = std::move(next);
        return {};
    }

private:
    // Read once; afterwards the file only changes through this object.
    std::expected<void, Error> ensureLoaded()
    {
        // A set optional marks the file as loaded, even when the map is empty. Failures leave it
        // unset, so the next call tries again.
        if (m_values)
            return {};
        const QByteArray nativePath = QFile::encodeName(m_path);
        // Never through a link: its target may be anyone's file, which would have its mode
        // changed and its contents taken in with the secrets.
        const int fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            // No file yet means no secrets yet; the file is first created by a write.
            if (errno == ENOENT) {
                m_values.emplace();
                return {};
            }
            if (errno == ELOOP)
                return std::unexpected(Error{QStringLiteral("The credential file %1 is a link to another file; secrets are "
                                                            "neither read nor kept through a link. Remove the link to "
                                                            "start a new credential file.")
                                                 .arg(m_path)});
            return std::unexpected(systemError(QStringLiteral("Cannot open the credential file"), m_path, errno));
        }
        QFile file;
        // On success the QFile owns the descriptor and closes it on every return below; on failure
        // it must be closed by hand.
        if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return std::unexpected(Error{QStringLiteral("Cannot read the credential file %1: %2").arg(m_path, file.errorString())});
        }

        // Tightened before anything else, so that the secrets are not left open while we read.
        struct stat info {};
        // Asked of the descriptor, not the path, so the mode checked and changed is that of the
        // very file being read.
        if (::fstat(fd, &info) != 0)
            return std::unexpected(systemError(QStringLiteral("Cannot inspect the credential file"), m_path, errno));
        // Tests the group and other bits: 0644 leaves 0044 and is tightened, 0600 leaves 0 and is
        // not touched.
        if ((info.st_mode & 0077) != 0) {
            if (::fchmod(fd, 0600) != 0)
                return std::unexpected(systemError(QStringLiteral("Cannot make the credential file owner-only"), m_path, errno));
            // info was filled before fchmod, so the warning shows the old mode, padded to four
            // digits such as 0644.
            qWarning().noquote() << QStringLiteral("The credential file %1 could be read by others (mode %2); it is owner-only now")
                                        .arg(m_path, QString::number(info.st_mode & 0777, 8).rightJustified(4, QLatin1Char('0')));
        }

        const QByteArray bytes = file.readAll();
        // Checked before parsing: a read cut short would otherwise look like a corrupt file and be
        // moved aside.
        if (file.error() != QFileDevice::NoError)
            return std::unexpected(Error{QStringLiteral("Cannot read the credential file %1: %2").arg(m_path, file.errorString())});
        file.close();

        if (auto values = parse(bytes)) {
            m_values = std::move(values);
            return {};
        }
        return moveCorruptFileAside();
    }

    // Kept rather than deleted: the user may still get something out of it by hand.
    std::expected<void, Error> moveCorruptFileAside()
    {
        // The milliseconds keep names apart, as rename would replace an earlier file set aside
        // under the same name.
        const QString aside = m_path + QStringLiteral(".corrupt-")
            + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
        if (::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(aside).constData()) != 0)
            return std::unexpected(systemError(QStringLiteral("Cannot move aside the unreadable credential file"), m_path, errno));
        qWarning().noquote() << QStringLiteral("The credential file %1 could not be read; it was moved to %2 and the stored credentials start empty")
                                    .arg(m_path, aside);
        // Reached only once the bad file is out of the way, so the next write cannot replace it.
        m_values.emplace();
        return {};
    }

    std::expected<void, Error> write(const Values& values)
    {
        const QString folder = QFileInfo(m_path).absolutePath();
        if (!QDir().mkpath(folder))
            return std::unexpected(Error{QStringLiteral("Cannot create the folder %1 for the credential file").arg(folder)});

        // mkostemp creates the file owner-only whatever the umask, so no byte is ever readable
        // by others.
        QByteArray temporary = QFile::encodeName(m_path) + ".XXXXXX";
        // Made in the target's folder because rename cannot cross file systems. The call fills in
        // the X's, so temporary then holds the real name.
        const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0)
            return std::unexpected(systemError(QStringLiteral("Cannot create a temporary file next to"), m_path, errno));

        // For failures while fd is still open; errno is saved first because the cleanup may change
        // it.
        const auto fail = [&](const QString& what) {
            const int error = errno;
            ::close(fd);
            ::unlink(temporary.constData());
            return std::unexpected(systemError(what, m_path, error));
        };
        if (::fchmod(fd, 0600) != 0)
            return fail(QStringLiteral("Cannot make owner-only the new credential file for"));
        if (!writeAll(fd, serialise(values)))
            return fail(QStringLiteral("Cannot write the credential file"));
        // The data must reach the disk before the rename, or a crash could leave the new name on
        // an incomplete file.
        if (::fsync(fd) != 0)
            return fail(QStringLiteral("Cannot flush the credential file"));
        // A delayed write error can surface here. The descriptor must not be closed a second time,
        // so fail is not used.
        if (::close(fd) != 0) {
            const int error = errno;
            ::unlink(temporary.constData());
            return std::unexpected(systemError(QStringLiteral("Cannot write the credential file"), m_path, error));
        }
        if (::rename(temporary.constData(), QFile::encodeName(m_path).constData()) != 0) {
            const int error = errno;
            ::unlink(temporary.constData());
            return std::unexpected(systemError(QStringLiteral("Cannot replace the credential file"), m_path, error));
        }
        // Makes the rename itself durable; a failure here loses nothing already written.
        const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd >= 0) {
            ::fsync(folderFd);
            ::close(folderFd);
        }
        return {};
    }

    const QString m_path;
    std::mutex m_mutex;
    // Unset until loaded, then a copy of what the file holds; guarded by m_mutex.
    std::optional<Values> m_values;
};

} // namespace

// Does not touch the disk; problems with the file show up at the first read or change.
std::unique_ptr<Keychain> makeFileKeychain(const QString& filePath)
{
    return std::make_unique<FileKeychain>(filePath);
}

} // namespace keychain
