/*
 * Builds a table row and fills it with one of four things: a stored document, a folder, a photo
 * library asset or a media item. A cell is built once, wired to its owner's handlers and then
 * refilled as rows are reused. Where a picture is not ready, the row shows a type icon while a
 * background load runs. Document loads go through a process-wide table keyed by record id, so
 * several cells can wait on one load; the result is put on the record, handed to waiting cells
 * whose id still matches, and saved later by a shared timer. Asset loads answer the requesting
 * cell directly.
 */
#include "library/AttachmentTableViewCell.h"

#include "app/TessadriveAppDelegate.h"
#include "app/UIImageOperations.h"
#include "core/Entities.h"
#include "core/MyStringsExpFileTypes.h"
#include "core/MyStringsExpPaths.h"
#include "core/StoreFailure.h"
#include "core/ThumbnailCaches.h"
#include "core/UIColorHSVAdditions.h"
#include "library/LibraryComparators.h"
#include "platform/foundation/Background.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

using UIColor_HSVAdditions::getCurrentThemeText1Color;
using UIColor_HSVAdditions::getCurrentThemeTextColor;

// The layout treats this less one, 43, as the height of the text block, which is the three lines
// added up: 21 + 11 + 11.
constexpr double kRowHeight = 44;
// The save timer restarts on each arriving picture for this long, until the longest wait below has
// passed since the first unsaved one.
constexpr int kThumbnailSaveQuietMs = 300;
constexpr int kThumbnailSaveLongestMs = 3000;
constexpr double kIconSide = 40;
constexpr double kCheckSide = 40;
// The icon is placed at x = 2 and ends at 42, so text starting at 46 leaves a gap of 4.
constexpr double kTextLeft = kIconSide + 6;
constexpr double kNameHeight = 21;
constexpr double kDetailHeight = 11;

QFont documentNameFont() { return ui::boldSystemFontOfSize(15); }
QFont itemNameFont() { return ui::boldSystemFontOfSize(18); }
QFont detailFont() { return ui::systemFontOfSize(10); }

graphics::Image named(const char* name) { return Operations::iphoneIpadImageNamed(QString::fromLatin1(name)); }

// The label comes back without a superview; the constructor adds it to the content view, which
// layoutSubviews requires before it will place it.
ui::Label* makeLabel(const QFont& font, const QColor& colour)
{
    auto* label = new ui::Label;
    label->setFont(font);
    label->setTextColor(colour);
    label->setHighlightedTextColor(Qt::white);
    label->setLineBreakMode(ui::LineBreakMode::TailTruncation);
    return label;
}

// A load on the queue for one record, and the cells that showed that record meanwhile.
struct PendingThumbnail {
    // Shared with the queue, so that a cancelled load can still be recognised here.
    std::shared_ptr<foundation::Operation> operation;
    // The thumbnail caches whose queue runs the load. The pointer turns null when they are
    // destroyed, which marks the entry as dead.
    QPointer<QObject> target;
    // Guarded pointers, because a table may destroy a cell while the load is still running; such
    // entries become null and are skipped.
    QList<QPointer<AttachmentTableViewCell>> cells;

    // A cancelled load, or one whose queue has gone, will never answer.
    bool willAnswer() const { return target && operation && !operation->isCancelled(); }
};

// Main thread only, by the record's id.
QHash<QString, PendingThumbnail>& pendingThumbnails()
{
    static QHash<QString, PendingThumbnail> pending;
    return pending;
}

} // namespace

void AttachmentTableViewCell::registerNib()
{
    ui::CellNibRegistry::registerCellBuilder(
        kNibName, [](QObject* owner) -> ui::TableViewCell* { return loadFromNib(owner, QString()); });
}

// Wiring follows construction because wireOwner attaches to buttons that the constructor makes.
AttachmentTableViewCell* AttachmentTableViewCell::loadFromNib(QObject* owner, const QString& reuseIdentifier)
{
    auto* cell = new AttachmentTableViewCell(reuseIdentifier);
    cell->wireOwner(owner);
    return cell;
}

