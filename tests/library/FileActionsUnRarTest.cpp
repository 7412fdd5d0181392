// The file actions screen's UnRar row: it runs the RAR contents screen's extract-all job.
#include "readers/RarScreenFixture.h"

#include "library/EditAttachmentRows.h"
#include "library/EditAttachmentViewController.h"

#include <algorithm>

namespace {

using rarcraft::rar4;
using rartest::RarScreenTest;
using rartest::readAll;

// Pushes the actions screen directly, without going through the list, taps its UnRar row and
// compares the documents made with what a separate reading of the same archive gives.
TEST_F(RarScreenTest, TheFileActionsUnRarRowRunsTheSameJob)
{
    const QByteArray bytes = rar4(rartest::basicTree());
    Attachment* archive = archiveDocument(bytes);
    auto* actions = new EditAttachmentViewController;
    actions->setAttachment(archive);
    nav->pushViewController(actions, false);
    testsupport::processEvents();
    const QList<ActionRow>& rows = actions->actionsArray();
    // Stays -1 when no row has that title, which the assertion below catches before the index is
    // used.
    int row = -1;
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].name == "UnRar")
            row = i;
    ASSERT_GE(row, 0);
    actions->tableViewDidSelectRowAtIndexPath(*actions->tableView(), ui::indexPathForRow(row, 0));
    expectJobEndsAtTheList();

    // Both test.txt files arrive, each with its own bytes; the link and the folders make none.
    const QList<Attachment*> made = madeDocuments(archive);
    ASSERT_EQ(made.size(), 2);
    const QString reference = referenceCopy(bytes);
    QList<QByteArray> contents;
    for (Attachment* document : made) {
        EXPECT_EQ(document->name(), "test");
        // No folder means the top level, even for the file that lay in testdir.
        EXPECT_EQ(document->folder(), nullptr);
        contents << readAll(MyStringsExp::getFilePathForAttachment(*document));
    }
    // The documents may arrive in either order, so the contents are sorted; the expected list is
    // written in sorted order.
    std::ranges::sort(contents);
    EXPECT_EQ(contents, QList<QByteArray>({rartest::bsdtarEntry(reference, "test.txt"),
                                           rartest::bsdtarEntry(reference, "testdir/test.txt")}));
    // Both are called "test" and have no folder, so only separate paths keep one from overwriting
    // the other.
    EXPECT_NE(MyStringsExp::getFilePathForAttachment(*made[0]), MyStringsExp::getFilePathForAttachment(*made[1]));
}

} // namespace
