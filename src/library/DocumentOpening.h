#pragma once
// Which screen a library document opens in, decided by its extension alone. The list has two
// ways in: a row's type-icon button, and the notification that asks for a document to be
// opened at once (a hand-over, a finished download). They differ only where the table below
// says so: images page through the image viewer from the button only, and a document opened by
// the notification closes straight back to the list.
#include "library/ScreenOpeners.h"

#include <QList>
#include <QString>
#include <optional>

class Attachment;

enum class OpeningEntry { PreviewButton, Notification };

struct DocumentOpening {
    enum class Opens { Nothing, MoviePlayer, Screen };
    Opens opens = Opens::Nothing;
    // Only for Opens::Screen.
    std::optional<LibraryScreen> screen;

    bool operator==(const DocumentOpening&) const = default;
};

// `ext` as the document stores it: the media, image and archive lists compare it exactly (so
// "MOV" is no movie), the CHM and ePub names ignore case, and the previewable test lower-cases.
DocumentOpening documentOpeningFor(OpeningEntry entry, const QString& ext);

// What the opened screen is given: `attachmentsArray` and `row` are the list the image viewer
// pages through and where it starts. Nothing unless `opening` names a screen.
std::optional<ScreenRequest> documentScreenRequest(const DocumentOpening& opening, OpeningEntry entry, Attachment* document,
                                                   const QList<Attachment*>& attachmentsArray, int row);
