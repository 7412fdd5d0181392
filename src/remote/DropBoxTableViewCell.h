#pragma once
// The row of a remote entry in every remote-folder browser and folder picker: the type icon
// (a button: a tap previews), the name over the size and the date, and a button at the right
// end that shows the check state, or a folder's upload mark in upload mode. The screens fill
// the outlets themselves; the cell only lays them out and passes the two buttons' taps on.
#include "platform/ui/TableViewCell.h"
#include "remote/RemoteBackend.h"

#include <QFont>
#include <QPointer>
#include <QString>

namespace ui {
class Button;
class Control;
class Label;
} // namespace ui

// Every screen that loads the cell implements both; the sender's lastTouchLocationInView tells
// which row was tapped.
// The image of a folder by the icon name its service gives it: "folder_public",
// "folder_user" and "folder_photos" have their own, every other name (or none) "folder".
QString remoteFolderImageName(const QString& icon);

// The pieces the remote lists' row cells are built of: a one-line label in `font` (grey, cut at
// its end, white when the row is highlighted) and a button that shows its image whole.
ui::Label* rowLine(const QFont& font);
ui::Button* rowImageButton();

class DropBoxTableViewCellOwner {
public:
    virtual ~DropBoxTableViewCellOwner() = default;
    virtual void checkButtonTapped(ui::Control& sender) = 0;
    virtual void previewButtonTapped(ui::Control& sender) = 0;
};

class DropBoxTableViewCell : public ui::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kNibName = QStringLiteral("DropBoxTableViewCell");

    // Registers the builder under kNibName: ui::CellNibRegistry::loadCell(kNibName, owner) makes
    // a cell whose check and icon buttons report their taps to the owner, when the owner is a
    // DropBoxTableViewCellOwner.
    static void registerNib();
    // The same cell, with a reuse identifier of the owner's choosing ("DirCell", "ListCell").
    static DropBoxTableViewCell* loadFromNib(QObject* owner, const QString& reuseIdentifier);

    explicit DropBoxTableViewCell(const QString& reuseIdentifier = QString());
    ~DropBoxTableViewCell() override;

    // Shows an entry: its name in the theme's first text colour, the date and mode as the
    // backend words them in its second; a folder's name in the bold 18-point font beside its
    // folder image, with no size, a file's size in the service's words where it gives them.
    // A file's type icon and the check button are the owner's to set.
    void setEntry(const remote::Entry& entry, const remote::Backend& backend);
    const remote::Entry& entry() const { return m_entry; }

    // The outlets. A setter only points the outlet elsewhere; the view it named stays where it is.
    ui::Label* labelName() const;
    void setLabelName(ui::Label* label);
    ui::Label* m_lbSize() const;
    void setM_lbSize(ui::Label* label);
    // The size line's right end: a service whose entries have modes shows them there.
    ui::Label* m_lbExt() const;
    ui::Label* m_lbCreatedDate() const;
    void setM_lbCreatedDate(ui::Label* label);
    ui::Button* m_docTypeImg() const;
    void setM_docTypeImg(ui::Button* button);
    ui::Button* checkButton() const;
    void setCheckButton(ui::Button* button);

protected:
    void layoutSubviews() override;

private:
    void wireOwner(QObject* owner);

    remote::Entry m_entry;
    QPointer<ui::Label> m_name;
    QPointer<ui::Label> m_size;
    QPointer<ui::Label> m_createdDate;
    QPointer<ui::Label> m_ext;
    QPointer<ui::Button> m_docType;
    QPointer<ui::Button> m_check;
};
