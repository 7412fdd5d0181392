/*
 * Turns documents or album items into the attachments, subject and HTML body of a mail. Documents,
 * whether one or the checked ones, pass through one helper, while album items are named and tested
 * in a loop of their own. Both paths open each file before listing it, and put the name of what
 * fails into the missing list instead. No state is kept between calls, so each result reflects the
 * store and the files as they were at that moment.
 */
#include "library/LibraryMail.h"

#include "app/OutgoingMail.h"
#include "core/Entities.h"
#include "core/MyStringsExpFileTypes.h"
#include "core/MyStringsExpPaths.h"
#include "core/StoreFailure.h"
#include "platform/foundation/Localization.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

using foundation::localizedString;

namespace LibraryMail {
namespace {

// Shared by the count and the fetch, so that both mean the same thing by "checked".
store::FetchRequest checkedRequest()
{
    store::FetchRequest request{QString::fromLatin1(Attachment::kEntityName)};
    request.predicate = store::Predicate::equal(QStringLiteral("checked"), true);
    request.sortDescriptors = {store::SortDescriptor{QStringLiteral("orderedBy"), true}};
    return request;
}

// Opened once here so that the user hears of a file that will not open before the mail is
// written, not after.
bool isReadableFile(const QString& path)
{
    QFile file(path);
    // An empty path is turned away before the open. A sequential source such as a pipe opens but
    // has no size known beforehand, so it counts as unreadable.
    return !path.isEmpty() && file.open(QIODevice::ReadOnly) && !file.isSequential();
}

// "Image.jpg", then "Image 2.jpg", "Image 3.jpg": mail programs save attachments of one name
// over each other.
QString distinctName(const QString& base, const QString& ext, QHash<QString, int>& used)
{
    const QString key = base + QLatin1Char('.') + ext;
    // A key not seen before starts at 0, so its first use gives 1 and the plain name. Each
    // extension counts apart: after "Image.jpg", a first png is still "Image.png".
    const int n = ++used[key];
    return n == 1 ? key : QStringLiteral("%1 %2.%3").arg(base).arg(n).arg(ext);
}

// An item with no bytes would reach the recipient as an empty picture: it is left out, like
// one that cannot be read.
bool hasBytes(const media::Asset& asset)
{
    // The size of a file that does not exist is 0 too, so the cheap test settles that case without
    // an open.
    return QFileInfo(asset.filePath()).size() > 0 && isReadableFile(asset.filePath());
}

void addDocument(LibraryMailContent& content, const Attachment& document)
{
    // The name is taken before the file is tested because either outcome needs it.
    const QString name = MyStringsExp::getFileNameForAttachment(document);
    const QString path = MyStringsExp::getFilePathForAttachment(document);
    if (!isReadableFile(path)) {
        content.missing << name;
        return;
    }
    content.attachments << clients::MailAttachment{name, MyStringsExp::getMIMETypeForExtension(document.ext().toLower()), {}, path};
}

} // namespace

QString subject() { return localizedString(QStringLiteral("Please find requested files attached")); }

QString footerBody()
{
    return QStringLiteral("<html><body bgcolor=\"#FFFFFF\"><div><br/>") + OutgoingMail::createdWithFooter() +
           QStringLiteral("</div></body></html>");
}

bool isAttachmentsAvailable(store::ManagedObjectContext& context)
{
    store::FetchRequest request = checkedRequest();
    request.sortDescriptors.clear();
    // One match settles the answer, so counting stops there, and the order is dropped because it
    // cannot change a count.
    request.fetchLimit = 1;
    const auto count = context.countForFetchRequest(request);
    if (!count)
        exitForStoreError(count.error());
    return *count > 0;
}

LibraryMailContent checkedDocuments(store::ManagedObjectContext& context)
{
    LibraryMailContent content;
    for (Attachment* document : fetchOrExit<Attachment>(context, checkedRequest()))
        addDocument(content, *document);
    return content;
}

LibraryMailContent oneDocument(const Attachment& document)
{
    LibraryMailContent content;
    addDocument(content, document);
    return content;
}

QString documentSubject() { return localizedString(QStringLiteral("Please find attached requested file")); }

LibraryMailContent albumItems(const QList<media::Asset>& items)
{
    LibraryMailContent content;
    QHash<QString, int> used;
    for (const media::Asset& asset : items) {
        // Lower case comes before the naming, so "JPG" and "jpg" share one counter and cannot
        // yield names differing only in case.
        const QString ext = media::assetURLExtension(asset).value_or(QString()).toLower();
        if (ext.isEmpty() || !hasBytes(asset)) {
            content.missing << MyStringsExp::dateAsStringFor(asset);
            // Leaving before a name is drawn keeps the numbers free of gaps: a good jpg, an
            // unreadable one and another good jpg give "Image.jpg" and "Image 2.jpg".
            continue;
        }
        const bool video = asset.valueForProperty(media::ALAssetPropertyType).toString() == media::ALAssetTypeVideo;
        const QString name = distinctName(video ? QStringLiteral("Video") : QStringLiteral("Image"), ext, used);
        content.attachments << clients::MailAttachment{name, MyStringsExp::getMIMETypeForExtension(ext), {}, asset.filePath()};
    }
    return content;
}

QString missingFilesMessage(const QStringList& missing)
{
    // The sentence stands on its own line, then one name per line.
    return localizedString(QStringLiteral("These files cannot be read and will not be attached:")) + QLatin1Char('\n') +
           missing.join(QLatin1Char('\n'));
}

clients::SmtpServer smtpServerFromSettings() { return OutgoingMail::smtpServerFromSettings(); }

} // namespace LibraryMail
