// Which rows the Actions screen offers for each kind of selection, and how it shows them.
#include "ActionsFixture.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <functional>

namespace {

using hubtest::assetWithExt;
using hubtest::titles;

// These rows close the Local section for every selection, so the cases leave them out and the
// comparison adds them.
const QStringList kFixed{"App Lock Password", "Select App Theme", "Translated Sets"};
// Offered in the library whatever is checked. An album has no new files to make and keeps only
// "Check All Files" of these.
const QStringList kNew{"New Text File", "New from Pasteboard", "New Audio File", "Check All Files"};

class ActionsRowsTest : public hubtest::ActionsScreenTest {
protected:
    // Accounts of every kind of row: two Dropbox accounts, one service without uploads and one
    // this version does not know, in an order that is not the order of making.
    void makeAccounts()
    {
        // The orders replace those the fixture gave. Sorted, they read FTP 1, Dropbox 2, Google
        // Docs 3, Picasa 4, Dropbox 5, Gopher 6; Google Docs and Gopher must produce no upload
        // row.
        account("Dropbox", "Work", "anna")->setOrderedBy(2);
        account("FTP", "", "ftpuser")->setOrderedBy(1);
        account("Google Docs", "", "g@example.org")->setOrderedBy(3);
        account("Picasa", "", "pics")->setOrderedBy(4);
        account("Dropbox", "", "bob")->setOrderedBy(5);
        account("Gopher", "", "old")->setOrderedBy(6);
    }
};

// One selection and the rows it must bring up. Only one of documents and selected is filled,
// depending on the mode.
struct RowsCase {
    const char* name;
    bool album = false;
    bool media = false;
    // Library mode: the documents, made checked unless the extension starts with '-'.
    QStringList documents;
    // Album mode: the extensions of the selected photos.
    QStringList selected;
    QStringList local;   // before the three fixed rows
    QStringList network;
};

// The account rows without and with the photo services' row.
const QStringList kUploads{"Upload Sel. to FTP", "Upload Sel. to Dropbox", "Upload Sel. to Dropbox"};
// Picasa has order 4 and so stands between the Dropbox accounts with 2 and 5. Flickr is not in the
// list because it has no account; the cases add it after the account rows.
const QStringList kUploadsWithPicasa{"Upload Sel. to FTP", "Upload Sel. to Dropbox", "Upload Sel. to Picasa",
                                     "Upload Sel. to Dropbox"};

// Lets a case put a single title in front of a list. A chain works from left to right, so "Email
// Selected Files" + kUploads + bluetooth is a list after the first step and Qt joins the rest.
QStringList operator+(const char* first, const QStringList& rest) { return QStringList{first} + rest; }

TEST_F(ActionsRowsTest, RowsFollowTheSelection)
{
    const QStringList pdfRows{"Sel. to PDF(Portrait)", "Sel. to PDF(Landscape)"};
    const QStringList checkedRows{"Uncheck All Files", "Delete Selected Files"};
    const QStringList moveRows{"Zip Selected Files", "Move Sel. To Folder"};
    const QStringList bluetooth{"Send Sel. to Bluetooth"};
    // The cases differ by what the extensions allow. Upper and lower case count alike, so mp3 and
    // MP3 make a pair to merge. An avi plays but is not offered to Picasa, while an mp4 is. The
    // unchecked mov next to the jpg must bring no play row, and music items in an album lose the
    // mail row.
    const RowsCase cases[] = {
        {"nothing checked", false, false, {"-txt", "-png"}, {}, kNew, {}},
        {"one mp3 plays but is nothing to merge", false, false, {"mp3"}, {},
         kNew + checkedRows + QStringList{"Play Selected Files"} + moveRows, "Email Selected Files" + kUploads + bluetooth},
        {"mp3 and MP3 merge", false, false, {"mp3", "MP3"}, {},
         kNew + checkedRows + QStringList{"Play Selected Files", "Merge Selected Mp3 Files"} + moveRows,
         "Email Selected Files" + kUploads + bluetooth},
        {"text makes PDFs only", false, false, {"txt"}, {}, kNew + checkedRows + pdfRows + moveRows,
         "Email Selected Files" + kUploads + bluetooth},
        {"an mp4 is a movie for the photo service", false, false, {"mp4"}, {},
         kNew + checkedRows + QStringList{"Play Selected Files"} + moveRows,
         "Email Selected Files" + kUploadsWithPicasa + bluetooth},
        {"an avi plays but is no movie", false, false, {"avi"}, {},
         kNew + checkedRows + QStringList{"Play Selected Files"} + moveRows, "Email Selected Files" + kUploads + bluetooth},
        {"a picture goes everywhere", false, false, {"jpg", "-mov"}, {},
         kNew + checkedRows + pdfRows + QStringList{"Sel. to Photo Library"} + moveRows,
         "Email Selected Files" + kUploadsWithPicasa + QStringList{"Upload Sel. to Flickr"} + bluetooth},
        {"photo: bmp and tif make PDFs only", true, false, {}, {"BMP", "TIF"},
         QStringList{"Check All Files", "Uncheck All Files"} + pdfRows, "Email Selected Files" + kUploads + bluetooth},
        {"photo: a mov plays and goes to the photo service", true, false, {}, {"MOV"},
         {"Play Selected Files", "Check All Files", "Uncheck All Files"},
         "Email Selected Files" + kUploadsWithPicasa + bluetooth},
        {"photo: a JPG goes everywhere", true, false, {}, {"JPG"},
         QStringList{"Check All Files", "Uncheck All Files"} + pdfRows,
         "Email Selected Files" + kUploadsWithPicasa + QStringList{"Upload Sel. to Flickr"} + bluetooth},
        {"photo: a txt asset is no PDF source", true, false, {}, {"TXT"}, {"Check All Files", "Uncheck All Files"},
         "Email Selected Files" + kUploads + bluetooth},
        {"photo: nothing selected", true, false, {}, {}, {"Check All Files"}, {}},
        {"media: nothing selected", true, true, {}, {}, {"Check All Files"}, {}},
        {"media: items selected, no mail and no photo services", true, true, {}, {"MP3"},
         {"Play Selected Files", "Check All Files", "Uncheck All Files"}, kUploads + bluetooth},
    };
    // The accounts are made once and serve all cases; only the documents are replaced in each
    // round.
    makeAccounts();
    save();
    for (const RowsCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (Attachment* a : librarytest::allDocuments(*context))
            context->deleteObject(a);
        // The dash is a mark of this table and is cut off before the document is made: "-png"
        // becomes an unchecked png, "png" would be a checked one.
        for (const QString& ext : c.documents)
            document(QStringLiteral("doc"), ext.startsWith(u'-') ? ext.mid(1) : ext, !ext.startsWith(u'-'));
        save();
        // The screen gets a pointer to this list, so the list is declared before the screen opens
        // and the screen is popped before the round ends.
        AlbumSelection selection;
        for (const QString& ext : c.selected)
            selection << assetWithExt(ext);

        // An album without a selection passes an empty list, the library passes null.
        OptionsViewController* screen = open(nullptr, c.album, c.media, c.album ? &selection : nullptr);
        EXPECT_EQ(titles(screen->actionsArray()), c.local + kFixed);
        EXPECT_EQ(titles(screen->networkArray()), c.network);
        // The table must agree with the arrays. With nothing checked that is 4 + 3 = 7 rows here
        // and none in the second section.
        EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), c.local.size() + kFixed.size());
        EXPECT_EQ(screen->tableView()->numberOfRowsInSection(1), c.network.size());
        nav->popViewControllerAnimated(false);
        testsupport::processEvents();
    }
}

