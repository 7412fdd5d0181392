#pragma once
// The RAR screens over a real store: a saved archive document, bsdtar's reading of the same
// bytes, and the wait for the extract-all job to end at the library list.
#include "readers/PreviewRarViewController.h"

#include "core/LibraryNames.h"
#include "formats/RarFixtures.h"
#include "support/StoreFixtures.h"

#include <QFile>
#include <memory>

namespace rartest {

using librarytest::alertsOnScreen;
using librarytest::alertTitles;

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class RarScreenTest : public librarytest::ScreenStackTest {
protected:
    void SetUp() override
    {
        ScreenStackTest::SetUp();
        if (HasFatalFailure())
            return;
        auto loaded = LibraryNames::load(*context);
        ASSERT_TRUE(loaded.has_value());
        libraryNames = std::make_unique<LibraryNames>(std::move(*loaded));
    }
    void TearDown() override
    {
        for (ui::AlertView* alert : alertsOnScreen())
            alert->dismissWithClickedButtonIndex(-1, false);
        testsupport::processEvents();
        ScreenStackTest::TearDown();
    }

    // A saved library document named "archive" holding the archive's bytes.
    Attachment* archiveDocument(const QByteArray& bytes, Folder* folder = nullptr, const QString& ext = "rar")
    {
        Attachment* a = librarytest::makeDocument(*context, *libraryNames, "archive", ext, folder, bytes);
        EXPECT_TRUE(context->save());
        return a;
    }
    // The same, where bsdtar can read it as the reference.
    QString referenceCopy(const QByteArray& bytes)
    {
        return rartest::writeArchive(testsupport::currentHome() + "/reference.rar", bytes);
    }
    // The contents screen as the library's opener pushes it.
    PreviewRarViewController* open(Attachment* archive)
    {
        auto* screen = new PreviewRarViewController;
        screen->setAttachment(archive);
        nav->pushViewController(screen, true);
        testsupport::processEvents();
        return screen;
    }
    // The documents made by the test, the archive left out.
    QList<Attachment*> madeDocuments(const Attachment* archive)
    {
        QList<Attachment*> made = librarytest::allDocuments(*context);
        made.removeAll(const_cast<Attachment*>(archive));
        return made;
    }
    static void answer(const QString& button) { librarytest::answerAlert(button); }
    static void tapRow(PreviewRarViewController& screen, int row)
    {
        screen.tableViewDidSelectRowAtIndexPath(*screen.tableView(), ui::indexPathForRow(row, 0));
        testsupport::processEvents();
    }
    // The busy alert shows while the worker runs; the job ends at the library list.
    void expectJobEndsAtTheList()
    {
        EXPECT_TRUE(alertTitles().contains("Decompressing"));
        ASSERT_TRUE(librarytest::waitFor([this] { return !alertTitles().contains("Decompressing"); }));
        testsupport::processEvents();
        EXPECT_EQ(nav->topViewController(), list);
    }

    std::unique_ptr<LibraryNames> libraryNames;
};

} // namespace rartest
