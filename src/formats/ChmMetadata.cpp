/*
 * Collects a help file's title, paths and charset from up to three inner files, where the first
 * source with a non-empty value wins. readMetadata fetches the bytes through the caller's callback
 * and passes one ChmMetadata by reference, first to readWindows and then to readSystem, which
 * hands its records one by one to applyRecord. The charset travels in that same struct, so a
 * language record changes how later records are decoded but not the strings read before it.
 * Integers and strings are read through helpers that check bounds and answer none.
 */
#include "formats/ChmMetadata.h"

#include "platform/foundation/TextEncoding.h"

#include <QHash>

#include <initializer_list>

namespace chm {

namespace {

// An initializer_list does not own its numbers, so a CodePage is used only inside the lambda that
// builds the table.
struct CodePage {
    const char* name;
    std::initializer_list<quint32> lcids;
};

// Built on the first call and shared from then on. The source is grouped by code page and turned
// round here, so that a lookup starts from the language: 1049 gives CP1251.
const QHash<quint32, QString>& codePageByLCID()
{
    static const QHash<quint32, QString> table = [] {
        const CodePage pages[] = {
            {"CP1250", {1029, 1038, 1045, 1048, 1050, 1051, 1052, 1060, 2074}},
            {"CP1251", {1026, 1049, 1058, 1059, 1070, 1085, 1086, 1092, 2092, 2115, 3098}},
            {"CP1252", {1027,  1030,  1031,  1033,  1035,  1036,  1039,  1040,  1043,  1044,  1046,  1053,  1057,
                        1069,  1078,  1080,  1081,  1084,  1089,  2055,  2057,  2058,  2060,  2064,  2067,  2068,
                        2070,  2077,  2110,  3079,  3081,  3082,  3084,  4103,  4105,  4106,  4108,  5127,  5129,
                        5130,  5132,  6153,  6154,  7177,  7178,  8201,  8202,  9225,  9226,  10249, 10250, 11273,
                        11274, 12298, 13321, 13322, 14346, 15370, 16394, 17418, 18442, 19466, 20490}},
            {"CP1253", {1032}},
            {"CP1254", {1055, 1068, 1091}},
            {"CP1255", {1037}},
            {"CP1256", {1025, 1056, 1065, 2049, 3073, 4097, 5121, 6145, 7169, 8193, 9217, 10241, 11265, 12289,
                        13313, 14337, 15361, 16385}},
            {"CP1257", {1061, 1062, 1063}},
            {"CP1258", {1066}},
            {"CP874", {1054}},
            {"CP932", {1041}},
            {"CP936", {2052, 4100}},
            {"CP949", {1042}},
            {"CP950", {1028, 3076, 5124}},
        };
        QHash<quint32, QString> byLCID;
        for (const auto& page : pages)
            for (quint32 lcid : page.lcids)
                byLCID.insert(lcid, QString::fromLatin1(page.name));
        return byLCID;
    }();
    return table;
}

// Little-endian integers at a byte offset; none when they would reach past the data.
std::optional<quint32> readLong(const QByteArray& data, qint64 offset)
{
    // The 64-bit offset keeps the addition from wrapping for any 32-bit value out of the file.
    // With 10 bytes of data, 6 is the last offset accepted.
    if (offset < 0 || offset + 4 > data.size())
        return std::nullopt;
    const auto* p = reinterpret_cast<const uchar*>(data.constData() + offset);
    // Built byte by byte, so neither alignment nor the host's byte order matters: 78 56 34 12
    // gives 0x12345678. Widening before the shift keeps the top byte out of an int's sign bit.
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

std::optional<quint16> readShort(const QByteArray& data, qint64 offset)
{
    if (offset < 0 || offset + 2 > data.size())
        return std::nullopt;
    const auto* p = reinterpret_cast<const uchar*>(data.constData() + offset);
    return quint16(p[0] | p[1] << 8);
}

// A charset name as the metadata names it; no name reads UTF-8.
std::optional<quint32> nameToEncoding(const QString& name)
{
    if (name.isEmpty())
        return foundation::UTF8StringEncoding;
    return foundation::encodingForCharsetName(name);
}

// The bytes from `offset` up to their NUL, which must come before `end`: a string that runs off
// its inner file, or whose bytes the charset cannot read, is none.
std::optional<QString> readString(const QByteArray& data, qint64 offset, qint64 end, const QString& encodingName)
{
    end = std::min<qint64>(end, data.size());
    if (offset < 0 || offset >= end)
        return std::nullopt;
    const qint64 nul = data.indexOf('\0', offset);
    // The search runs over the whole data, so a NUL found beyond the string's own range must be
    // refused here: with an end of 104, one at 110 gives none.
    if (nul < 0 || nul >= end)
        return std::nullopt;
    const auto encoding = nameToEncoding(encodingName);
    if (!encoding)
        return std::nullopt;
    auto text = foundation::decodeText(data.mid(offset, nul - offset), *encoding);
    if (!text)
        return std::nullopt;
    // An empty string counts as read, and is made non-null to stay distinct from a null QString.
    return text->isNull() ? QStringLiteral("") : *text;
}

std::optional<QString> readTrimmedString(const QByteArray& data, qint64 offset, qint64 end, const QString& encodingName)
{
    auto text = readString(data, offset, end, encodingName);
    if (text)
        *text = text->trimmed();
    return text;
}

// An empty value counts as missing, so a later window entry or system record may still replace it.
bool isUnset(const std::optional<QString>& field) { return !field || field->isEmpty(); }

// The data starts with an entry count and an entry size, four bytes each. The entries hold offsets
// into `strings`, and for each field the first entry with a non-empty string wins.
void readWindows(const QByteArray& windows, const QByteArray& strings, const QString& encodingName, ChmMetadata& meta)
{
    const auto count = readLong(windows, 0);
    const auto entrySize = readLong(windows, 4);
    if (!count || !entrySize)
        return;
    struct Field {
        qint64 offset;
        std::optional<QString> ChmMetadata::*member;
    };
    // Offsets count from the start of an entry, not of the file.
    const Field fields[] = {{20, &ChmMetadata::title}, {96, &ChmMetadata::tocPath},
                            {100, &ChmMetadata::indexPath}, {104, &ChmMetadata::homePath}};
    // An entry count from the file is believed only as far as the entries lie in the file; with a
    // size of 0 every entry is the first one.
    const quint32 entries = *entrySize == 0 ? std::min<quint32>(*count, 1) : *count;
    for (quint32 i = 0; i < entries; ++i) {
        // Widened before multiplying, so the product cannot wrap at 32 bits: entry 3 of size 196
        // starts at 8 + 588 = 596. The break below stops the growth soon after the data ends,
        // however large the count.
        const qint64 entry = 8 + qint64(i) * *entrySize;
        if (entry >= windows.size())
            break;
        for (const Field& field : fields) {
            if (!isUnset(meta.*field.member))
                continue;
            // An entry cut off by the end of the data still gives the fields that lie within it.
            const auto offset = readLong(windows, entry + field.offset);
            if (!offset)
                continue;
            meta.*field.member = field.member == &ChmMetadata::title
                ? readTrimmedString(strings, *offset, strings.size(), encodingName)
                : readString(strings, *offset, strings.size(), encodingName);
        }
    }
}

// The range is half-open, and readSystem has checked that it lies within the file before a Record
// is made.
struct Record {
    quint16 code;
    qint64 data; // offset of the first data byte
    qint64 end;  // offset just past the record
};

void applyRecord(const QByteArray& system, const Record& record, const std::function<bool(const QString&)>& exists,
                 ChmMetadata& meta)
{
    // Decodes with the charset in force at the time of the call, so the order of the records
    // matters.
    const auto fill = [&](std::optional<QString>& field, bool trimmed) {
        if (!isUnset(field))
            return;
        field = trimmed ? readTrimmedString(system, record.data, record.end, meta.encodingName)
                        : readString(system, record.data, record.end, meta.encodingName);
    };
    switch (record.code) {
    case 0: fill(meta.tocPath, false); break;
    case 1: fill(meta.indexPath, false); break;
    case 2: fill(meta.homePath, false); break;
    case 3: fill(meta.title, true); break;
    case 4:
        // Shorter records leave the charset alone, and the length check is what makes
        // dereferencing the result valid. A language missing from the table sets a null name,
        // after which strings are read as UTF-8.
        if (record.end - record.data >= 4)
            meta.encodingName = LCIDtoEncodingName(*readLong(system, record.data));
        break;
    case 6: {
        // A base name of "help" proposes "/help.hhc" and "/help.hhk". Each is taken only if its
        // field is still unset and the object exists.
        const auto base = readString(system, record.data, record.end, meta.encodingName);
        if (!base)
            break;
        const QString toc = QStringLiteral("/%1.hhc").arg(*base);
        const QString index = QStringLiteral("/%1.hhk").arg(*base);
        if (isUnset(meta.tocPath) && exists(toc))
            meta.tocPath = toc;
        if (isUnset(meta.indexPath) && exists(index))
            meta.indexPath = index;
        break;
    }
    default: break;
    }
}

void readSystem(const QByteArray& system, const std::function<bool(const QString&)>& exists, ChmMetadata& meta)
{
    // Records begin after the first four bytes, each with a two-byte code and a two-byte length
    // before its data.
    qint64 offset = 4;
    while (offset < system.size()) {
        const auto code = readShort(system, offset);
        const auto length = readShort(system, offset + 2);
        // A record that runs past the end of the file ends the walk: what it and the records
        // after it say cannot be trusted.
        if (!code || !length || offset + 4 + *length > system.size())
            break;
        applyRecord(system, Record{*code, offset + 4, offset + 4 + *length}, exists, meta);
        // Moves on by at least 4, so even records of length 0 cannot stall the loop. A record at 4
        // with length 6 has its data at 8 to 13, and the next starts at 14.
        offset += qint64(*length) + 4;
    }
}

} // namespace

QString LCIDtoEncodingName(quint32 lcid) { return codePageByLCID().value(lcid); }

ChmMetadata readMetadata(const ContentProvider& content, const std::function<bool(const QString&)>& exists,
                         const QString& encodingName)
{
    ChmMetadata meta;
    meta.encodingName = encodingName;
    const auto windows = content(QStringLiteral("/#WINDOWS"));
    const auto strings = content(QStringLiteral("/#STRINGS"));
    // The window entries hold only offsets into the strings, so one file is of no use without the
    // other.
    if (windows && strings)
        readWindows(*windows, *strings, meta.encodingName, meta);
    if (const auto system = content(QStringLiteral("/#SYSTEM"))) {
        meta.systemRead = true;
        readSystem(*system, exists, meta);
    }
    // Only the title is turned from empty to none; a path may still come back as an empty string.
    if (meta.title && meta.title->isEmpty())
        meta.title.reset();
    return meta;
}

} // namespace chm
