#pragma once
// What the photo services' row cells share: the picture (a button, with a spinner over it while
// it comes), the name in bold, the button at the right end, the screen that hears the taps of
// those two buttons, and where each of them sits in the row. Each cell adds its own lines
// between the name and the end button and places them in the text column.
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <QPointer>

namespace ui {
class Control;
} // namespace ui

namespace photos {

// What the screen that loads the cell answers; the sender's lastTouchLocationInView tells which
// row was tapped.
class PhotoRowCellOwner {
public:
    virtual ~PhotoRowCellOwner() = default;
    virtual void checkButtonTapped(ui::Control& sender) = 0;
    virtual void previewButtonTapped(ui::Control& sender) = 0;
};

class PhotoRowCell : public ui::TableViewCell {
    Q_OBJECT
public:
    ui::Label* labelName() const { return m_name; }
    ui::Button* checkButton() const { return m_check; }
    ui::Button* m_docTypeImg() const { return m_picture; }
    ui::ActivityIndicatorView* m_actIndLoadImage() const { return m_spinner; }

protected:
    explicit PhotoRowCell(const QString& reuseIdentifier);

    // The two buttons report to `owner` when it is a PhotoRowCellOwner, for as long as it lives.
    void wireOwner(QObject* owner);

    // Where the lines go: from `left`, `width` wide, the name's top at `top` when the name and
    // the lines under it (`linesHeight` in all) stand centred in the row.
    struct TextColumn {
        double left = 0;
        double width = 0;
        double top = 0;
    };
    // Places the picture, its spinner, the name (`nameHeight` high) and the end button.
    TextColumn placeRow(double nameHeight, double linesHeight);
    // Gives `view` its frame while it is still one of the row's views.
    void place(ui::View* view, double x, double y, double w, double h);

    QPointer<ui::Label> m_name;
    QPointer<ui::Button> m_picture;
    QPointer<ui::Button> m_check;
    QPointer<ui::ActivityIndicatorView> m_spinner;
};

} // namespace photos
