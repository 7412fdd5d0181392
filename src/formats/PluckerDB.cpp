#include "formats/PluckerDB.h"

#include "formats/PalmDoc.h"

#include <QFile>

#include <algorithm>
#include <vector>
#include <zlib.h>

namespace formats::palm {

namespace {

// Seconds from the Palm epoch (1904-01-01) to the Unix one.
constexpr qint64 kPalmEpochOffset = 2082844800;
constexpr int kHeaderSize = 78;
constexpr int kRecordHeaderSize = 8;
constexpr int kMaxReservedEntries = 8;
// Each record inflates to at most about 320 KB, but a small hostile file can name tens of
// thousands of them; what one document holds decoded is capped far above any real book.
constexpr qint64 kMaxDecodedBytes = 64 << 20;

enum ReservedName : std::uint16_t { HomeName = 0, URLIndexName = 2, CategoriesName = 3, MetadataName = 4 };

struct PluckerRecordEntry {
    qint64 offset = 0;
    qint64 storedSize = 0;
    qint64 uncompressedSize = 0;
    std::uint16_t id = 0;
    std::uint16_t paragraphs = 0;
    std::uint8_t type = 0;
    std::uint16_t charset = 0;
    std::optional<QByteArray> cache;
};

struct Reserved {
    std::uint16_t name;
    std::uint16_t recordId;
};

bool isCompressedType(int type) { return type == 1 || type == 3 || type == 7 || type == 11 || type == 14; }
bool mustDeclareSize(int type) { return type == 1 || type == 3 || type == 7 || type == 14; }
bool isTextType(int type) { return type == 0 || type == 1; }

PalmError error(const QString& message) { return {message}; }

QDateTime palmTime(std::uint32_t stored)
{
    return QDateTime::fromSecsSinceEpoch(qint64(stored) - kPalmEpochOffset, Qt::UTC);
}

} // namespace

struct PluckerDocument {
    PluckerFileAccess access;
    QByteArray name;
    QByteArray title;
    QByteArray author;
    QDateTime publicationTime;
    QDateTime creationTime;
    QDateTime modificationTime;
    std::uint16_t compression = 0;
    std::vector<PluckerRecordEntry> records;
    std::uint16_t homeRecordId = 0;
    std::uint16_t categoriesRecordId = 0;
    std::uint16_t metadataRecordId = 0;
    std::uint16_t urlIndexRecordId = 0;
    std::vector<QByteArray> urls;
    QList<QByteArray> categories;
    std::uint16_t defaultCharset = 0;
    bool keyNeeded = false;
    qint64 decodedBytes = 0;
};

void PluckerDocumentCloser::operator()(PluckerDocument* document) const { plkr_CloseDoc(document); }

void plkr_CloseDoc(PluckerDocument* document) { delete document; }

namespace {

std::optional<QByteArray> readAt(const PluckerFileAccess& access, qint64 offset, qint64 count)
{
    if (offset < 0 || count < 0 || !access.FpSeek(offset))
        return std::nullopt;
    QByteArray out(count, Qt::Uninitialized);
    if (access.FpRead(out.data(), count) != count)
        return std::nullopt;
    return out;
}

PluckerRecordEntry* FindRecordByIndex(PluckerDocument& doc, std::uint16_t recordId)
{
    std::size_t low = 0;
    std::size_t high = doc.records.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        const std::uint16_t id = doc.records[middle].id;
        if (id == recordId)
            return &doc.records[middle];
        if (id < recordId)
            low = middle + 1;
        else
            high = middle;
    }
    return nullptr;
}

const PluckerRecordEntry* findRecord(const PluckerDocument& doc, std::uint16_t recordId)
{
    return FindRecordByIndex(const_cast<PluckerDocument&>(doc), recordId);
}

// The stored record after its header (and, for type 1, its plain paragraph table), decompressed
// into exactly the declared size.
std::optional<QByteArray> uncompressedRecord(const PluckerDocument& doc, const PluckerRecordEntry& entry,
                                             qint64 answerLength)
{
    const auto stored = readAt(doc.access, entry.offset, entry.storedSize);
    if (!stored)
        return std::nullopt;
    const qint64 plainLength = kRecordHeaderSize + (entry.type == 1 ? qint64(entry.paragraphs) * 4 : 0);
    if (stored->size() < plainLength)
        return std::nullopt;
    QByteArray data(entry.uncompressedSize, Qt::Uninitialized);
    const Bytes source = bytesOf(*stored).subspan(std::size_t(plainLength));
    if (doc.compression == 1)
        UncompressDOC(source, data);
    else if (!UncompressZLib(source, data))
        return std::nullopt;
    QByteArray answer = stored->left(plainLength) + data;
    if (answer.size() != answerLength)
        return std::nullopt;
    return answer;
}

std::optional<QByteArray> GetUncompressedRecord(PluckerDocument& doc, std::uint16_t recordId, int expectedType,
                                                PluckerRecordEntry** entryOut = nullptr)
{
    PluckerRecordEntry* entry = FindRecordByIndex(doc, recordId);
    if (!entry || (expectedType != kNoSuchRecordType && entry->type != expectedType))
        return std::nullopt;
    if (entryOut)
        *entryOut = entry;
    if (entry->cache)
        return entry->cache;
    const qint64 answerLength =
        entry->uncompressedSize + kRecordHeaderSize + (isTextType(entry->type) ? qint64(entry->paragraphs) * 4 : 0);
    if (doc.decodedBytes + answerLength > kMaxDecodedBytes)
        return std::nullopt;
    if (isCompressedType(entry->type))
        return uncompressedRecord(doc, *entry, answerLength);
    return readAt(doc.access, entry->offset, answerLength);
}

std::optional<QByteArray> cachedRecord(PluckerDocument& doc, std::uint16_t recordId, int expectedType)
{
    PluckerRecordEntry* entry = nullptr;
    auto bytes = GetUncompressedRecord(doc, recordId, expectedType, &entry);
    if (bytes && !entry->cache) {
        entry->cache = *bytes;
        doc.decodedBytes += bytes->size();
    }
    return bytes;
}

// The NUL-terminated texts of `data`; the last one may lack its NUL.
QList<QByteArray> nulTerminatedTexts(const QByteArray& data)
{
    QList<QByteArray> texts;
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\0', start);
        if (end < 0)
            end = data.size();
        texts.append(data.mid(start, end - start));
        start = end + 1;
    }
    return texts;
}