AttachmentTableViewCell::AttachmentTableViewCell(const QString& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier)
{
    // The theme's picture shows through the row, as in the theme chooser's samples: its text
    // colours are chosen for that picture and can be unreadable on white.
    setBackgroundColor(Qt::transparent);
    ui::View* content = contentView();

    m_docType = new ui::Button(ui::ButtonType::Custom);
    m_docType->imageView()->setContentMode(ui::ViewContentMode::ScaleAspectFit);
    content->addSubview(m_docType);

    m_labelName = makeLabel(documentNameFont(), Qt::black);
    // A long name is first shrunk, down to 12 points, and only then cut off with an ellipsis.
    m_labelName->setAdjustsFontSizeToFitWidth(true);
    m_labelName->setMinimumFontSize(12);
    content->addSubview(m_labelName);

    // The dark grey here, like the black of the name, is a starting colour: the fill methods set a
    // theme colour whenever they put text in a label.
    m_size = makeLabel(detailFont(), Qt::darkGray);
    content->addSubview(m_size);
    m_ext = makeLabel(detailFont(), Qt::darkGray);
    m_ext->setTextAlignment(ui::TextAlignment::Right);
    content->addSubview(m_ext);
    m_createdDate = makeLabel(detailFont(), Qt::darkGray);
    content->addSubview(m_createdDate);

    // Made last on purpose: layoutSubviews takes a non-null check button as the sign that the
    // other views exist too.
    m_checkButton = new ui::Button(ui::ButtonType::Custom);
    content->addSubview(m_checkButton);

    layoutSubviews();
}

AttachmentTableViewCell::~AttachmentTableViewCell() = default;

ui::Label* AttachmentTableViewCell::labelName() const { return m_labelName; }
// The setters from here on swap the pointer and nothing else. The new view is not added to the
// content view, nor the old one removed, and layoutSubviews passes over a view that is not a
// direct child of the content view. The fill methods use these pointers unchecked, so they must
// not be null by then.
void AttachmentTableViewCell::setLabelName(ui::Label* label) { m_labelName = label; }
ui::Button* AttachmentTableViewCell::checkButton() const { return m_checkButton; }
void AttachmentTableViewCell::setCheckButton(ui::Button* button) { m_checkButton = button; }
ui::Label* AttachmentTableViewCell::m_lbExt() const { return m_ext; }
void AttachmentTableViewCell::setM_lbExt(ui::Label* label) { m_ext = label; }
ui::Label* AttachmentTableViewCell::m_lbSize() const { return m_size; }
void AttachmentTableViewCell::setM_lbSize(ui::Label* label) { m_size = label; }
ui::Label* AttachmentTableViewCell::m_lbCreatedDate() const { return m_createdDate; }
void AttachmentTableViewCell::setM_lbCreatedDate(ui::Label* label) { m_createdDate = label; }
ui::Button* AttachmentTableViewCell::m_docTypeImg() const { return m_docType; }
void AttachmentTableViewCell::setM_docTypeImg(ui::Button* button) { m_docType = button; }

// Attaches the buttons the cell holds at this moment; one installed later through a setter gets no
// handler from here. An owner that is null or does not implement the handler interface leaves both
// buttons without an action.
void AttachmentTableViewCell::wireOwner(QObject* owner)
{
    auto* target = dynamic_cast<AttachmentTableViewCellOwner*>(owner);
    if (!target)
        return;
    // Registered with the owner, so the connection ends when the owner goes.
    m_checkButton->addTarget(
        owner, [target](ui::Control& sender) { target->checkButtonTapped(sender); }, ui::ControlEventTouchUpInside);
    m_docType->addTarget(
        owner, [target](ui::Control& sender) { target->previewButtonTapped(sender); }, ui::ControlEventTouchUpInside);
}

