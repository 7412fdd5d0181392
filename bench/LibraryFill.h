#pragma once
// A library as long use leaves it: document records in the store and, for each, its file in the
// library folder under the name the library gives it. Shared by the import and launch benchmarks.
#include "BenchSupport.h"
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "platform/foundation/Paths.h"
#include "platform/store/ManagedObjectContext.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <random>
#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>

namespace bench {

// Dates the folder's last change an hour back: a library folder nobody is writing to.
inline void settleFolder(const QString& folder)
{
    const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    if (::utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), anHourAgo, 0) != 0)
        std::perror("cannot date the library folder back");
}

// Adds `documents` root documents, saved in one transaction, with their files (a few hundred
// bytes to a few kilobytes each). Their dates are whole seconds apart and years in the past, so
// no name meets another's or one the program gives later.
inline bool fillLibrary(store::ManagedObjectContext& context, int documents)
{
    std::mt19937 random(29);
    const char* extensions[] = {"pdf", "txt", "jpg", "png", "doc", "xls", "mov", "zip", "rtf", "html"};
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1300000000, Qt::UTC);
    if (!QDir().mkpath(foundation::documentsDirectory()))
        return false;
    QList<Attachment*> added;
    added.reserve(documents);
    for (int i = 0; i < documents; ++i) {
        auto* attachment = context.insertNewObject<Attachment>();
        attachment->setName(randomWord(random, 6 + int(random() % 20)));
        attachment->setExt(QString::fromLatin1(extensions[random() % 10]));
        attachment->setCreated(base.addSecs(qint64(i) * 7));
        attachment->setOrderedBy(i);
        attachment->setChecked(i % 3 == 0);
        added.append(attachment);
    }
    if (auto saved = context.save(); !saved) {
        std::fprintf(stderr, "cannot save the library: %s\n", qPrintable(saved.error().message));
        return false;
    }
    const QByteArray content(4096, 'x');
    for (const Attachment* attachment : std::as_const(added)) {
        QFile file(MyStringsExp::getFilePathForAttachment(*attachment));
        const qint64 size = 200 + qint64(random() % 3900);
        if (!file.open(QIODevice::WriteOnly) || file.write(content.constData(), size) != size) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return false;
        }
    }
    return true;
}

} // namespace bench