std::expected<void, PalmError> metadataEntry(PluckerDocument& doc, ByteReader& in, std::uint16_t type,
                                             std::uint16_t length)
{
    const auto truncated = std::unexpected(error(QStringLiteral("The metadata record is cut short")));
    switch (type) {
    case 1: {
        const auto mib = in.be16();
        if (!mib)
            return truncated;
        doc.defaultCharset = *mib;
        return {};
    }
    case 2:
        for (int pair = 0; pair < length / 2; ++pair) {
            const auto id = in.be16();
            const auto mib = in.be16();
            if (!id || !mib)
                return truncated;
            PluckerRecordEntry* entry = FindRecordByIndex(doc, *id);
            if (!entry)
                return std::unexpected(error(QStringLiteral("The metadata names the missing record %1").arg(*id)));
            entry->charset = *mib;
        }
        return {};
    case 3:
        if (!in.skip(4))
            return truncated;
        doc.keyNeeded = true;
        return {};
    case 4:
    case 5: {
        const auto text = in.take(std::size_t(length) * 2);
        if (!text)
            return truncated;
        const QByteArray value(reinterpret_cast<const char*>(text->data()), qsizetype(text->size()));
        (type == 4 ? doc.author : doc.title) = value.left(value.indexOf('\0') < 0 ? value.size() : value.indexOf('\0'));
        return {};
    }
    case 6: {
        const auto time = in.be32();
        if (!time)
            return truncated;
        doc.publicationTime = palmTime(*time);
        return {};
    }
    default:
        return std::unexpected(error(QStringLiteral("The metadata holds an entry of the unknown type %1").arg(type)));
    }
}

