/*
 * Works in two steps without any shared state. documentOpeningFor tests the extension against one
 * kind after another and names the player, a screen or nothing; documentScreenRequest then fills
 * in what that screen needs. Callers should pass the same entry to both, as each step depends on
 * it.
 */
#include "library/DocumentOpening.h"

#include "core/MyStringsExpFileTypes.h"

#include <QStringList>

namespace {

// Compared exactly: these lists predate the rule that every question on a kind lower-cases.
const QStringList& zipExtensions()
{
    static const QStringList list{"zip", "cbz"};
    return list;
}
const QStringList& rarExtensions()
{
    static const QStringList list{"rar", "cbr"};
    return list;
}

DocumentOpening screen(LibraryScreen kind)
{
    return {DocumentOpening::Opens::Screen, kind};
}

} // namespace

// The first match wins, so the order of the tests is part of the result: a media extension goes to
// the player even if a later test would accept it too.
DocumentOpening documentOpeningFor(OpeningEntry entry, const QString& ext)
{
    if (MyStringsExp::isMediaExt(ext))
        return {DocumentOpening::Opens::MoviePlayer, std::nullopt};
    if (ext.compare(QLatin1String("chm"), Qt::CaseInsensitive) == 0)
        return screen(LibraryScreen::CHMBrowserController);
    if (ext.compare(QLatin1String("epub"), Qt::CaseInsensitive) == 0)
        return screen(LibraryScreen::EpubReaderViewController);
    if (MyStringsExp::canPreviewExt(ext)) {
        // An image that arrives by notification falls through to the document preview.
        if (entry == OpeningEntry::PreviewButton && MyStringsExp::isImageExt(ext))
            return screen(LibraryScreen::PreviewImageViewController);
        return screen(LibraryScreen::PreviewDocumentViewController);
    }
    if (zipExtensions().contains(ext))
        return screen(LibraryScreen::ZipPasswordViewController);
    if (rarExtensions().contains(ext))
        return screen(LibraryScreen::PreviewRarViewController);
    return {};
}

std::optional<ScreenRequest> documentScreenRequest(const DocumentOpening& opening, OpeningEntry entry, Attachment* document,
                                                   const QList<Attachment*>& attachmentsArray, int row)
{
    // Guards the dereference of opening.screen below; the movie player and unknown kinds need no
    // request.
    if (opening.opens != DocumentOpening::Opens::Screen || !opening.screen)
        return std::nullopt;
    ScreenRequest request(*opening.screen);
    switch (*opening.screen) {
    case LibraryScreen::PreviewImageViewController:
        // The viewer pages on through the folder's other documents from this row.
        request.attachmentsArray = &attachmentsArray;
        // The request keeps a pointer to the caller's list, not a copy, so the list has to outlive
        // it. The row must be an index into that same list.
        request.m_indexPath = row;
        break;
    case LibraryScreen::PreviewDocumentViewController:
        request.attachment = document;
        request.isPopToRootViewController = entry == OpeningEntry::Notification;
        break;
    case LibraryScreen::ZipPasswordViewController:
        request.attachment = document;
        request.bIsPreview = true;
        break;
    default:
        request.attachment = document;
        break;
    }
    return request;
}
