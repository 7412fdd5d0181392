/*
 * Hands out creation times whose library file names are still free. load collects the names of the
 * Attachment records and of whatever lies in the documents folder, fromRecords merges them into
 * one set, and allocate searches that set and adds each name it gives out.
 */
#include "app/LibraryNames.h"

#include "app/Entities.h"
#include "app/MyStringsExpPaths.h"
#include "platform/foundation/Paths.h"

#include <QDir>

std::expected<LibraryNames, store::Error> LibraryNames::load(store::ManagedObjectContext& context)
{
    auto records = context.executeFetchRequestAs<Attachment>({QString::fromLatin1(Attachment::kEntityName)});
    if (!records)
        return std::unexpected(records.error());
    return fromRecords(*records, QDir(foundation::documentsDirectory())
                                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
}

LibraryNames LibraryNames::fromRecords(const QList<Attachment*>& records, const QStringList& folderEntries)
{
    LibraryNames names;
    names.m_recordNames.reserve(records.size());
    for (const Attachment* a : records)
        names.m_recordNames.insert(MyStringsExp::libraryFileNameForCreated(a->created(), a->ext()));
    names.m_names = names.m_recordNames;
    for (const QString& entry : folderEntries)
        names.m_names.insert(entry);
    return names;
}

QDateTime LibraryNames::allocate(const QString& ext, const QDateTime& notBefore)
{
    // Whole seconds, so that the file name is the time itself and no rounding can move it.
    QDateTime t = QDateTime::fromSecsSinceEpoch(notBefore.toSecsSinceEpoch(), Qt::UTC);
    // Cutting to whole seconds may land before the limit: 12:00:00.400 becomes 12:00:00 and is
    // moved to 12:00:01. If that name is taken, the loop tries 12:00:02, and so on.
    if (t < notBefore)
        t = t.addSecs(1);
    while (true) {
        const QString name = MyStringsExp::libraryFileNameForCreated(t, ext);
        if (!m_names.contains(name)) {
            // Recorded at once, so a second call with the same arguments gets a later time.
            m_names.insert(name);
            return t;
        }
        t = t.addSecs(1);
    }
}