// The names give the order expected, not the order of making. The unchecked mp3 and the checked
// text must both stay out.
TEST_F(ActionsRowsTest, TheMergeListHoldsTheCheckedMp3sInTheirCustomOrder)
{
    Attachment* second = document("second", "MP3", true);
    Attachment* first = document("first", "mp3", true);
    document("unchecked", "mp3", false);
    document("text", "txt", true);
    // By the counter the documents have orders 1 and 2; setting this one to 0 moves it ahead, so a
    // list in order of making would fail.
    first->setOrderedBy(0);
    save();
    OptionsViewController* screen = open();
    EXPECT_EQ(screen->mp3FilesArray(), (QList<Attachment*>{first, second}));
}

TEST_F(ActionsRowsTest, UploadRowsNameTheirAccountUnderTheTitle)
{
    makeAccounts();
    // A checked picture brings up the mail, Picasa and Flickr rows, so rows with and without an
    // account are both compared.
    document("picture", "png", true);
    save();
    OptionsViewController* screen = open();

    ui::TableView* table = screen->tableView();
    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(screen->tableViewTitleForHeaderInSection(*table, 0), "Local");
    EXPECT_EQ(screen->tableViewTitleForHeaderInSection(*table, 1), "Network");
    QStringList details;
    for (int row = 0; row < table->numberOfRowsInSection(1); ++row) {
        // The caller owns the cell it gets back, hence the unique_ptr.
        std::unique_ptr<ui::TableViewCell> cell(screen->tableViewCellForRowAtIndexPath(*table, {1, row}));
        ASSERT_EQ(cell->reuseIdentifier(), "NetworkCell");
        // An account with an alias reads alias and login, as in "Work:anna"; without one the login
        // stands alone, as in "bob". That tells the two Dropbox rows apart. Rows that belong to no
        // account leave the second line empty.
        details << cell->textLabel()->text() + " | " + cell->detailTextLabel()->text();
    }
    EXPECT_EQ(details, (QStringList{"Email Selected Files | ", "Upload Sel. to FTP | ftpuser",
                                    "Upload Sel. to Dropbox | Work:anna", "Upload Sel. to Picasa | pics",
                                    "Upload Sel. to Dropbox | bob", "Upload Sel. to Flickr | ",
                                    "Send Sel. to Bluetooth | "}));
    std::unique_ptr<ui::TableViewCell> local(screen->tableViewCellForRowAtIndexPath(*table, {0, 0}));
    EXPECT_EQ(local->reuseIdentifier(), "RootFolderCell");
    // Local rows have no account to name, so they use the style without a second line.
    EXPECT_EQ(local->style(), ui::TableViewCellStyle::Default);
}

