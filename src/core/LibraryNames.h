#pragma once
// Hands out the creation times that name library files. A file's name holds whole seconds
// only, so two documents made in the same second would share one file: every importer takes
// its `created` from here, and gets a second that neither a record nor a file of the library
// folder uses with that extension.
#include "platform/store/ManagedObjectContext.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <expected>
#include <map>
#include <vector>

class LibraryNames {
public:
    // Reads the names of every record of the context and of every entry of the library folder.
    [[nodiscard]] static std::expected<LibraryNames, store::Error> load(store::ManagedObjectContext& context);
    // The same from records and folder entries the caller already has.
    static LibraryNames fromRecords(const QList<class Attachment*>& records, const QStringList& folderEntries);
    // The same from the file names of the records (as libraryFileNameForMSecs makes them).
    static LibraryNames fromRecordNames(const QStringList& recordNames, const QStringList& folderEntries);
    // The file names of every record, oldest first, with each record's row, read from the store
    // without making the records.
    struct RecordNames {
        QStringList names;
        std::vector<qint64> rows;
    };
    [[nodiscard]] static std::expected<RecordNames, store::Error> recordNames(store::ManagedObjectContext& context);

    // The first free whole second at or after `notBefore` for a file with this extension;
    // it is taken from then on.
    QDateTime allocate(const QString& ext, const QDateTime& notBefore = QDateTime::currentDateTimeUtc());
    // The first whole second at or after `notBefore` that no record and no library file holds
    // with any extension, taken for `ext` from then on: a new document's second is its own, so
    // a hand-over and the manual of one start never share one.
    QDateTime allocateOwnSecond(const QString& ext, const QDateTime& notBefore = QDateTime::currentDateTimeUtc());

    // The file name of a record of the store (not merely a file of the folder).
    bool isRecordName(const QString& fileName) const { return m_recordNames.contains(fileName); }
    // How many different file names the records have.
    qsizetype recordNameCount() const { return m_recordNames.size(); }

    // How many candidate seconds allocate() has looked at so far: the cost of naming, for
    // tests that hold it independent of the library's size.
    qint64 probes() const { return m_probes; }

private:
    void take(const QString& fileName);
    void takeAll();

    // Taken seconds as runs, first second to last, apart and not touching: a batch dated into
    // the future is one run, and the next batch steps past it at once rather than second by
    // second.
    using Runs = std::map<qint64, qint64>;
    QSet<QString> m_recordNames;
    QHash<QString, Runs> m_taken; // by extension, case and all
    Runs m_anyTaken;              // the seconds of every extension together
    QStringList m_untaken;        // folder entries not in m_taken yet
    bool m_recordsTaken = false;  // the record names are in m_taken
    qint64 m_probes = 0;
};
