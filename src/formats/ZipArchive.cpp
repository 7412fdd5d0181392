#include "formats/ZipArchive.h"

#include "formats/ArchiveWorkNames.h"
#include "platform/foundation/Localization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUuid>

#include <algorithm>
#include <optional>
#include <utility>

#include <unzip.h>
#include <zip.h>
#include <zlib.h>

namespace {

using foundation::localizedString;

// Large entries stream through this much memory, whatever their size.
constexpr int kChunkSize = 256 * 1024;
constexpr uLong kEncryptedFlag = 1u << 0;
constexpr uLong kUtf8NameFlag = 1u << 11;
// Entries past 4 GiB need the 64-bit fields; smaller ones stay readable by every reader.
constexpr qint64 kZip64Threshold = 0xffffffffLL;

QString entryFailure(const QString& name, const char* english)
{
    return name + QStringLiteral(": ") + localizedString(english);
}

// Names flagged as UTF-8 are that; unflagged ones are UTF-8 when they decode as such (what the
// tools of this system write), else one character per byte, so that every entry has a name and
// the listing and the extraction read it alike.
QString decodeName(const QByteArray& bytes, uLong flag)
{
    if (flag & kUtf8NameFlag)
        return QString::fromUtf8(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString name = utf8(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : name;
}

QDateTime entryDate(const tm_unz& date)
{
    return QDateTime(QDate(int(date.tm_year), int(date.tm_mon) + 1, int(date.tm_mday)),
                     QTime(int(date.tm_hour), int(date.tm_min), int(date.tm_sec)), Qt::LocalTime);
}

tm_zip zipDate(const QDateTime& when)
{
    const QDateTime local = when.toLocalTime();
    tm_zip date{};
    date.tm_sec = uInt(local.time().second());
    date.tm_min = uInt(local.time().minute());
    date.tm_hour = uInt(local.time().hour());
    date.tm_mday = uInt(local.date().day());
    date.tm_mon = uInt(local.date().month() - 1);
    date.tm_year = uInt(local.date().year());
    return date;
}

// The library reads an entry's ZIP64 extra field only where `unsigned long` is 32 bits wide;
// here an entry whose sizes are kept there would list as 0xFFFFFFFF bytes. So they are read
// from the field itself: in this order, each only when its 32-bit field is 0xFFFFFFFF.
void readZip64Sizes(const QByteArray& extra, ZPOS64_T& uncompressed, ZPOS64_T& compressed)
{
    constexpr ZPOS64_T kInExtraField = 0xffffffff;
    const auto number = [&extra](qsizetype at, int width) {
        quint64 value = 0;
        for (int i = width - 1; i >= 0; --i)
            value = value << 8 | quint8(extra[at + i]);
        return value;
    };
    for (qsizetype at = 0; at + 4 <= extra.size();) {
        const quint64 id = number(at, 2);
        const qsizetype end = at + 4 + qsizetype(number(at + 2, 2));
        if (end > extra.size())
            return;
        if (id == 0x0001) {
            qsizetype field = at + 4;
            for (ZPOS64_T* size : {&uncompressed, &compressed})
                if (*size == kInExtraField && field + 8 <= end) {
                    *size = number(field, 8);
                    field += 8;
                }
            return;
        }
        at = end;
    }
}

struct EntryHeader {
    ZipEntry entry;
    bool encrypted = false;
    bool hasDataDescriptor = false;
    uLong crc = 0;
    uLong dosDate = 0;
};

// The classic ZIP cipher. The library's own copy reads zlib's CRC table with the wrong entry
// width and leaves decryption out, so archives it encrypts open nowhere else: the bytes are
// enciphered here and the library only stores them.
class ZipCrypto {
public:
    explicit ZipCrypto(const QByteArray& password)
    {
        for (char c : password)
            update(quint8(c));
    }
    void encrypt(char* bytes, qsizetype count)
    {
        for (qsizetype i = 0; i < count; ++i) {
            const quint8 plain = quint8(bytes[i]);
            bytes[i] = char(plain ^ streamByte());
            update(plain);
        }
    }
    void decrypt(char* bytes, qsizetype count)
    {
        for (qsizetype i = 0; i < count; ++i) {
            const quint8 plain = quint8(bytes[i]) ^ streamByte();
            bytes[i] = char(plain);
            update(plain);
        }
    }

private:
    quint32 crcStep(quint32 crc, quint8 byte) const { return m_table[(crc ^ byte) & 0xff] ^ (crc >> 8); }
    quint8 streamByte() const
    {
        const quint32 temp = (m_keys[2] & 0xffff) | 2;
        return quint8((temp * (temp ^ 1)) >> 8);
    }
    void update(quint8 byte)
    {
        m_keys[0] = crcStep(m_keys[0], byte);
        m_keys[1] = (m_keys[1] + (m_keys[0] & 0xff)) * 134775813u + 1;
        m_keys[2] = crcStep(m_keys[2], quint8(m_keys[1] >> 24));
    }
    const z_crc_t* m_table = get_crc_table();
    quint32 m_keys[3] = {305419896u, 591751049u, 878082192u};
};

constexpr int kCryptHeaderSize = 12;
constexpr uLong kDataDescriptorFlag = 1u << 3;

// The byte that ends an encryption header and tells a wrong password before any data.
quint8 checkByte(const EntryHeader& header)
{
    return header.hasDataDescriptor ? quint8(header.dosDate >> 8) : quint8(header.crc >> 24);
}

// Turns the stored bytes of one entry into its contents, chunk by chunk.
class EntryDecoder {
public:
    // `inflater` is made once per archive (`ready` says whether it is) and reset per entry.
    EntryDecoder(int method, std::optional<ZipCrypto> crypto, z_stream& inflater, bool& ready)
        : m_method(method)
        , m_crypto(std::move(crypto))
        , m_stream(inflater)
    {
        if (m_method == Z_DEFLATED)
            m_inflating = ready = ready ? inflateReset(&m_stream) == Z_OK : inflateInit2(&m_stream, -MAX_WBITS) == Z_OK;
    }
    bool supported() const { return m_method == 0 || m_inflating; }
    bool ended() const { return m_method == 0 || m_ended; }

    // Hands each piece of contents to `sink`; false on damaged data or a failed sink.
    template <typename Sink>
    bool feed(char* bytes, qsizetype count, Sink&& sink)
    {
        if (m_crypto)
            m_crypto->decrypt(bytes, count);
        if (m_method == 0)
            return sink(bytes, count);
        m_stream.next_in = reinterpret_cast<Bytef*>(bytes);
        m_stream.avail_in = uInt(count);
        while (m_stream.avail_in > 0 && !m_ended) {
            m_stream.next_out = reinterpret_cast<Bytef*>(m_out);
            m_stream.avail_out = sizeof m_out;
            const int inflated = inflate(&m_stream, Z_NO_FLUSH);
            if (inflated != Z_OK && inflated != Z_STREAM_END)
                return false;
            m_ended = inflated == Z_STREAM_END;
            if (!sink(m_out, qsizetype(sizeof m_out - m_stream.avail_out)))
                return false;
        }
        return true;
    }

private:
    int m_method;
    std::optional<ZipCrypto> m_crypto;
    z_stream& m_stream;
    bool m_inflating = false;
    bool m_ended = false;
    char m_out[64 * 1024];
};

} // namespace

struct ZipArchive::Private {
    ZipArchiveDelegate* delegate = nullptr;
    unzFile reader = nullptr;
    QFile stored; // the archive open for reading, for the entries' stored bytes
    zipFile writer = nullptr;
    QByteArray password;
    QByteArray writePassword;
    int m_method = 0;
    z_stream deflater{};
    bool deflaterReady = false;
    z_stream inflater{};
    bool inflaterReady = false;
    QString madeFolder; // the last folder made for an entry, so a run of its files skips the check
    QByteArray in;
    QByteArray out;

    void tell(const QString& text) const
    {
        if (delegate)
            delegate->failureText(text);
    }
    bool mayOverwrite(const QString& path) const { return !delegate || delegate->shouldOverwrite(path); }

    std::expected<EntryHeader, ZipError> currentHeader() const;
    std::expected<void, ZipError> openCurrent(const EntryHeader& header);
    std::expected<void, ZipError> writeCurrent(const EntryHeader& header, const QString& target);
    std::expected<std::optional<QString>, ZipError> extractCurrent(const EntryHeader& header, const QString& folder,
                                                                   bool overwrite);
    std::expected<uLong, ZipError> crcOf(QFile& file) const;
    std::expected<std::pair<uLong, quint64>, ZipError> deflateInto(QFile& file, std::optional<ZipCrypto>& crypto);
    std::expected<void, ZipError> copyInto(QFile& file, const QString& entryName);
};

std::expected<EntryHeader, ZipError> ZipArchive::Private::currentHeader() const
{
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(reader, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return std::unexpected(ZipError{localizedString("Error occurs while getting file info")});
    QByteArray raw(qsizetype(info.size_filename), Qt::Uninitialized);
    QByteArray extra(qsizetype(info.size_file_extra), Qt::Uninitialized);
    if (unzGetCurrentFileInfo64(reader, &info, raw.data(), uLong(raw.size()), extra.data(), uLong(extra.size()), nullptr,
                                0) != UNZ_OK)
        return std::unexpected(ZipError{localizedString("Error occurs while getting file info")});
    readZip64Sizes(extra, info.uncompressed_size, info.compressed_size);
    EntryHeader header;
    header.encrypted = info.flag & kEncryptedFlag;
    header.hasDataDescriptor = info.flag & kDataDescriptorFlag;
    header.crc = info.crc;
    header.dosDate = info.dosDate;
    header.entry.isDirectory = raw.endsWith('/') || raw.endsWith('\\');
    header.entry.name = decodeName(raw, info.flag).replace(QLatin1Char('\\'), QLatin1Char('/'));
    header.entry.created = entryDate(info.tmu_date);
    header.entry.size = info.uncompressed_size;
    header.entry.compressed_size = info.compressed_size;
    return header;
}

// The password opens encrypted entries only: applied to a plain entry it would turn its bytes
// into noise.
std::expected<void, ZipError> ZipArchive::Private::openCurrent(const EntryHeader& header)
{
    const QString& name = header.entry.name;
    if (header.encrypted && password.isEmpty())
        return std::unexpected(ZipError{entryFailure(name, "Failed to reading zip file (it needs a password)")});
    int method = 0;
    int level = 0;
    if (unzOpenCurrentFile2(reader, &method, &level, 1) != UNZ_OK)
        return std::unexpected(ZipError{entryFailure(name, "Error occurs")});
    m_method = method;
    return {};
}

// Writes the opened entry to `target`, deciphering and inflating it here. The checksum and the
// size are checked at the end, so a wrong password or damaged data leaves no file behind.
std::expected<void, ZipError> ZipArchive::Private::writeCurrent(const EntryHeader& header, const QString& target)
{
    const QString& name = header.entry.name;
    QFile file(target);
    // Only what this entry began to write goes: a file the entry never reached stays as it was.
    const auto fail = [&](const QString& why) {
        unzCloseCurrentFile(reader);
        if (file.isOpen())
            file.remove();
        return std::unexpected(ZipError{why});
    };
    const QString damaged = entryFailure(
        name, header.encrypted ? "Failed to reading zip file (wrong password or damaged data)" : "Failed to reading zip file");
    if (in.isEmpty())
        in.resize(kChunkSize);
    QByteArray& buffer = in;
    // The stored bytes are read here, from where the library found them: its own reads are
    // bounded by the 32-bit size field, which a ZIP64 entry leaves at 0xFFFFFFFF, so they would
    // run into the entries after it, or fail at the end of the archive.
    if (!stored.seek(qint64(unzGetCurrentFileZStreamPos64(reader))))
        return fail(damaged);
    quint64 packedLeft = header.entry.compressed_size;
    const auto readPacked = [&](qint64 most) {
        const qint64 got = stored.read(buffer.data(), qint64(std::min<quint64>(quint64(most), packedLeft)));
        packedLeft -= quint64(std::max<qint64>(got, 0));
        return got;
    };
    std::optional<ZipCrypto> crypto;
    if (header.encrypted) {
        crypto.emplace(password);
        if (readPacked(kCryptHeaderSize) != kCryptHeaderSize)
            return fail(damaged);
        crypto->decrypt(buffer.data(), kCryptHeaderSize);
        if (quint8(buffer[kCryptHeaderSize - 1]) != checkByte(header))
            return fail(damaged);
    }
    EntryDecoder decoder(m_method, std::move(crypto), inflater, inflaterReady);
    if (!decoder.supported())
        return fail(entryFailure(name, "Error occurs"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(name + QStringLiteral(": ") + file.errorString());

    uLong crc = crc32(0, nullptr, 0);
    quint64 size = 0;
    bool written = true;
    bool oversized = false;
    // The declared size is what the user was shown and what the free space was checked
    // against: an entry that lies about it stops there, not when the disk is full.
    const auto sink = [&](const char* bytes, qsizetype count) {
        oversized = quint64(count) > header.entry.size - size;
        if (oversized)
            return false;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes), uInt(count));
        size += quint64(count);
        written = file.write(bytes, count) == count;
        return written;
    };
    qint64 got = 0;
    while ((got = readPacked(buffer.size())) > 0)
        if (!decoder.feed(buffer.data(), got, sink))
            break;
    if (oversized)
        return fail(entryFailure(name, "Failed to reading zip file (it holds more than its declared size)"));
    if (!written || !file.flush())
        return fail(name + QStringLiteral(": ") + file.errorString());
    if (got != 0 || packedLeft != 0 || !decoder.ended() || crc != header.crc || size != header.entry.size)
        return fail(damaged);
    unzCloseCurrentFile(reader);
    file.setFileTime(header.entry.created, QFileDevice::FileModificationTime);
    file.close();
    if (file.error() != QFileDevice::NoError) {
        file.remove();
        return std::unexpected(ZipError{name + QStringLiteral(": ") + file.errorString()});
    }
    return {};
}

// The entry's file below `folder` (none for a folder entry, or one the delegate keeps).
std::expected<std::optional<QString>, ZipError>
ZipArchive::Private::extractCurrent(const EntryHeader& header, const QString& folder, bool overwrite)
{
    const std::optional<QString> relative = archivework::confinedRelativePath(header.entry.name);
    if (!relative && !header.entry.isDirectory)
        return std::unexpected(ZipError{entryFailure(header.entry.name, "Failed (the name holds no file name)")});
    if (!relative)
        return std::optional<QString>();
    const QString target = QDir(folder).filePath(*relative);
    if (header.entry.isDirectory) {
        QDir().mkpath(target);
        return std::optional<QString>();
    }
    const QString parent = QFileInfo(target).absolutePath();
    if (parent != madeFolder && QDir().mkpath(parent))
        madeFolder = parent;
    if (!overwrite && QFileInfo::exists(target) && !mayOverwrite(target))
        return std::optional<QString>();
    if (auto opened = openCurrent(header); !opened)
        return std::unexpected(opened.error());
    if (auto written = writeCurrent(header, target); !written)
        return std::unexpected(written.error());
    return target;
}

ZipArchive::ZipArchive(ZipArchiveDelegate* delegate)
    : d(std::make_unique<Private>())
{
    d->delegate = delegate;
}

ZipArchive::~ZipArchive()
{
    closeForReading();
    if (d->writer)
        zipClose(d->writer, nullptr);
    if (d->deflaterReady)
        deflateEnd(&d->deflater);
    if (d->inflaterReady)
        inflateEnd(&d->inflater);
}

void ZipArchive::setDelegate(ZipArchiveDelegate* delegate) { d->delegate = delegate; }

std::expected<void, ZipError> ZipArchive::openForReading(const QString& path, const QString& password)
{
    closeForReading();
    d->reader = unzOpen64(QFile::encodeName(path).constData());
    d->stored.setFileName(path);
    if (!d->reader || !d->stored.open(QIODevice::ReadOnly)) {
        closeForReading();
        return std::unexpected(ZipError{localizedString("The archive cannot be opened.")});
    }
    d->password = password.toUtf8();
    return {};
}

void ZipArchive::closeForReading()
{
    if (d->reader)
        unzClose(d->reader);
    d->reader = nullptr;
    d->stored.close();
    d->password.clear();
}

std::expected<void, ZipError> ZipArchive::extractAll(const QString& folder, bool overwrite)
{
    if (!d->reader)
        return std::unexpected(ZipError{localizedString("The archive is not open.")});
    d->madeFolder.clear();
    int step = unzGoToFirstFile(d->reader);
    if (step != UNZ_OK) {
        d->tell(localizedString("Failed"));
        return std::unexpected(ZipError{localizedString("Failed")});
    }
    bool allWritten = true;
    for (; step == UNZ_OK; step = unzGoToNextFile(d->reader)) {
        const auto header = d->currentHeader();
        if (!header) {
            d->tell(header.error().message);
            return std::unexpected(header.error());
        }
        if (auto extracted = d->extractCurrent(*header, folder, overwrite); !extracted) {
            d->tell(extracted.error().message);
            allWritten = false;
        }
    }
    if (step != UNZ_END_OF_LIST_OF_FILE) {
        d->tell(localizedString("Failed"));
        return std::unexpected(ZipError{localizedString("Failed")});
    }
    if (!allWritten)
        return std::unexpected(ZipError{localizedString("Some entries could not be extracted.")});
    return {};
}

void ZipArchive::getZipFileContents(QList<ZipEntry>& entries)
{
    if (!d->reader)
        return;
    int step = unzGoToFirstFile(d->reader);
    if (step != UNZ_OK)
        d->tell(localizedString("Failed"));
    for (; step == UNZ_OK; step = unzGoToNextFile(d->reader)) {
        const auto header = d->currentHeader();
        if (!header) {
            d->tell(header.error().message);
            return;
        }
        entries.append(header->entry);
    }
}

std::expected<QString, ZipError> ZipArchive::unzipSingleFile(const QString& name, const QString& toPath, bool overWrite)
{
    const ZipError notFound{localizedString("No file of that name is in the archive.")};
    if (!d->reader)
        return std::unexpected(ZipError{localizedString("The archive is not open.")});
    d->madeFolder.clear();
    int step = unzGoToFirstFile(d->reader);
    if (step != UNZ_OK)
        d->tell(localizedString("Failed"));
    for (; step == UNZ_OK; step = unzGoToNextFile(d->reader)) {
        const auto header = d->currentHeader();
        if (!header) {
            d->tell(header.error().message);
            return std::unexpected(header.error());
        }
        if (header->entry.isDirectory || header->entry.name != name)
            continue;
        auto extracted = d->extractCurrent(*header, toPath, overWrite);
        if (!extracted) {
            d->tell(extracted.error().message);
            return std::unexpected(extracted.error());
        }
        if (*extracted)
            return **extracted;
    }
    return std::unexpected(notFound);
}

std::expected<void, ZipError> ZipArchive::create(const QString& path, const QString& password)
{
    if (d->writer)
        zipClose(d->writer, nullptr);
    d->writer = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    d->writePassword = password.toUtf8();
    if (!d->writer)
        return std::unexpected(ZipError{localizedString("The archive cannot be created.")});
    return {};
}

// Classic encryption puts the entry's checksum into its header, before the data: one read of
// the file ahead of the one that compresses it.
std::expected<uLong, ZipError> ZipArchive::Private::crcOf(QFile& file) const
{
    QByteArray buffer(kChunkSize, Qt::Uninitialized);
    uLong crc = crc32(0, nullptr, 0);
    qint64 got = 0;
    while ((got = file.read(buffer.data(), buffer.size())) > 0)
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.constData()), uInt(got));
    if (got < 0 || !file.seek(0))
        return std::unexpected(ZipError{file.errorString()});
    return crc;
}

// Deflates the file into the opened entry, enciphering what deflate gives when a password is
// set; answers the file's checksum and size for the entry's record.
std::expected<std::pair<uLong, quint64>, ZipError> ZipArchive::Private::deflateInto(QFile& file,
                                                                                     std::optional<ZipCrypto>& crypto)
{
    // One compressor and one pair of buffers serve every entry: made afresh for each of many
    // small files, they cost more than the compressing.
    if (deflaterReady ? deflateReset(&deflater) != Z_OK
                      : deflateInit2(&deflater, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::unexpected(ZipError{localizedString("The archive cannot be written.")});
    deflaterReady = true;
    z_stream& stream = deflater;
    if (in.isEmpty()) {
        in.resize(kChunkSize);
        out.resize(kChunkSize);
    }
    uLong crc = crc32(0, nullptr, 0);
    quint64 size = 0;
    bool ok = true;
    int flush = Z_NO_FLUSH;
    while (ok && flush != Z_FINISH) {
        const qint64 got = file.read(in.data(), in.size());
        if (got < 0)
            return std::unexpected(ZipError{file.errorString()});
        crc = crc32(crc, reinterpret_cast<const Bytef*>(in.constData()), uInt(got));
        size += quint64(got);
        flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = reinterpret_cast<Bytef*>(in.data());
        stream.avail_in = uInt(got);
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = uInt(out.size());
            deflate(&stream, flush);
            const qsizetype made = out.size() - qsizetype(stream.avail_out);
            if (crypto)
                crypto->encrypt(out.data(), made);
            ok = made == 0 || zipWriteInFileInZip(writer, out.constData(), unsigned(made)) == ZIP_OK;
        } while (ok && stream.avail_out == 0);
    }
    if (!ok)
        return std::unexpected(ZipError{localizedString("The archive cannot be written.")});
    return std::pair{crc, size};
}

std::expected<void, ZipError> ZipArchive::Private::copyInto(QFile& file, const QString& entryName)
{
    std::optional<ZipCrypto> crypto;
    QByteArray head;
    uLong flags = 0;
    if (!writePassword.isEmpty()) {
        const auto sum = crcOf(file);
        if (!sum)
            return std::unexpected(sum.error());
        crypto.emplace(writePassword);
        flags |= kEncryptedFlag;
        // The header's random bytes keep two archives of one file with one password apart; its
        // last byte lets a reader tell a wrong password at once.
        head = QUuid::createUuid().toRfc4122().left(kCryptHeaderSize);
        head[kCryptHeaderSize - 1] = char(*sum >> 24);
        crypto->encrypt(head.data(), head.size());
    }
    zip_fileinfo info{};
    info.tmz_date = zipDate(QFileInfo(file).lastModified());
    const QByteArray name = entryName.toUtf8();
    if (!std::all_of(name.cbegin(), name.cend(), [](char c) { return (c & 0x80) == 0; }))
        flags |= kUtf8NameFlag;
    const int opened = zipOpenNewFileInZip4_64(writer, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                               Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY,
                                               nullptr, 0, 0, flags, file.size() >= kZip64Threshold ? 1 : 0);
    if (opened != ZIP_OK)
        return std::unexpected(ZipError{localizedString("The entry cannot be added.")});
    const bool ok = head.isEmpty() || zipWriteInFileInZip(writer, head.constData(), unsigned(head.size())) == ZIP_OK;
    const auto deflated = ok ? deflateInto(file, crypto) : std::unexpected(ZipError{localizedString("The archive cannot be written.")});
    const bool closed = zipCloseFileInZipRaw64(writer, deflated ? ZPOS64_T(deflated->second) : 0,
                                               deflated ? deflated->first : 0) == ZIP_OK;
    if (!deflated)
        return std::unexpected(deflated.error());
    if (!closed)
        return std::unexpected(ZipError{localizedString("The archive cannot be written.")});
    return {};
}

std::expected<void, ZipError> ZipArchive::addFile(const QString& source, const QString& entryName)
{
    const auto failed = [&](const QString& why) {
        const QString text = entryName + QStringLiteral(": ") + why;
        d->tell(text);
        return std::unexpected(ZipError{text});
    };
    if (!d->writer)
        return failed(localizedString("The archive was not created."));
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        return failed(file.errorString());
    if (auto copied = d->copyInto(file, entryName); !copied)
        return failed(copied.error().message);
    return {};
}

std::expected<void, ZipError> ZipArchive::finish()
{
    if (!d->writer)
        return std::unexpected(ZipError{localizedString("The archive was not created.")});
    const int closed = zipClose(d->writer, nullptr);
    d->writer = nullptr;
    d->writePassword.clear();
    if (closed != ZIP_OK)
        return std::unexpected(ZipError{localizedString("The archive cannot be written.")});
    return {};
}
