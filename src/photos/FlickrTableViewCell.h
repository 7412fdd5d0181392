#pragma once
// The row of one Flickr photo: its picture (a button: a tap opens the slide show), its title, who
// may see it, and the check button that marks it for download. The browser fills the views.
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <QPointer>
#include <QString>
#include <QVariantMap>

namespace ui {
class Control;
}

class FlickrTableViewCellOwner {
public:
    virtual ~FlickrTableViewCellOwner() = default;
    virtual void checkButtonTapped(ui::Control& sender) = 0;
    virtual void previewButtonTapped(ui::Control& sender) = 0;
};

// Who may see a photo of a list that is no set: "public  ", "friend  ", "family  " for each flag
// set, in that order.
QString flickrVisibilityText(const QVariantMap& photo);

class FlickrTableViewCell : public ui::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kNibName = QStringLiteral("FlickrTableViewCell");
    static inline const QString kPhotoCell = QStringLiteral("PhotoCell");

    static void registerNib();
    static FlickrTableViewCell* loadFromNib(QObject* owner, const QString& reuseIdentifier);

    explicit FlickrTableViewCell(const QString& reuseIdentifier = QString());
    ~FlickrTableViewCell() override;

    ui::Label* labelName() const { return m_name; }
    ui::Button* checkButton() const { return m_check; }
    ui::Label* m_lbExt() const { return m_ext; }
    ui::Button* m_docTypeImg() const { return m_picture; }
    ui::ActivityIndicatorView* m_actIndLoadImage() const { return m_spinner; }
    const QVariantMap& photoDictionary() const { return m_photo; }
    void setPhotoDictionary(const QVariantMap& photo) { m_photo = photo; }

protected:
    void layoutSubviews() override;

private:
    void wireOwner(QObject* owner);

    QVariantMap m_photo;
    QPointer<ui::Label> m_name;
    QPointer<ui::Label> m_ext;
    QPointer<ui::Button> m_picture;
    QPointer<ui::Button> m_check;
    QPointer<ui::ActivityIndicatorView> m_spinner;
};
