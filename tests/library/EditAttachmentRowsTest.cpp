// The rows of a document's actions screen, for each kind of document and set of accounts.
#include "library/EditAttachmentRows.h"

#include "app/TessadriveAppDelegate.h"
#include "app/UIImageOperations.h"
#include "core/Entities.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The row builders are tested by reducing their lists to titles and comparing these whole, so a
// missing, extra or misplaced row fails alike. Local rows need only an extension and the printing
// flag. Network rows also need account records, which the fixture inserts into a delegate's
// context. Titles cannot tell two accounts of one service apart, so the account pointers are
// checked separately, and the last test looks up the picture of the rows.
QStringList titles(const QList<ActionRow>& rows)
{
    QStringList out;
    for (const ActionRow& row : rows)
        out << row.name;
    return out;
}

TEST(EditAttachmentRowsTest, LocalRowsFollowTheExtensionAndPrinting)
{
    // The two txt cases differ only in the flag: ten rows with printing, nine without, the rest in
    // the same order. The flag alone does not bring the row, as zip, rar and mov have no Print
    // even when it is true.
    const struct {
        const char* ext;
        bool printing;
        QStringList rows;
    } cases[] = {
        {"txt", true, {"Preview", "Edit", "Print", "Compress to Zip", "Exp. to PDF(Portrait)", "Exp. to PDF(Landscape)",
                       "Move to Folder", "Duplicate", "Copy to Pasteboard", "Delete"}},
        {"txt", false, {"Preview", "Edit", "Compress to Zip", "Exp. to PDF(Portrait)", "Exp. to PDF(Landscape)",
                        "Move to Folder", "Duplicate", "Copy to Pasteboard", "Delete"}},
        {"zip", true, {"Preview", "UnZip", "Move to Folder", "Duplicate", "Delete"}},
        {"rar", true, {"Preview", "UnRar", "Compress to Zip", "Move to Folder", "Duplicate", "Delete"}},
        {"jpg", true, {"Preview", "Print", "OCR", "Compress to Zip", "Exp. to PDF(Portrait)", "Exp. to PDF(Landscape)",
                       "Move to Folder", "Adjust, Crop", "Duplicate", "Copy to Pasteboard", "Save to Photo Library", "Delete"}},
        {"mov", true, {"Play", "Compress to Zip", "Move to Folder", "Duplicate", "Copy to Pasteboard", "Delete"}},
        // Compared exactly: an upper-case extension is no known kind.
        {"MOV", true, {"Compress to Zip", "Move to Folder", "Duplicate", "Delete"}},
        {"", true, {"Compress to Zip", "Move to Folder", "Duplicate", "Delete"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(titles(localActionRows(c.ext, c.printing)), c.rows) << c.ext << " printing " << c.printing;
}

class NetworkRowsTest : public ::testing::Test {
protected:
    // The delegate class is initialized before an instance is made. Without a context no account
    // could be inserted, and a fatal failure here keeps the test body from running.
    void SetUp() override
    {
        TessadriveAppDelegate::initialize();
        delegate = std::make_unique<TessadriveAppDelegate>();
        ASSERT_NE(delegate->managedObjectContext(), nullptr);
    }
    // Each call inserts a new record, so asking twice for the same service gives two distinct
    // accounts. Nothing is saved.
    Accounts* account(const QString& service)
    {
        auto* a = delegate->managedObjectContext()->insertNewObject<Accounts>();
        a->setServiceName(service);
        return a;
    }
    std::unique_ptr<TessadriveAppDelegate> delegate;
};

TEST_F(NetworkRowsTest, EachAccountAddsItsServicesRowsInTheAccountsOrder)
{
    Accounts* google = account("Google Docs");
    Accounts* picasa = account("Picasa");
    Accounts* dropbox1 = account("Dropbox");
    Accounts* dropbox2 = account("Dropbox");
    // A service without rows of its own; it must add nothing and must not disturb the others.
    Accounts* unknown = account("Gopher");
    const QList<Accounts*> accounts{google, picasa, dropbox1, dropbox2, unknown};

    const QList<ActionRow> txt = networkActionRows("txt", accounts);
    EXPECT_EQ(titles(txt), QStringList({"Email", "Text To Speech", "Translate", "Upload to Google", "Upload to Dropbox",
                                        "Upload to Dropbox", "Send to Bluetooth"}));
    // Google gives two rows for text, Translate and the upload, and both carry its account. The
    // two Dropbox rows share a title, so only the pointers at 4 and 5 show that each leads to its
    // own account, in list order.
    EXPECT_EQ(txt[2].account, google);
    EXPECT_EQ(txt[3].account, google);
    EXPECT_EQ(txt[4].account, dropbox1);
    EXPECT_EQ(txt[5].account, dropbox2);
    EXPECT_EQ(txt[0].account, nullptr);

    // Picasa, silent for txt, appears for a picture, while the speech and translation rows go. The
    // Flickr row comes although no account in the list names that service.
    EXPECT_EQ(titles(networkActionRows("jpg", accounts)),
              QStringList({"Email", "Upload to Google", "Upload to Picasa", "Upload to Dropbox", "Upload to Dropbox",
                           "Upload to Flickr", "Send to Bluetooth"}));
    // With no accounts and an unknown extension, the first and last rows remain.
    EXPECT_EQ(titles(networkActionRows("xyz", {})), QStringList({"Email", "Send to Bluetooth"}));
}

TEST_F(NetworkRowsTest, EveryWebDavKindAndTransferServiceHasItsUploadRow)
{
    // Eleven services give thirteen rows, one each between Email and Bluetooth. Two titles differ
    // from the stored service name: mobileme (iDisk) becomes iDisk, and Other WebDAV becomes
    // WebDAV.
    const QStringList services{"mobileme (iDisk)", "Dropbox", "4Shared", "FTP", "SFTP", "Box.net",
                               "iCloud", "SwissDisk", "myDisk", "myDrive", "Other WebDAV"};
    QList<Accounts*> accounts;
    for (const QString& service : services)
        accounts << account(service);
    EXPECT_EQ(titles(networkActionRows("pdf", accounts)),
              QStringList({"Email", "Upload to iDisk", "Upload to Dropbox", "Upload to 4Shared", "Upload to FTP",
                           "Upload to SFTP", "Upload to Box.net", "Upload to iCloud", "Upload to SwissDisk",
                           "Upload to myDisk", "Upload to myDrive", "Upload to WebDAV", "Send to Bluetooth"}));
}

TEST_F(NetworkRowsTest, EveryRowHasItsPicture)
{
    QList<Accounts*> accounts;
    for (const char* service : {"Google Docs", "Picasa", "mobileme (iDisk)", "Dropbox", "4Shared", "FTP", "SFTP", "Box.net",
                                "iCloud", "SwissDisk", "myDisk", "myDrive", "Other WebDAV"})
        accounts << account(service);
    // Printing is on so that the Print row's picture is checked too. Rows that recur across
    // extensions are simply looked up again.
    QList<ActionRow> rows;
    for (const char* ext : {"txt", "jpg", "zip", "rar", "mov"})
        rows << localActionRows(ext, true) << networkActionRows(ext, accounts);
    for (const ActionRow& row : rows)
        EXPECT_FALSE(Operations::iphoneIpadImageNamed(row.image).isNull()) << row.image.toStdString();
}

} // namespace