// With every kind of document checked and an account of every service, the screen lists each
// of its rows once; every one shows its picture beside its title.
TEST_F(ActionsRowsTest, EveryRowShowsItsImage)
{
    // Twelve services, each of which gives one upload row. A service added to the program belongs
    // here too, and raises the total below.
    for (const char* service : {"Picasa", "mobileme (iDisk)", "Dropbox", "FTP", "SFTP", "Box.net", "4Shared", "iCloud",
                                "SwissDisk", "myDisk", "myDrive", "Other WebDAV"})
        account(QString::fromLatin1(service), "", "user");
    // The second mp3 is there for the merge row, which needs two. The jpg brings the PDF, photo
    // library and Flickr rows.
    for (const char* ext : {"jpg", "txt", "mp3", "mp4", "mp3"})
        document("doc", QString::fromLatin1(ext), true);
    save();
    OptionsViewController* screen = open();
    ui::TableView* table = screen->tableView();
    int rows = 0;
    for (int section : {0, 1}) {
        // The counter runs on across both sections, so it ends as the total of rows looked at.
        for (int row = 0; row < table->numberOfRowsInSection(section); ++row, ++rows) {
            std::unique_ptr<ui::TableViewCell> cell(screen->tableViewCellForRowAtIndexPath(*table, {section, row}));
            EXPECT_FALSE(cell->imageView()->image().isNull()) << cell->textLabel()->text().toStdString();
        }
    }
    // Local: 4 for new files and checking, 2 for unchecking and deleting, 2 for PDF, then play,
    // merge, photo library, zip, move and the 3 fixed rows make 16. Network: mail, 12 accounts,
    // Flickr and Bluetooth make 15. Without this total, a row that went missing would pass
    // unnoticed.
    EXPECT_EQ(rows, 16 + 15) << "every row of both sections";
}

} // namespace