// Worked example for a content area of 320 by 64: the text block starts at (64 - 43) / 2 = 10.5,
// the icon at 12, and the text is 320 - 46 - 40 - 2 = 232 wide. It ends at 278, two short of the
// check box at 280.
void AttachmentTableViewCell::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    if (!m_checkButton)
        return; // still being built
    const ui::View* content = contentView();
    const double width = content->bounds().width();
    const double height = content->bounds().height();
    // The lines keep their places in a taller row and stay centred as a block.
    const double top = std::max(0.0, (height - (kRowHeight - 1)) / 2);
    // Clamped so that a very narrow row, as during construction, gives empty labels rather than
    // negative widths.
    const double textWidth = std::max(0.0, width - kTextLeft - kCheckSide - 2);

    // Leaves alone a view that is null or has been moved to another parent, since these frames are
    // in the content view's coordinates.
    const auto place = [content](ui::View* view, const ui::Rect& frame) {
        if (view && view->superview() == content)
            view->setFrame(frame);
    };
    place(m_docType, ui::Rect(2, (height - kIconSide) / 2, kIconSide, kIconSide));
    place(m_checkButton, ui::Rect(std::max(0.0, width - kCheckSide), (height - kCheckSide) / 2, kCheckSide, kCheckSide));
    place(m_labelName, ui::Rect(kTextLeft, top, textWidth, kNameHeight));
    // Size at the left of the second line, the kind at its right.
    const double half = textWidth / 2;
    place(m_size, ui::Rect(kTextLeft, top + kNameHeight, half, kDetailHeight));
    place(m_ext, ui::Rect(kTextLeft + half, top + kNameHeight, textWidth - half, kDetailHeight));
    place(m_createdDate, ui::Rect(kTextLeft, top + kNameHeight + kDetailHeight, textWidth, kDetailHeight));
}

void AttachmentTableViewCell::setCheckImage(bool checked)
{
    m_checkButton->setImage(named(checked ? "checked" : "unchecked"), ui::ControlStateNormal);
}

void AttachmentTableViewCell::setIcon(const graphics::Image& image)
{
    m_docType->setImage(image, ui::ControlStateNormal);
}

void AttachmentTableViewCell::setAttachment(Attachment* attachment)
{
    // Null forgets the record and its id but leaves the labels and icon as they are. With no id, a
    // thumbnail still on its way no longer matches this cell.
    m_attachment = attachment;
    // Kept apart from the pointer so that thumbnailDidArrive can compare ids without touching a
    // record that may have been deleted. It must be set before requestThumbnail is called.
    m_attachmentID = attachment ? std::optional(attachment->objectID()) : std::nullopt;
    if (!attachment)
        return;

    // A cell that showed a folder or an album item before keeps nothing of it.
    setAccessoryView(nullptr);

    setCheckImage(attachment->checked());

    m_labelName->setFont(documentNameFont());
    // The two-argument form of arg substitutes in one pass, so a percent sequence inside the name
    // is not replaced by the extension.
    m_labelName->setText(QStringLiteral("%1.%2").arg(attachment->name(), attachment->ext()));
    m_labelName->setTextColor(getCurrentThemeTextColor());

    // A media item shown earlier may have left its kind here.
    m_ext->setText(QString());

    const QString path = MyStringsExp::getFilePathForAttachment(*attachment);
    const MyStringsExp::PrettySize size = MyStringsExp::prettySize(path);
    m_size->setText(size.text);
    m_size->setTextColor(getCurrentThemeTextColor());

    m_docType->imageView()->setContentMode(ui::ViewContentMode::ScaleAspectFit);
    const QString ext = attachment->ext();
    if (documentTakesThumbnail(ext, size.count, path)) {
        const graphics::Image thumbnail = attachment->thumbnailImage();
        if (!thumbnail.isNull()) {
            setIcon(thumbnail);
        } else {
            // The type icon goes in before the request, so it stands there until the picture
            // arrives and stays if none does.
            setIcon(MyStringsExp::getImageForExt(ext));
            requestThumbnail(*attachment, path);
        }
    } else {
        setIcon(MyStringsExp::getImageForExt(ext));
    }

    m_ext->setTextColor(getCurrentThemeText1Color());
    m_createdDate->setText(formattedDate(attachment->created().value_or(QDateTime())));
    m_createdDate->setTextColor(getCurrentThemeText1Color());
}