std::expected<void, PalmError> ParseMetadata(PluckerDocument& doc)
{
    const auto bytes = GetUncompressedRecord(doc, doc.metadataRecordId, 10);
    if (!bytes)
        return std::unexpected(error(QStringLiteral("The metadata record cannot be read")));
    ByteReader in(*bytes);
    const auto count = in.seek(kRecordHeaderSize) ? in.be16() : std::nullopt;
    if (!count)
        return std::unexpected(error(QStringLiteral("The metadata record is cut short")));
    for (int i = 0; i < *count; ++i) {
        const auto type = in.be16();
        const auto length = in.be16();
        if (!type || !length)
            return std::unexpected(error(QStringLiteral("The metadata record is cut short")));
        if (auto entry = metadataEntry(doc, in, *type, *length); !entry)
            return entry;
    }
    return {};
}

std::expected<void, PalmError> ParseCategories(PluckerDocument& doc)
{
    const auto bytes = cachedRecord(doc, doc.categoriesRecordId, 9);
    if (!bytes)
        return std::unexpected(error(QStringLiteral("The categories record cannot be read")));
    for (const QByteArray& text : nulTerminatedTexts(bytes->mid(kRecordHeaderSize)))
        doc.categories.prepend(text);
    return {};
}

std::expected<void, PalmError> ParseURLs(PluckerDocument& doc)
{
    const auto index = GetUncompressedRecord(doc, doc.urlIndexRecordId, 5);
    if (!index)
        return std::unexpected(error(QStringLiteral("The URL index cannot be read")));
    ByteReader in(*index);
    (void)in.seek(kRecordHeaderSize);
    std::vector<std::uint16_t> urlRecords;
    std::uint16_t highest = 0;
    for (qsizetype i = 0; i < (index->size() - kRecordHeaderSize) / 4; ++i) {
        const std::uint16_t last = *in.be16();
        urlRecords.push_back(*in.be16());
        highest = std::max(highest, last);
    }
    doc.urls.assign(highest, QByteArray());
    std::size_t slot = 0;
    for (const std::uint16_t recordId : urlRecords) {
        const auto bytes = cachedRecord(doc, recordId, kNoSuchRecordType);
        const std::uint16_t type = plkr_GetRecordType(doc, recordId);
        if (!bytes || (type != 6 && type != 7))
            return std::unexpected(error(QStringLiteral("The URL record %1 cannot be read").arg(recordId)));
        // Texts beyond the table's slots have no number to be asked for.
        for (const QByteArray& text : nulTerminatedTexts(bytes->mid(kRecordHeaderSize))) {
            if (slot >= doc.urls.size())
                break;
            doc.urls[slot++] = text;
        }
    }
    return {};
}

// Steps 1-2: the database header.
std::expected<PluckerDocumentPtr, PalmError> documentFromHeader(const PluckerFileAccess& access)
{
    const auto header = readAt(access, 0, kHeaderSize);
    if (!header)
        return std::unexpected(error(QStringLiteral("The database header cannot be read")));
    ByteReader in(*header);
    if (header->mid(60, 8) != "DataPlkr")
        return std::unexpected(error(QStringLiteral("The database is not a Plucker document")));
    if (*in.be16At(34) != 1)
        return std::unexpected(error(QStringLiteral("The Plucker version %1 is not supported").arg(*in.be16At(34))));
    const std::uint16_t count = *in.be16At(76);
    // Without record 0 there is no index to read.
    if (count == 0)
        return std::unexpected(error(QStringLiteral("The database holds no records")));
    PluckerDocumentPtr doc(new PluckerDocument);
    const QByteArray name = header->left(32);
    doc->name = name.left(name.indexOf('\0') < 0 ? 32 : name.indexOf('\0'));
    doc->creationTime = palmTime(*in.be32At(36));
    doc->modificationTime = palmTime(*in.be32At(40));
    doc->records.resize(count);
    return doc;
}

