#pragma once
// What a mail from the library carries, without the composer: the checked documents of the
// whole library in their custom order, or the selected album items, each under its own name
// and with the MIME type of its extension; the subject; the HTML body with the footer; and the
// names of what cannot be read, so the user hears of them before the mail goes. Files are
// attached by path and streamed when the mail is written, whatever their size.
#include "platform/clients/MailMessage.h"
#include "platform/clients/SmtpSender.h"
#include "platform/media/Asset.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace store {
class ManagedObjectContext;
}
class Attachment;

struct LibraryMailContent {
    QList<clients::MailAttachment> attachments;
    QStringList missing; // the names of the documents or items that could not be read
};

namespace LibraryMail {

// "Please find requested files attached", localised.
QString subject();
// The body of every mail the library sends: a line break, then "Created with TD v4.9 by
// Morwenlab." with links to the product's page and the maker's site.
QString footerBody();
// Whether any document of the library, in any folder, is checked. One query; a failed one ends
// the process.
bool isAttachmentsAvailable(store::ManagedObjectContext& context);
// The checked documents by ascending orderedBy, across the root and every folder.
LibraryMailContent checkedDocuments(store::ManagedObjectContext& context);
// One document, under its shown name; "Please find attached requested file" is its subject.
LibraryMailContent oneDocument(const Attachment& document);
QString documentSubject();
// The album items in the order given: photos as "Image.<ext>", videos as "Video.<ext>", the
// second and later of one name numbered ("Image 2.jpg"). An item whose address gives no
// extension, or whose file is empty or cannot be read, is named in `missing` instead.
LibraryMailContent albumItems(const QList<media::Asset>& items);
// The message for "what could not be read", listing the names.
QString missingFilesMessage(const QStringList& missing);
// The SMTP server, login, sender and port of the settings, with the password from the
// credential store.
clients::SmtpServer smtpServerFromSettings();

} // namespace LibraryMail
