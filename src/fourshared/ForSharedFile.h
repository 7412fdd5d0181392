#pragma once
// One entry of a 4shared account (a file or a folder, the account's root included), as the
// reply readers make it from a SOAP record. Entries are never stored: they live as long as the
// listing or the screen that holds them.
//
// Identifiers and sizes are 64-bit: an entry of 2 GiB or more shows its size as it is, and a
// large identifier is sent back exactly as it came.
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace fourshared {

class File {
public:
    // `initWithId:parentId:date:name:size:link:shared:dir:`. The date text becomes `date` by
    // `dateFromText`; a negative size is taken as 0.
    File(qint64 Id, qint64 parentId, QStringView dateText, QString name, qint64 size, QString link, bool shared,
         bool dir);

    // The text of a record's "date": "yyyy-MM-ddTHH:mm:ssZ" exactly, read in UTC whatever the
    // machine's zone. Anything else (empty, fractional seconds, an offset, no "Z", a day that
    // does not exist) gives none.
    [[nodiscard]] static std::optional<QDateTime> dateFromText(QStringView text);

    qint64 Id() const { return m_Id; }
    // 0 or less for the account's root folder.
    qint64 parentId() const { return m_parentId; }
    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    // Bytes; 0 for folders and when the service gave none.
    qint64 size() const { return m_size; }
    // The download link as the service gave it, maybe empty: the argument of "getDirectLink"
    // and the thumbnail cache's key.
    const QString& link() const { return m_link; }
    void setLink(const QString& link) { m_link = link; }
    bool isDir() const { return m_dir; }
    bool isFile() const { return !m_dir; }
    bool isShared() const { return m_shared; }
    // In UTC; none when the record's text did not read as a date.
    const std::optional<QDateTime>& date() const { return m_date; }
    void setDate(std::optional<QDateTime> date) { m_date = std::move(date); }

private:
    qint64 m_Id;
    qint64 m_parentId;
    QString m_name;
    qint64 m_size;
    QString m_link;
    bool m_dir;
    bool m_shared;
    std::optional<QDateTime> m_date;
};

} // namespace fourshared
