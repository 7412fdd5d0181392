/*
 * Collects records in a Book and lays them out as one Palm database. The free functions and the
 * TextPage and Table builders make payload bytes, which Book wraps in records kept by id. Nothing
 * is compressed or given a header until the book's bytes are asked for, so the book's compression
 * and a record's fields can still be changed after the record is added. Records that a reader
 * finds by role are also entered in the reserved list, which goes into the index record.
 */
#include "support/PluckerFixture.h"

#include <QFile>

#include <zlib.h>

namespace plucker_fixture {

namespace {

void be16(QByteArray& out, int value)
{
    out.append(char((value >> 8) & 0xFF));
    out.append(char(value & 0xFF));
}

void be32(QByteArray& out, quint32 value)
{
    be16(out, int(value >> 16));
    be16(out, int(value & 0xFFFF));
}

// Type 11 is what Book::table writes, so tables are always stored compressed.
bool isCompressed(std::uint8_t type) { return type == 1 || type == 3 || type == 7 || type == 11 || type == 14; }

} // namespace

// The count takes the low three bits, so at most 7 data bytes fit; more would corrupt the code.
// linkTo(0x0102) gives 00 0A 01 02, as 1 << 3 | 2 is 0x0A.
QByteArray fn(int code, std::initializer_list<int> data)
{
    QByteArray out;
    out.append('\0');
    out.append(char(code << 3 | int(data.size())));
    for (int d : data)
        out.append(char(d));
    return out;
}

QByteArray linkTo(std::uint16_t recordId) { return fn(1, {recordId >> 8, recordId & 0xFF}); }
QByteArray linkTo(std::uint16_t recordId, std::uint16_t paragraph)
{
    return fn(1, {recordId >> 8, recordId & 0xFF, paragraph >> 8, paragraph & 0xFF});
}
QByteArray linkEnd() { return fn(1); }
QByteArray imageOf(std::uint16_t recordId) { return fn(3, {recordId >> 8, recordId & 0xFF}); }
QByteArray tableOf(std::uint16_t recordId) { return fn(18, {recordId >> 8, recordId & 0xFF}); }

TextPage& TextPage::add(QByteArray text, std::uint16_t attributes)
{
    paragraphs.push_back({std::move(text), attributes});
    return *this;
}

TextPage& TextPage::nextPart(std::uint16_t recordId)
{
    // The link takes 4 bytes, the words 28 and the link end 2, so changing the words changes the
    // 34-byte length.
    return add(linkTo(recordId) + "Click here for the next part" + linkEnd());
}

TextPage& TextPage::previousPart(std::uint16_t recordId)
{
    return add(linkTo(recordId) + "Click here for the previous part" + linkEnd());
}

Table& Table::row()
{
    content += fn(18);
    return *this;
}

Table& Table::cell(QByteArray text, std::uint16_t imageId, int align)
{
    // Seven data bytes, the most a function can carry. The text length is split over the last two,
    // so 300 bytes go out as 1 and 44, and the text follows outside the function.
    content += fn(18, {align, imageId >> 8, imageId & 0xFF, 1, 1, int(text.size() >> 8), int(text.size() & 0xFF)});
    content += text;
    return *this;
}

QByteArray mailtoPayload(const QByteArray& to, const QByteArray& cc, const QByteArray& subject, const QByteArray& body)
{
    QByteArray offsets, texts;
    // The four 16-bit offsets fill 8 bytes, so the first text starts at 8. An empty part gets
    // offset 0 and no text: with a 5-byte `to`, no `cc` and a 2-byte `subject`, the offsets are 8,
    // 0 and 14, and a body would start at 17.
    int next = 8;
    for (const QByteArray* part : {&to, &cc, &subject, &body}) {
        if (part->isEmpty()) {
            be16(offsets, 0);
            continue;
        }
        be16(offsets, next);
        texts += *part + '\0';
        next += int(part->size()) + 1;
    }
    return offsets + texts;
}

// Literal bytes, with 1-8 and the high half sent as one-byte runs: valid, if not small.
QByteArray docCompressed(const QByteArray& data)
{
    QByteArray out;
    for (const char c : data) {
        const auto b = std::uint8_t(c);
        // Bare, these bytes would be read as run lengths or as packed codes. 0xE9 becomes 01 E9,
        // while 'A' stays as it is.
        if ((b >= 1 && b <= 8) || b >= 0x80)
            out.append('\x01');
        out.append(c);
    }
    return out;
}

QByteArray zlibCompressed(const QByteArray& data)
{
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
              uLong(data.size()), 9);
    // compress2 leaves the real length in `size`; the buffer was made for the worst case.
    out.resize(qsizetype(size));
    return out;
}

