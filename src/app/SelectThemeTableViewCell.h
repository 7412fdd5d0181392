#pragma once
// A row of the theme chooser: the theme's background behind two sample texts in the theme's
// text colours, a small icon that tells a picture theme from the custom colour one, and the
// check box that marks the chosen theme.
#include "platform/ui/TableViewCell.h"

#include <QPointer>

namespace ui {
class Button;
class Control;
class ImageView;
class Label;
} // namespace ui

// The screen that loads the cell hears its check box; the sender's lastTouchLocationInView
// tells which row it was.
class SelectThemeTableViewCellOwner {
public:
    virtual ~SelectThemeTableViewCellOwner() = default;
    virtual void checkButtonTapped(ui::Control& sender) = 0;
};

class SelectThemeTableViewCell : public ui::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kNibName = QStringLiteral("SelectThemeTableViewCell");
    static inline const QString kReuseIdentifier = QStringLiteral("ThemeCell");

    // Registers the builder under kNibName: ui::CellNibRegistry::loadCell(kNibName, owner) makes
    // a cell whose check box reports its taps to the owner, when the owner is a
    // SelectThemeTableViewCellOwner.
    static void registerNib();

    SelectThemeTableViewCell();
    ~SelectThemeTableViewCell() override;

    // Outlets.
    ui::ImageView* ivBackground() const;
    ui::ImageView* ivDocTypeImg() const;
    ui::Label* labelText1() const;
    ui::Label* labelText2() const;
    ui::Button* checkButton() const;

protected:
    void layoutSubviews() override;

private:
    void wireOwner(QObject* owner);

    QPointer<ui::ImageView> m_ivBackground;
    QPointer<ui::ImageView> m_ivDocTypeImg;
    QPointer<ui::Label> m_labelText1;
    QPointer<ui::Label> m_labelText2;
    QPointer<ui::Button> m_checkButton;
};