// Steps 3-7: the record list, the index record and every record's header.
std::expected<std::vector<Reserved>, PalmError> readRecords(PluckerDocument& doc)
{
    const auto list = readAt(doc.access, kHeaderSize, qint64(doc.records.size()) * 8);
    if (!list)
        return std::unexpected(error(QStringLiteral("The record list cannot be read")));
    ByteReader entries(*list);
    for (PluckerRecordEntry& entry : doc.records)
        entry.offset = *entries.be32At(std::size_t(&entry - doc.records.data()) * 8);

    const auto index = readAt(doc.access, doc.records[0].offset, 6);
    if (!index)
        return std::unexpected(error(QStringLiteral("The index record cannot be read")));
    ByteReader in(*index);
    const std::uint16_t indexId = *in.be16(), compression = *in.be16(), reservedCount = *in.be16();
    if (indexId != 1)
        return std::unexpected(error(QStringLiteral("The index record has the id %1").arg(indexId)));
    if (compression != 1 && compression != 2)
        return std::unexpected(error(QStringLiteral("The compression method %1 is unknown").arg(compression)));
    if (reservedCount > kMaxReservedEntries)
        return std::unexpected(error(QStringLiteral("The index names %1 reserved records").arg(reservedCount)));
    doc.compression = compression;
    const auto reservedBytes = readAt(doc.access, doc.records[0].offset + 6, qint64(reservedCount) * 4);
    if (!reservedBytes)
        return std::unexpected(error(QStringLiteral("The index record cannot be read")));
    std::vector<Reserved> reserved;
    ByteReader names(*reservedBytes);
    for (int i = 0; i < reservedCount; ++i)
        reserved.push_back({*names.be16(), *names.be16()});

    doc.records[0].id = 1;
    for (std::size_t i = 1; i < doc.records.size(); ++i) {
        PluckerRecordEntry& entry = doc.records[i];
        const auto header = readAt(doc.access, entry.offset, kRecordHeaderSize);
        if (!header || entry.offset < doc.records[i - 1].offset)
            return std::unexpected(error(QStringLiteral("The header of record %1 cannot be read").arg(i)));
        ByteReader fields(*header);
        doc.records[i - 1].storedSize = entry.offset - doc.records[i - 1].offset;
        entry.id = *fields.be16();
        entry.paragraphs = *fields.be16();
        entry.uncompressedSize = *fields.be16();
        entry.type = *fields.u8();
    }
    const qint64 fileSize = doc.access.FpSize();
    if (fileSize <= 0 || fileSize < doc.records.back().offset)
        return std::unexpected(error(QStringLiteral("The size of the file cannot be learned")));
    doc.records.back().storedSize = fileSize - doc.records.back().offset;
    for (PluckerRecordEntry& entry : doc.records) {
        if (entry.uncompressedSize != 0)
            continue;
        if (mustDeclareSize(entry.type))
            return std::unexpected(error(QStringLiteral("The compressed record %1 declares no size").arg(entry.id)));
        entry.uncompressedSize = std::max<qint64>(0, entry.storedSize - kRecordHeaderSize);
    }
    return reserved;
}

// Steps 8-10: metadata first (it may refuse the document), then the other reserved records.
std::expected<void, PalmError> readReserved(PluckerDocument& doc, const std::vector<Reserved>& reserved)
{
    for (const Reserved& r : reserved) {
        if (r.name != MetadataName)
            continue;
        doc.metadataRecordId = r.recordId;
        if (auto parsed = ParseMetadata(doc); !parsed)
            return parsed;
    }
    if (doc.keyNeeded)
        return std::unexpected(error(QStringLiteral("The document is locked to its owner")));
    for (const Reserved& r : reserved) {
        std::expected<void, PalmError> parsed;
        if (r.name == HomeName) {
            doc.homeRecordId = r.recordId;
        } else if (r.name == CategoriesName) {
            doc.categoriesRecordId = r.recordId;
            parsed = ParseCategories(doc);
        } else if (r.name == URLIndexName) {
            doc.urlIndexRecordId = r.recordId;
            parsed = ParseURLs(doc);
        }
        if (!parsed)
            return parsed;
    }
    return {};
}

} // namespace

PluckerFileAccess fileAccess(QFile& file)
{
    return {[&file](qint64 offset) { return file.seek(offset); },
            [&file](char* buffer, qint64 count) { return file.read(buffer, count); },
            [&file]() { return std::max<qint64>(0, file.size()); }};
}