// Joins the load already running for this record, or starts one. If two cells show the same
// document, the second is added to the list and returns, and one result serves both.
void AttachmentTableViewCell::requestThumbnail(const Attachment& attachment, const QString& path)
{
    TessadriveAppDelegate* delegate = TessadriveAppDelegate::sharedDelegate();
    if (!delegate)
        return;
    const store::ObjectID id = attachment.objectID();
    // Dead entries must go first: they will not be taken out by an answer, and one left under this
    // id would carry old state into the new request.
    pendingThumbnails().removeIf([](const auto& entry) { return !entry.value().willAnswer(); });
    // Creates an empty entry if there is none. The reference holds only while nothing else is
    // inserted into or removed from the table, so keep such calls out of the lines below.
    PendingThumbnail& pending = pendingThumbnails()[id.URIRepresentation()];
    pending.cells.removeAll(nullptr);
    // A row refilled with the same document while it waits is already listed.
    if (!pending.cells.contains(this))
        pending.cells.append(this);
    if (pending.willAnswer())
        return;

    ThumbnailCaches& caches = delegate->thumbnailCaches();
    pending.target = &caches;
    // The callback captures the id and not the cell, so the picture still reaches the record if
    // the cell that asked has been destroyed.
    pending.operation = std::make_shared<ImageFileLoadingOperation>(
        path, &caches, [id](const ImageLoadingResult& result) { thumbnailDidArrive(id, result); }, kDocumentThumbnailSide,
        // The stored form is made on the worker too: the main thread only keeps it.
        [](const graphics::Image& image) { return ImageToDataTransformer::transformedValue(image); });
    caches.operationQueue().addOperation(pending.operation);
}

