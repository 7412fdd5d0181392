#pragma once
// The row of one Google Docs entry, folder or document: the type icon (a button), the name over
// the kind and the date, a star, and one more button at the right end. The cell has no logic:
// the screen that loads it fills its outlets, and the two buttons' taps go to that screen.
#include "platform/ui/TableViewCell.h"

#include <QPointer>
#include <QString>

namespace ui {
class Button;
class Control;
class Label;
} // namespace ui

// What a screen that loads the cell answers; the sender's lastTouchLocationInView tells which
// row was tapped.
class GoogleDocsTableViewCellOwner {
public:
    virtual ~GoogleDocsTableViewCellOwner() = default;
    // The type button.
    virtual void previewButtonTapped(ui::Control& sender) = 0;
    // The button at the right end.
    virtual void downloadButtonTapped(ui::Control& sender) = 0;
};

class GoogleDocsTableViewCell : public ui::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kNibName = QStringLiteral("GoogleDocsTableViewCell");
    static inline const QString kReuseIdentifier = QStringLiteral("GoogleDocsCellIdentifier");

    // Registers the builder under kNibName: ui::CellNibRegistry::loadCell(kNibName, owner) makes
    // a cell, reused under kReuseIdentifier, whose buttons report to the owner when it is a
    // GoogleDocsTableViewCellOwner.
    static void registerNib();

    explicit GoogleDocsTableViewCell(const QString& reuseIdentifier = kReuseIdentifier);
    ~GoogleDocsTableViewCell() override;

    // The outlets. A setter only points the outlet elsewhere; the view it named stays.
    ui::Label* m_docNameLabel() const;
    void setM_docNameLabel(ui::Label* label);
    ui::Label* m_docTypeLabel() const;
    void setM_docTypeLabel(ui::Label* label);
    ui::Label* m_docCreatedLabel() const;
    void setM_docCreatedLabel(ui::Label* label);
    ui::Label* m_docStarLabel() const;
    void setM_docStarLabel(ui::Label* label);
    ui::Button* m_docTypeButton() const;
    void setM_docTypeButton(ui::Button* button);
    ui::Button* m_downloadButton() const;
    void setM_downloadButton(ui::Button* button);

protected:
    void layoutSubviews() override;

private:
    void wireOwner(QObject* owner);

    QPointer<ui::Label> m_name;
    QPointer<ui::Label> m_type;
    QPointer<ui::Label> m_created;
    QPointer<ui::Label> m_star;
    QPointer<ui::Button> m_typeButton;
    QPointer<ui::Button> m_download;
};
