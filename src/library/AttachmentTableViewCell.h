#pragma once
// The row of the library list: a type icon (or the picture itself), three lines of text and a
// check box. It shows a document, a folder, a photo-library asset or a music item; the remote
// file lists fill its outlets themselves.
#include "platform/graphics/Image.h"
#include "platform/media/Asset.h"
#include "platform/media/MediaLibrary.h"
#include "platform/store/ManagedObject.h"
#include "platform/ui/TableViewCell.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

class Attachment;
class Folder;
struct ImageLoadingResult;
class ThumbnailCaches;

namespace ui {
class Button;
class Control;
class Label;
} // namespace ui

// Every screen that loads the row cell implements both; the sender's
// lastTouchLocationInView tells which row was tapped.
class AttachmentTableViewCellOwner {
public:
    virtual ~AttachmentTableViewCellOwner() = default;
    virtual void checkButtonTapped(ui::Control& sender) = 0;
    virtual void previewButtonTapped(ui::Control& sender) = 0;
};

class AttachmentTableViewCell : public ui::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kNibName = QStringLiteral("AttachmentTableViewCell");

    // Registers the builder under kNibName: ui::CellNibRegistry::loadCell(kNibName, owner) makes
    // a cell whose check button and icon button report their taps to the owner, when the owner
    // is an AttachmentTableViewCellOwner.
    static void registerNib();
    // The same cell, with a reuse identifier of the owner's choosing.
    static AttachmentTableViewCell* loadFromNib(QObject* owner, const QString& reuseIdentifier);

    explicit AttachmentTableViewCell(const QString& reuseIdentifier = QString());
    ~AttachmentTableViewCell() override;

    void setAttachment(Attachment* attachment);
    void setFolder(Folder* folder);
    void setAsset(const media::Asset& asset);
    void setMediaItem(const media::MediaItem& item);
    // The check box's image: "checked" or "unchecked". Album rows are checked by their list.
    void setCheckImage(bool checked);

    // The item last given to each fill operation. The pointers are the store's records, valid
    // while the list that handed them over holds them.
    Attachment* attachment() const { return m_attachment; }
    Folder* folder() const { return m_folder; }
    const std::optional<media::Asset>& asset() const { return m_asset; }
    const std::optional<media::MediaItem>& mediaItem() const { return m_mediaItem; }

    // The outlets. A setter only points the outlet elsewhere; the view it named stays where it is.
    ui::Label* labelName() const;
    void setLabelName(ui::Label* label);
    ui::Button* checkButton() const;
    void setCheckButton(ui::Button* button);
    ui::Label* m_lbExt() const;
    void setM_lbExt(ui::Label* label);
    ui::Label* m_lbSize() const;
    void setM_lbSize(ui::Label* label);
    ui::Label* m_lbCreatedDate() const;
    void setM_lbCreatedDate(ui::Label* label);
    ui::Button* m_docTypeImg() const;
    void setM_docTypeImg(ui::Button* button);

    // "1:02:05" from an hour on, "01:05" below; fractions of a second are dropped.
    static QString playingTimeText(double seconds);
    // "Music", "Podcast", "Book", "Audio" or "Generic", localised.
    static QString mediaKindText(qint64 mediaType);
    // Short date and short time in the locale of the process's first call; empty for no date.
    static QString formattedDate(const QDateTime& date);

protected:
    void layoutSubviews() override;

private:
    void wireOwner(QObject* owner);
    void setIcon(const graphics::Image& image);
    // The picture of a document is made on the operation queue; the row shows the type icon
    // until it is stored with the record.
    void requestThumbnail(const Attachment& attachment, const QString& path);
    // The same for a photo-library item, whose picture the item itself keeps.
    void requestAssetThumbnail(const media::Asset& asset);
    static void scheduleThumbnailSave(ThumbnailCaches& caches);
    static void thumbnailDidArrive(const store::ObjectID& id, const ImageLoadingResult& result);

    QPointer<ui::Label> m_labelName;
    QPointer<ui::Button> m_checkButton;
    QPointer<ui::Label> m_ext;
    QPointer<ui::Label> m_size;
    QPointer<ui::Label> m_createdDate;
    QPointer<ui::Button> m_docType;

    Attachment* m_attachment = nullptr;
    // What the thumbnail that arrives later compares with: the pointer may be stale by then.
    std::optional<store::ObjectID> m_attachmentID;
    Folder* m_folder = nullptr;
    std::optional<media::Asset> m_asset;
    std::optional<media::MediaItem> m_mediaItem;
};
