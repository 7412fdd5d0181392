#pragma once
// A Plucker book: a Palm database of web pages, images and links, read record by record and
// decompressed on first use. Every number in it comes from the file and is checked before use.
#include "formats/ByteReader.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

class QFile;

namespace formats::palm {

// How the reader reaches the file: a stream, or bytes in memory.
struct PluckerFileAccess {
    std::function<bool(qint64 offset)> FpSeek;
    // Reads up to `count` bytes into `buffer`; answers how many came.
    std::function<qint64(char* buffer, qint64 count)> FpRead;
    // The file's size; 0 when it cannot be learned.
    std::function<qint64()> FpSize;
};

// The access over an open file; the caller keeps it open while the document is.
PluckerFileAccess fileAccess(QFile& file);
PluckerFileAccess memoryAccess(QByteArray bytes);

struct PluckerDocument;
struct PluckerDocumentCloser {
    void operator()(PluckerDocument* document) const;
};
using PluckerDocumentPtr = std::unique_ptr<PluckerDocument, PluckerDocumentCloser>;

inline constexpr std::uint16_t kNoSuchRecordType = 0xFFFF;

[[nodiscard]] std::expected<PluckerDocumentPtr, PalmError> plkr_OpenDBFileHandle(QFile& file);
[[nodiscard]] std::expected<PluckerDocumentPtr, PalmError> plkr_OpenDoc(PluckerFileAccess access);
void plkr_CloseDoc(PluckerDocument* document);

std::uint16_t plkr_GetHomeRecordID(const PluckerDocument& document);
// The database name as stored: up to its first NUL, at most 32 bytes.
QByteArray plkr_GetName(const PluckerDocument& document);
QByteArray plkr_GetTitle(const PluckerDocument& document);
QByteArray plkr_GetAuthor(const PluckerDocument& document);
QDateTime plkr_GetCreationTime(const PluckerDocument& document);
QDateTime plkr_GetModificationTime(const PluckerDocument& document);
QDateTime plkr_GetPublicationTime(const PluckerDocument& document);
QList<QByteArray> plkr_GetCategories(const PluckerDocument& document);
std::uint16_t plkr_GetDefaultCharset(const PluckerDocument& document);
std::optional<QByteArray> plkr_GetRecordURL(const PluckerDocument& document, int urlNumber);
std::uint16_t plkr_GetRecordType(const PluckerDocument& document, std::uint16_t recordId);
std::uint16_t plkr_GetRecordCharset(const PluckerDocument& document, std::uint16_t recordId);
// The record's decoded bytes: its 8-byte header, then (text records) the paragraph table and the
// text. Cached: later calls answer the same bytes without reading the file again.
std::optional<QByteArray> plkr_GetRecordBytes(PluckerDocument& document, std::uint16_t recordId);

// Both write exactly `destination.size()` bytes at most; what is not produced stays zero.
void UncompressDOC(Bytes source, QByteArray& destination);
[[nodiscard]] bool UncompressZLib(Bytes source, QByteArray& destination);

} // namespace formats::palm
