#pragma once
// Makes Plucker books record by record, as a reader expects them: the index record, text pages
// with their functions, tables, mailto links, URL, metadata and category records, images, each
// stored plain or compressed. No tool writes the format, so the tests build their own books, and
// hostile ones by bending a field.
#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <vector>

namespace plucker_fixture {

enum class Compression : std::uint16_t { DOC = 1, ZLib = 2 };
enum ReservedName : std::uint16_t { Home = 0, URLIndex = 2, Categories = 3, Metadata = 4 };
enum RecordType : std::uint8_t {
    Text = 0,
    TextCompressed = 1,
    Image = 2,
    ImageCompressed = 3,
    Mailto = 4,
    URLIndexRecord = 5,
    URLs = 6,
    URLsCompressed = 7,
    CategoryRecord = 9,
    MetadataRecord = 10,
    MultiImage = 15,
};

// Text bytes: a function is a 0 byte, code << 3 | data count, then the data.
QByteArray fn(int code, std::initializer_list<int> data = {});
QByteArray linkTo(std::uint16_t recordId);
QByteArray linkTo(std::uint16_t recordId, std::uint16_t paragraph);
QByteArray linkEnd();
QByteArray imageOf(std::uint16_t recordId);
QByteArray tableOf(std::uint16_t recordId);

struct Paragraph {
    QByteArray text;
    std::uint16_t attributes = 0;
};

// The payload of a text record (after its header): the paragraph table, then the texts.
struct TextPage {
    std::vector<Paragraph> paragraphs;
    TextPage& add(QByteArray text, std::uint16_t attributes = 0);
    // The 34-byte paragraph that continues the page in `recordId`, and the one that opens it.
    TextPage& nextPart(std::uint16_t recordId);
    TextPage& previousPart(std::uint16_t recordId);
};

// Table content (functions of code 18) behind a 16-byte table header.
struct Table {
    QByteArray content;
    std::optional<std::uint16_t> declaredLength; // else the content's own
    Table& row();
    Table& cell(QByteArray text, std::uint16_t imageId = 0, int align = 0);
};

QByteArray mailtoPayload(const QByteArray& to, const QByteArray& cc, const QByteArray& subject, const QByteArray& body);
// The Palm DOC and zlib forms of `data`.
QByteArray docCompressed(const QByteArray& data);
QByteArray zlibCompressed(const QByteArray& data);

struct Record {
    std::uint16_t id = 0;
    std::uint8_t type = Text;
    std::uint16_t paragraphs = 0;
    QByteArray payload;                        // after the header: what the reader decodes
    std::optional<QByteArray> storedPayload;   // bytes stored in place of the compressed payload
    std::optional<std::uint16_t> declaredSize; // in place of the payload's size
};

class Book {
public:
    Book& name(QByteArray name);
    Book& version(std::uint16_t version);
    Book& compression(Compression compression);
    Book& reserve(std::uint16_t name, std::uint16_t recordId);
    Book& indexId(std::uint16_t id);

    Record& text(std::uint16_t id, const TextPage& page, bool compressed = false);
    Record& table(std::uint16_t id, const Table& table);
    Record& image(std::uint16_t id, const QByteArray& bitmap, bool compressed = false);
    Record& multiImage(std::uint16_t id, int columns, int rows, const std::vector<std::uint16_t>& tiles);
    Record& mailto(std::uint16_t id, const QByteArray& payload);
    Record& record(std::uint16_t id, std::uint8_t type, const QByteArray& payload);

    // Metadata (entries of type, length in 16-bit words, value) named by the reserved entry.
    Book& metadata(std::uint16_t id, const QByteArray& entries, int count);
    static QByteArray metadataEntry(std::uint16_t type, std::uint16_t length, const QByteArray& value);
    Book& defaultCharset(std::uint16_t metadataId, std::uint16_t mib);
    Book& categories(std::uint16_t id, const QList<QByteArray>& names);
    // URL number k is the k-th text overall; one URL record per list.
    Book& urls(std::uint16_t indexId, std::uint16_t firstRecordId, const QList<QList<QByteArray>>& records);

    QByteArray bytes() const;
    bool write(const QString& path) const;

private:
    Record& add(Record record);
    QByteArray stored(const Record& record) const;

    QByteArray m_name = "Fixture book";
    std::uint16_t m_version = 1;
    std::uint16_t m_indexId = 1;
    Compression m_compression = Compression::DOC;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> m_reserved;
    std::map<std::uint16_t, Record> m_records;
};

} // namespace plucker_fixture