PluckerFileAccess memoryAccess(QByteArray bytes)
{
    auto position = std::make_shared<qint64>(0);
    return {[bytes, position](qint64 offset) {
                if (offset > bytes.size())
                    return false;
                *position = offset;
                return true;
            },
            [bytes, position](char* buffer, qint64 count) {
                const qint64 n = std::min(count, qint64(bytes.size()) - *position);
                std::copy_n(bytes.constData() + *position, n, buffer);
                *position += n;
                return n;
            },
            [bytes]() { return qint64(bytes.size()); }};
}

std::expected<PluckerDocumentPtr, PalmError> plkr_OpenDBFileHandle(QFile& file) { return plkr_OpenDoc(fileAccess(file)); }

std::expected<PluckerDocumentPtr, PalmError> plkr_OpenDoc(PluckerFileAccess access)
{
    auto doc = documentFromHeader(access);
    if (!doc)
        return doc;
    (*doc)->access = std::move(access);
    const auto reserved = readRecords(**doc);
    if (!reserved)
        return std::unexpected(reserved.error());
    if (auto parsed = readReserved(**doc, *reserved); !parsed)
        return std::unexpected(parsed.error());
    return doc;
}

std::uint16_t plkr_GetHomeRecordID(const PluckerDocument& document) { return document.homeRecordId; }
QByteArray plkr_GetName(const PluckerDocument& document) { return document.name; }
QByteArray plkr_GetTitle(const PluckerDocument& document) { return document.title; }
QByteArray plkr_GetAuthor(const PluckerDocument& document) { return document.author; }
QDateTime plkr_GetCreationTime(const PluckerDocument& document) { return document.creationTime; }
QDateTime plkr_GetModificationTime(const PluckerDocument& document) { return document.modificationTime; }
QDateTime plkr_GetPublicationTime(const PluckerDocument& document) { return document.publicationTime; }
QList<QByteArray> plkr_GetCategories(const PluckerDocument& document) { return document.categories; }
std::uint16_t plkr_GetDefaultCharset(const PluckerDocument& document) { return document.defaultCharset; }

std::optional<QByteArray> plkr_GetRecordURL(const PluckerDocument& document, int urlNumber)
{
    if (urlNumber < 1 || std::size_t(urlNumber) > document.urls.size())
        return std::nullopt;
    return document.urls[std::size_t(urlNumber) - 1];
}

std::uint16_t plkr_GetRecordType(const PluckerDocument& document, std::uint16_t recordId)
{
    const PluckerRecordEntry* entry = findRecord(document, recordId);
    return entry ? entry->type : kNoSuchRecordType;
}

std::uint16_t plkr_GetRecordCharset(const PluckerDocument& document, std::uint16_t recordId)
{
    const PluckerRecordEntry* entry = findRecord(document, recordId);
    if (!entry || !isTextType(entry->type))
        return 0;
    return entry->charset ? entry->charset : document.defaultCharset;
}

std::optional<QByteArray> plkr_GetRecordBytes(PluckerDocument& document, std::uint16_t recordId)
{
    return cachedRecord(document, recordId, kNoSuchRecordType);
}

void UncompressDOC(Bytes source, QByteArray& destination)
{
    destination.fill('\0');
    // A damaged record decodes to nothing; one that decodes past its declared size is cut there.
    if (const auto decoded = uncompressPalmDoc(source))
        std::copy_n(decoded->constData(), std::min(decoded->size(), destination.size()), destination.data());
}

bool UncompressZLib(Bytes source, QByteArray& destination)
{
    destination.fill('\0');
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(source.data());
    stream.avail_in = uInt(source.size());
    stream.next_out = reinterpret_cast<Bytef*>(destination.data());
    stream.avail_out = uInt(destination.size());
    int status = Z_OK;
    // The output never grows past the declared size: a stream that inflates to more fails here
    // instead of filling memory.
    while (status == Z_OK)
        status = inflate(&stream, Z_SYNC_FLUSH);
    const bool ended = inflateEnd(&stream) == Z_OK;
    return status == Z_STREAM_END && ended;
}

} // namespace formats::palm
