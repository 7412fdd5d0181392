// Which screen a document opens in, from its type icon and from the notification, by its
// extension as stored; and what that screen is given.
#include "library/DocumentOpening.h"

#include <QList>
#include <gtest/gtest.h>

namespace {

using Opens = DocumentOpening::Opens;

DocumentOpening screen(LibraryScreen kind)
{
    return {Opens::Screen, kind};
}
const DocumentOpening Movie{Opens::MoviePlayer, std::nullopt};
const DocumentOpening Nothing{};

TEST(DocumentOpeningTest, TheExtensionDecidesFromEitherEntry)
{
    struct Case {
        const char* ext;
        DocumentOpening button;
        DocumentOpening notification;
    };
    const DocumentOpening image = screen(LibraryScreen::PreviewImageViewController);
    const DocumentOpening previewer = screen(LibraryScreen::PreviewDocumentViewController);
    const DocumentOpening zip = screen(LibraryScreen::ZipPasswordViewController);
    const DocumentOpening rar = screen(LibraryScreen::PreviewRarViewController);
    const DocumentOpening chm = screen(LibraryScreen::CHMBrowserController);
    const DocumentOpening epub = screen(LibraryScreen::EpubReaderViewController);
    const Case cases[] = {
        // The media list is compared exactly, and "MOV" is not previewable either.
        {"mov", Movie, Movie},
        {"MOV", Nothing, Nothing},
        {"mp3", Movie, Movie},
        {"mp4", Movie, Movie},
        {"wav", Movie, Movie},
        {"Mp3", Nothing, Nothing},
        // Readers ignore case.
        {"chm", chm, chm},
        {"CHM", chm, chm},
        {"ePub", epub, epub},
        {"EPUB", epub, epub},
        // Images page in the image viewer from the type icon only, and only when the exact
        // extension is on its list; the previewable test lower-cases.
        {"png", image, previewer},
        {"jpeg", image, previewer},
        {"JPG", previewer, previewer},
        {"pdf", previewer, previewer},
        {"PDF", previewer, previewer},
        {"txt", previewer, previewer},
        // Archives, exactly.
        {"zip", zip, zip},
        {"cbz", zip, zip},
        {"ZIP", Nothing, Nothing},
        {"rar", rar, rar},
        {"cbr", rar, rar},
        {"CBR", Nothing, Nothing},
        {"xyz", Nothing, Nothing},
        {"", Nothing, Nothing},
        {".pdf", Nothing, Nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        EXPECT_EQ(documentOpeningFor(OpeningEntry::PreviewButton, c.ext), c.button);
        EXPECT_EQ(documentOpeningFor(OpeningEntry::Notification, c.ext), c.notification);
    }
}

TEST(DocumentOpeningTest, EachScreenIsGivenWhatItReads)
{
    auto* document = reinterpret_cast<Attachment*>(0x10);
    const QList<Attachment*> list{nullptr, document};
    const auto request = [&](OpeningEntry entry, const char* ext) {
        return documentScreenRequest(documentOpeningFor(entry, ext), entry, document, list, 1);
    };

    // The image viewer pages through the whole list from the row; it is given no document.
    const auto image = request(OpeningEntry::PreviewButton, "png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->attachmentsArray, &list);
    EXPECT_EQ(image->m_indexPath, 1);
    EXPECT_EQ(image->attachment, nullptr);
    EXPECT_EQ(image->albumsArray, nullptr);
    EXPECT_FALSE(image->isPopToRootViewController);

    // The previewer closes one level back from the icon, straight to the list from the
    // notification.
    for (const auto entry : {OpeningEntry::PreviewButton, OpeningEntry::Notification}) {
        const auto previewer = request(entry, "pdf");
        ASSERT_TRUE(previewer);
        EXPECT_EQ(previewer->attachment, document);
        EXPECT_EQ(previewer->isPopToRootViewController, entry == OpeningEntry::Notification);
    }

    const auto zip = request(OpeningEntry::Notification, "cbz");
    ASSERT_TRUE(zip);
    EXPECT_EQ(zip->attachment, document);
    EXPECT_TRUE(zip->bIsPreview);
    EXPECT_EQ(zip->folder, nullptr);

    for (const char* ext : {"chm", "epub", "rar"}) {
        const auto reader = request(OpeningEntry::PreviewButton, ext);
        ASSERT_TRUE(reader) << ext;
        EXPECT_EQ(reader->attachment, document) << ext;
        EXPECT_FALSE(reader->bIsPreview) << ext;
    }

    EXPECT_FALSE(request(OpeningEntry::PreviewButton, "mov")) << "the movie player is no screen of the stack";
    EXPECT_FALSE(request(OpeningEntry::PreviewButton, "xyz"));
}

} // namespace
