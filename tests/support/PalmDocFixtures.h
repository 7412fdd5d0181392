#pragma once
// Palm DOC books for the tests: real ones written by txt2pdbdoc, and small hand-made databases
// whose header, record list and records say exactly what a test needs, damaged ones included.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <vector>

namespace palmtest {

inline void putBE16(QByteArray& data, qsizetype at, quint16 value)
{
    data[at] = char(value >> 8);
    data[at + 1] = char(value);
}

inline void putBE32(QByteArray& data, qsizetype at, quint32 value)
{
    putBE16(data, at, quint16(value >> 16));
    putBE16(data, at + 2, quint16(value));
}

// Record 0 of a Palm DOC book: its compression and the length of the text it claims.
inline QByteArray firstRecord(quint16 compression, quint32 textLength = 0)
{
    QByteArray record(16, '\0');
    putBE16(record, 0, compression);
    putBE32(record, 4, textLength);
    putBE16(record, 10, 4096);
    return record;
}

// A database of `typeAndCreator` (8 bytes) with `records` laid out one after another.
inline QByteArray database(QByteArrayView typeAndCreator, const std::vector<QByteArray>& records)
{
    QByteArray data(78 + 8 * qsizetype(records.size()), '\0');
    data.replace(0, 4, "book");
    data.replace(60, typeAndCreator.size(), typeAndCreator.toByteArray());
    putBE16(data, 76, quint16(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i) {
        putBE32(data, 78 + 8 * qsizetype(i), quint32(data.size()));
        data += records[i];
    }
    return data;
}

inline QByteArray palmDoc(quint16 compression, const std::vector<QByteArray>& textRecords)
{
    std::vector<QByteArray> records{firstRecord(compression)};
    records.insert(records.end(), textRecords.begin(), textRecords.end());
    return database("TEXtREAd", records);
}

// Printable lines of varied words, the kind of text the compression is made for.
inline QByteArray bookText(qsizetype size)
{
    static const char* const words[] = {"palm", "reader", "the", "of", "chapter", "night", "river", "a",
                                        "light", "and", "Tessadrive", "stone", "42", "morning", "<b>"};
    QByteArray text;
    text.reserve(size + 16);
    for (unsigned i = 0; text.size() < size; ++i) {
        text += words[(i * 7 + i / 13) % std::size(words)];
        text += (i % 11 == 10) ? '\n' : ' ';
    }
    text.truncate(size);
    return text;
}

// `text` as txt2pdbdoc writes it into a book file in `folder`; an empty answer when it fails.
inline QString txt2pdbdoc(const QString& folder, const QByteArray& text, bool compressed,
                          const QString& name = QStringLiteral("book.pdb"))
{
    const QString textPath = QDir(folder).filePath(name + QStringLiteral(".txt"));
    const QString bookPath = QDir(folder).filePath(name);
    QFile file(textPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return {};
    file.close();
    QStringList arguments;
    if (!compressed)
        arguments << QStringLiteral("-c");
    arguments << QStringLiteral("Book") << textPath << bookPath;
    QProcess tool;
    tool.start(QStringLiteral("txt2pdbdoc"), arguments);
    if (!tool.waitForFinished(120000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return {};
    return bookPath;
}

} // namespace palmtest
