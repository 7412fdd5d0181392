#pragma once
// The Actions screen's bulk operations over a real store: the selection they are handed, the
// transactions they commit, and whether every record still has its file and every file its
// record.
#include "ActionsFixture.h"

#include "hub/SelectionOperations.h"
#include "platform/store/PersistentStore.h"

#include <QFileInfo>
#include <QSet>
#include <cstring>
#include <functional>
#include <sqlite3.h>

namespace hubtest {

class BulkOperationsTest : public hubtest::ActionsScreenTest {
protected:
    void SetUp() override
    {
        ActionsScreenTest::SetUp();
        pictures = librarytest::libraryFolder("Pictures", media::kPicturesFolderKey);
        ASSERT_FALSE(pictures.isEmpty());
    }

    ActionSelection selection(Folder* folder = nullptr) const
    {
        ActionSelection chosen;
        chosen.screen = actions;
        chosen.folder = folder;
        return chosen;
    }

    // The transactions the store commits while `work` runs. A fetch over unsaved changes
    // releases a savepoint of its own, which writes nothing and is not counted.
    int commitsDuring(const std::function<void()>& work)
    {
        int commits = 0;
        sqlite3* connection = context->persistentStore().connection();
        sqlite3_trace_v2(
            connection, SQLITE_TRACE_STMT,
            [](unsigned, void* counter, void*, void* sql) {
                if (std::strncmp(static_cast<const char*>(sql), "COMMIT", 6) == 0)
                    ++*static_cast<int*>(counter);
                return 0;
            },
            &commits);
        work();
        sqlite3_trace_v2(connection, 0, nullptr, nullptr);
        return commits;
    }

    // Every record has its file, and every file of the library folder is a record's.
    void expectConsistent()
    {
        QSet<QString> recorded;
        for (const Attachment* a : librarytest::allDocuments(*context)) {
            const QString path = MyStringsExp::getFilePathForAttachment(*a);
            recorded.insert(QFileInfo(path).fileName());
            EXPECT_TRUE(QFile::exists(path)) << "no file for " << a->name().toStdString();
        }
        for (const QString& entry : librarytest::libraryEntries()) {
            if (entry != "Inbox") {
                EXPECT_TRUE(recorded.contains(entry)) << "orphan file " << entry.toStdString();
            }
        }
    }

    // No document, no folder, no file: the start of the next case of a table.
    void clearLibrary()
    {
        for (const char* entity : {"Attachment", "Folder"}) {
            auto all = context->executeFetchRequest({entity});
            ASSERT_TRUE(all.has_value());
            for (store::ManagedObject* record : *all)
                context->deleteObject(record);
        }
        save();
        for (const QString& entry : librarytest::libraryEntries())
            QFile::remove(QDir(foundation::documentsDirectory()).filePath(entry));
    }

    QStringList checkedNames()
    {
        QStringList out;
        for (const Attachment* a : librarytest::allDocuments(*context))
            if (a->checked())
                out << a->name();
        out.sort();
        return out;
    }

    QString pictures;
};

} // namespace hubtest
