#pragma once
// A corner handle of the editor's selection: a picture that reports its presses and drags to
// its delegate and never moves itself; the delegate decides where it goes.
#include "imaging/SelectionModel.h"
#include "platform/ui/ImageView.h"

#include <QString>

class DragView;

class DragViewControllerDelegate {
public:
    virtual ~DragViewControllerDelegate() = default;
    // The handle was pressed (true) or let go, or its press was cancelled (false).
    virtual void changeImage(bool pressed, DragView& handle) = 0;
    // The press moved; `location` is in the handle's own coordinates.
    virtual void dragViewMoved(QPointF location, DragView& handle) = 0;
};

class DragView : public ui::ImageView {
    Q_OBJECT
public:
    explicit DragView(const ui::Rect& frame = ui::Rect(), QWidget* parent = nullptr);
    ~DragView() override;

    // Where the current press went down, in the handle's own coordinates.
    ui::Point startLocation() const { return m_startLocation; }

    // Not owned: whoever sets it clears it (setDelegate(nullptr)) before it goes.
    DragViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(DragViewControllerDelegate* delegate) { m_delegate = delegate; }

protected:
    void touchesBegan(const QList<ui::Touch>& touches) override;
    void touchesMoved(const QList<ui::Touch>& touches) override;
    void touchesEnded(const QList<ui::Touch>& touches) override;
    void touchesCancelled(const QList<ui::Touch>& touches) override;

private:
    void endPress();

    ui::Point m_startLocation;
    DragViewControllerDelegate* m_delegate = nullptr;
    bool m_pressed = false;
};

namespace imaging {

// The named image a corner's handle shows in a mode, pressed or not.
QString handlePictureName(Corner corner, bool isRectangle, bool pressed);
// The named image of the mode toggle: the mode it switches to.
QString togglePictureName(bool isRectangle);

} // namespace imaging