Book& Book::name(QByteArray name)
{
    m_name = std::move(name);
    return *this;
}

Book& Book::version(std::uint16_t version)
{
    m_version = version;
    return *this;
}

Book& Book::compression(Compression compression)
{
    m_compression = compression;
    return *this;
}

Book& Book::reserve(std::uint16_t name, std::uint16_t recordId)
{
    m_reserved.emplace_back(name, recordId);
    return *this;
}

Book& Book::indexId(std::uint16_t id)
{
    m_indexId = id;
    return *this;
}

// An id already in use is replaced, with its overrides. The reference stays valid as more records
// are added, because map nodes do not move, so a test can bend storedPayload or declaredSize
// through it.
Record& Book::add(Record record) { return m_records[record.id] = std::move(record); }

// The table holds 4 bytes per paragraph, its size and attributes. The paragraph count kept in the
// record is what stored() later uses to find where the table ends.
Record& Book::text(std::uint16_t id, const TextPage& page, bool compressed)
{
    QByteArray table, texts;
    for (const Paragraph& p : page.paragraphs) {
        be16(table, int(p.text.size()));
        be16(table, p.attributes);
        texts += p.text;
    }
    Record r{id, compressed ? TextCompressed : Text, std::uint16_t(page.paragraphs.size()), table + texts, {}, {}};
    return add(r);
}

Record& Book::table(std::uint16_t id, const Table& table)
{
    QByteArray header;
    // A declaredLength changes only this field; the content is still written whole.
    be16(header, table.declaredLength.value_or(std::uint16_t(table.content.size())));
    be16(header, 1); // columns
    be16(header, 1); // rows
    header.append('\0');
    header.append('\0'); // border width
    be32(header, 0);     // border colour
    be32(header, 0);     // link colour
    return record(id, 11, header + table.content);
}

Record& Book::image(std::uint16_t id, const QByteArray& bitmap, bool compressed)
{
    return record(id, compressed ? ImageCompressed : Image, bitmap);
}

// The tile ids are written as given, whatever their number, so they need not match columns × rows.
Record& Book::multiImage(std::uint16_t id, int columns, int rows, const std::vector<std::uint16_t>& tiles)
{
    QByteArray payload;
    be16(payload, columns);
    be16(payload, rows);
    for (std::uint16_t tile : tiles)
        be16(payload, tile);
    return record(id, MultiImage, payload);
}

Record& Book::mailto(std::uint16_t id, const QByteArray& payload) { return record(id, Mailto, payload); }

Record& Book::record(std::uint16_t id, std::uint8_t type, const QByteArray& payload)
{
    return add(Record{id, type, 0, payload, {}, {}});
}

// `count` is written as given and not checked against `entries`. Each call adds another reserved
// entry, even for the same id.
Book& Book::metadata(std::uint16_t id, const QByteArray& entries, int count)
{
    QByteArray payload;
    be16(payload, count);
    record(id, MetadataRecord, payload + entries);
    return reserve(Metadata, id);
}

QByteArray Book::metadataEntry(std::uint16_t type, std::uint16_t length, const QByteArray& value)
{
    QByteArray out;
    be16(out, type);
    be16(out, length);
    return out + value;
}