// The timer is a child of the caches and is found again by its object name, so there is one per
// caches object and it goes when they go.
void AttachmentTableViewCell::scheduleThumbnailSave(ThumbnailCaches& caches)
{
    // Pictures arrive one after another while a list scrolls. A commit waits on the disk, so
    // one commit serves them all, once they have stopped coming for a moment (or a few seconds
    // at the most, so that a long scroll does not keep them unsaved).
    static const QString kName = QStringLiteral("thumbnailSave");
    auto* timer = caches.findChild<QTimer*>(kName, Qt::FindDirectChildrenOnly);
    if (!timer) {
        timer = new QTimer(&caches);
        timer->setObjectName(kName);
        timer->setSingleShot(true);
        timer->setInterval(kThumbnailSaveQuietMs);
        QObject::connect(timer, &QTimer::timeout, timer, [timer] {
            // Cleared first, so that the next picture starts a new batch with its own full waiting
            // limit.
            timer->setProperty("firstPending", QVariant());
            TessadriveAppDelegate* delegate = TessadriveAppDelegate::sharedDelegate();
            store::ManagedObjectContext* context = delegate ? delegate->managedObjectContext() : nullptr;
            // There may be nothing left to write if another save has already taken the thumbnails
            // along.
            if (context && context->hasChanges())
                saveOrExit(*context);
        });
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QDateTime first = timer->property("firstPending").toDateTime();
    if (!first.isValid()) {
        first = now;
        timer->setProperty("firstPending", first);
    }
    // With a picture every 100 ms, each one up to 2900 ms after the first restarts the 300 ms
    // wait. The one at 3000 ms does not, so the timer fires at about 3200 ms. An inactive timer is
    // started whatever the elapsed time, or the change would wait for the next picture.
    if (!timer->isActive() || first.msecsTo(now) < kThumbnailSaveLongestMs)
        timer->start();
}

void AttachmentTableViewCell::thumbnailDidArrive(const store::ObjectID& id, const ImageLoadingResult& result)
{
    // Taken out before any of the early returns; an entry left behind would look like a load still
    // running and block later requests for this record.
    const PendingThumbnail pending = pendingThumbnails().take(id.URIRepresentation());
    // Nothing decodable: the type icon stays, and the next fill of the row tries again.
    if (result.isEmpty())
        return;
    TessadriveAppDelegate* delegate = TessadriveAppDelegate::sharedDelegate();
    store::ManagedObjectContext* context = delegate ? delegate->managedObjectContext() : nullptr;
    if (!context)
        return;
    auto object = context->existingObjectWithID(id);
    if (!object)
        return; // deleted while the picture was on its way
    // The cast relies on the id having come from an Attachment, as it does in requestThumbnail.
    auto* attachment = static_cast<Attachment*>(*object);
    graphics::Image thumbnail = attachment->thumbnailImage();
    // A picture the record has gained in the meantime wins: it is shown, and nothing is written or
    // scheduled.
    if (thumbnail.isNull()) {
        thumbnail = result.image;
        attachment->setThumbnailImageData(result.prepared);
        scheduleThumbnailSave(delegate->thumbnailCaches());
    }
    for (const QPointer<AttachmentTableViewCell>& cell : pending.cells) {
        // A cell may have been given another document since it asked. A cleared cell has no id,
        // and an empty optional equals no id.
        if (cell && cell->m_attachmentID == id)
            cell->setIcon(thumbnail);
    }
}

// Expects m_asset to be set already, since the answer is compared with it; setAsset stores it
// first.
void AttachmentTableViewCell::requestAssetThumbnail(const media::Asset& asset)
{
    TessadriveAppDelegate* delegate = TessadriveAppDelegate::sharedDelegate();
    if (!delegate)
        return;
    // Decoding a photo (or a video's first frame) on the main thread would stall the scroll;
    // the asset keeps the picture once made, so a later fill of any row shows it at once.
    const QString identifier = asset.identifier();
    foundation::runInBackground(
        delegate->thumbnailCaches().operationQueue(), this, [asset] { return asset.thumbnail(); },
        [this, identifier](const QImage& thumbnail) {
            // A reused cell may show another photo by now.
            if (m_asset && m_asset->identifier() == identifier)
                setIcon(graphics::Image(thumbnail));
        });
}

void AttachmentTableViewCell::setFolder(Folder* folder)
{
    m_folder = folder;
    if (!folder)
        return;

    // The other fill methods set the accessory back to null, so the arrow does not stay on a
    // reused cell.
    setAccessoryView(new ui::ImageView(named("myAccessory")));

    m_labelName->setFont(itemNameFont());
    m_labelName->setText(QStringLiteral("%1 (%2)").arg(folder->name()).arg(folder->Attachments().size()));
    m_labelName->setTextColor(getCurrentThemeTextColor());

    m_ext->setText(QString());
    m_size->setText(QString());
    setIcon(named("folder"));
    // A folder has no check box; a document's check must not stay behind on a reused cell.
    m_checkButton->setImage(graphics::Image(), ui::ControlStateNormal);

    // A folder without a creation date passes an invalid date, which formattedDate turns into an
    // empty label.
    m_createdDate->setText(formattedDate(folder->created().value_or(QDateTime())));
    m_createdDate->setTextColor(getCurrentThemeText1Color());
}

// The title is a word for the type plus the extension in lower case: a photo with extension JPG
// reads "Photo.jpg". Without an extension the word stands alone, and size and date are blank.
void AttachmentTableViewCell::setAsset(const media::Asset& asset)
{
    m_asset = asset;
    setAccessoryView(nullptr);
    m_labelName->setFont(itemNameFont());

    const QString type = asset.valueForProperty(media::ALAssetPropertyType).toString();
    m_docType->imageView()->setContentMode(ui::ViewContentMode::ScaleAspectFit);
    m_ext->setText(QString());

    const media::AssetRepresentation representation = asset.defaultRepresentation();
    // An empty value names no extension, as a missing key does.
    const QString extension = media::assetURLExtension(asset).value_or(QString());
    QString suffix;
    if (!extension.isEmpty()) {
        suffix = QStringLiteral(".%1").arg(extension.toLower());
        const QString size = Bytes::prettyBytes(representation.size());
        m_size->setText(size.isEmpty() ? QStringLiteral("-") : size);
        m_size->setTextColor(getCurrentThemeTextColor());
        // Uses a picture the asset has already made; otherwise the type icon shows while the
        // worker makes one.
        if (auto thumbnail = asset.cachedThumbnail()) {
            setIcon(graphics::Image(*thumbnail));
        } else {
            setIcon(MyStringsExp::getImageForExt(extension.toLower()));
            requestAssetThumbnail(asset);
        }
        m_createdDate->setText(formattedDate(asset.valueForProperty(media::ALAssetPropertyDate).toDateTime()));
        m_createdDate->setTextColor(getCurrentThemeText1Color());
    } else {
        // Nothing of the row's earlier item may stay on screen.
        m_size->setText(QString());
        setIcon(MyStringsExp::getImageForExt(QString()));
        m_createdDate->setText(QString());
    }

    QString word = QStringLiteral("Unknown");
    if (type == media::ALAssetTypePhoto)
        word = QStringLiteral("Photo");
    else if (type == media::ALAssetTypeVideo)
        word = QStringLiteral("Video");
    m_labelName->setText(word + suffix);
    m_labelName->setTextColor(getCurrentThemeTextColor());
}

void AttachmentTableViewCell::setMediaItem(const media::MediaItem& item)
{
    m_mediaItem = item;
    setAccessoryView(nullptr);

    m_labelName->setFont(itemNameFont());
    m_labelName->setText(item.valueForProperty(media::MPMediaItemPropertyTitle).toString());
    m_labelName->setTextColor(getCurrentThemeTextColor());

    m_ext->setTextColor(getCurrentThemeText1Color());
    m_ext->setText(mediaKindText(item.valueForProperty(media::MPMediaItemPropertyMediaType).toLongLong()));

    // A missing duration converts to 0, and likewise a missing media type above, so both texts are
    // still replaced on a reused cell.
    m_size->setText(playingTimeText(item.valueForProperty(media::MPMediaItemPropertyPlaybackDuration).toDouble()));
    m_size->setTextColor(getCurrentThemeTextColor());

    const QDateTime lastPlayed = item.valueForProperty(media::MPMediaItemPropertyLastPlayedDate).toDateTime();
    if (lastPlayed.isValid()) {
        m_createdDate->setText(formattedDate(lastPlayed));
        m_createdDate->setTextColor(getCurrentThemeText1Color());
    } else {
        // An item with no last played date must blank the line, or the date of the row's earlier
        // item would remain.
        m_createdDate->setText(QString());
    }

    setIcon(named("Audio"));
}

QString AttachmentTableViewCell::playingTimeText(double seconds) { return MyStringsExp::playingTimeText(seconds); }

QString AttachmentTableViewCell::mediaKindText(qint64 mediaType) { return MyStringsExp::mediaKindText(mediaType); }

QString AttachmentTableViewCell::formattedDate(const QDateTime& date)
{
    // One formatter for the whole process: the locale is the one in force at the first row.
    static const QLocale locale;
    if (!date.isValid())
        return QString();
    // Dates are shown in the device's time zone: 23:30 UTC reads as 00:30 on the next day one hour
    // east.
    return locale.toString(date.toLocalTime(), QLocale::ShortFormat);
}