Book& Book::defaultCharset(std::uint16_t metadataId, std::uint16_t mib)
{
    QByteArray value;
    be16(value, mib);
    return metadata(metadataId, metadataEntry(1, 1, value), 1);
}

Book& Book::categories(std::uint16_t id, const QList<QByteArray>& names)
{
    QByteArray payload;
    for (const QByteArray& n : names)
        payload += n + '\0';
    record(id, CategoryRecord, payload);
    return reserve(Categories, id);
}

// Each index entry pairs the number of the last URL in a record with that record's id. Lists of 2
// and 3 texts from id 20 give (2, 20) and (5, 21). The ids run on from firstRecordId, so they must
// be free.
Book& Book::urls(std::uint16_t indexId, std::uint16_t firstRecordId, const QList<QList<QByteArray>>& records)
{
    QByteArray index;
    int last = 0;
    std::uint16_t id = firstRecordId;
    for (const QList<QByteArray>& texts : records) {
        last += int(texts.size());
        be16(index, last);
        be16(index, id);
        QByteArray payload;
        for (const QByteArray& t : texts)
            payload += t + '\0';
        record(id++, URLs, payload);
    }
    record(indexId, URLIndexRecord, index);
    return reserve(URLIndex, indexId);
}

// Puts the 8-byte record header before the payload. The size it declares is the uncompressed one
// and leaves out the paragraph table: 2 paragraphs with 100 bytes of text declare 100, though the
// payload is 108.
QByteArray Book::stored(const Record& r) const
{
    QByteArray plain = r.payload, packed;
    if (isCompressed(r.type)) {
        // A text record keeps its paragraph table plain.
        const qsizetype keep = r.type == TextCompressed ? r.paragraphs * 4 : 0;
        const QByteArray data = r.payload.mid(keep);
        // Here storedPayload replaces only what follows the paragraph table; in an uncompressed
        // record it replaces the whole payload, table included.
        packed = r.payload.left(keep)
            + r.storedPayload.value_or(m_compression == Compression::DOC ? docCompressed(data) : zlibCompressed(data));
        plain = data;
    } else if (r.type == Text) {
        plain = r.payload.mid(r.paragraphs * 4);
    }
    QByteArray out;
    be16(out, r.id);
    be16(out, r.paragraphs);
    be16(out, r.declaredSize.value_or(std::uint16_t(plain.size())));
    out.append(char(r.type));
    out.append('\0');
    return out + (isCompressed(r.type) ? packed : r.storedPayload.value_or(r.payload));
}

QByteArray Book::bytes() const
{
    QByteArray index;
    be16(index, m_indexId);
    be16(index, int(m_compression));
    be16(index, int(m_reserved.size()));
    for (const auto& [name, id] : m_reserved) {
        be16(index, name);
        be16(index, id);
    }
    // The index record comes first whatever its id, without the 8-byte header of the others, which
    // follow in order of id and not of adding.
    std::vector<QByteArray> records{index};
    for (const auto& [id, r] : m_records)
        records.push_back(stored(r));

    // Cutting at 31 leaves at least one zero byte to end the name.
    QByteArray out = m_name.left(31).leftJustified(32, '\0', true);
    be16(out, 0);         // attributes
    be16(out, m_version);
    be32(out, 3'000'000'000u); // creation
    be32(out, 3'000'000'000u); // modification
    out.append(QByteArray(16, '\0'));
    out += "DataPlkr";
    out.append(QByteArray(8, '\0'));
    be16(out, int(records.size()));
    // Data starts after the 78-byte header, 8 bytes per record and the 2 zero bytes appended
    // below: 104 for 3 records. Changing one of these without the other shifts every offset.
    quint32 offset = quint32(78 + records.size() * 8 + 2);
    for (const QByteArray& r : records) {
        be32(out, offset);
        be32(out, 0);
        offset += quint32(r.size());
    }
    out.append(QByteArray(2, '\0'));
    for (const QByteArray& r : records)
        out += r;
    return out;
}

bool Book::write(const QString& path) const
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes()) >= 0;
}

} // namespace plucker_fixture
