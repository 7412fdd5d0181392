#pragma once
// The form in which the user gives the edited image a new width and height in pixels. While
// the proportions lock is on, an edit of one field sets the other in the ratio of the image's
// own size. Done checks both, hands the size to the editor, which resizes on a worker, and
// leaves at once.
#include "imaging/WeakDelegate.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <QSizeF>
#include <QString>
#include <memory>

namespace ui {
class Button;
class ImageView;
class Label;
class Switch;
class Toolbar;
} // namespace ui

class ResizeImageDelegate {
public:
    virtual ~ResizeImageDelegate() = default;
    // Each side at least 1 and at most 3000; fractions are passed on as typed.
    virtual void resizeImage(QSizeF size) = 0;
};

class ResizeImageViewController : public ui::ViewController, public ui::TextFieldDelegate {
    Q_OBJECT
public:
    // The largest side the editor resizes to.
    static constexpr float kMaximumSide = 3000;

    ResizeImageViewController();
    ~ResizeImageViewController() override;

    // Not owned. A delegate that is a QObject is forgotten when it goes.
    ResizeImageDelegate* delegate() const;
    void setDelegate(ResizeImageDelegate* delegate);
    // The editor's image size in pixels; set before the view loads.
    QSizeF mImgSize() const;
    void setMImgSize(QSizeF size);
    bool isScaleLocked() const;

    // A number read from text as users type it: leading blanks skipped, the longest numeric
    // beginning taken ("12abc" is 12), 0 for text without one.
    static float floatValue(const QString& text);

    // Outlets; null until the view is loaded.
    ui::TextField* mtfWidth() const;
    ui::TextField* mtfHeight() const;
    ui::Button* mbtnLock() const;
    ui::Switch* mswScale() const;
    ui::Label* lbWidth() const;
    ui::Label* lbHeight() const;
    ui::Label* lbScale() const;
    ui::ImageView* miv_theme() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::BarButtonItemRef doneButton() const;
    ui::Toolbar* m_topToolBar() const;

    // The lock button and the switch: either flips the lock; turning it on puts both fields
    // back to the image's size.
    void toogleScale(QObject* sender = nullptr);
    void toogleScaleSwitch(QObject* sender = nullptr);
    // The user edited a field: with the lock on, the other follows.
    void textFieldWidthValueChanged();
    void textFieldHeightValueChanged();

    // A value under 1 (empty and letters included) is rewritten to "1" and passes; above
    // 3000 fails.
    bool isWidthValid();
    bool isHeightValid();

    // Alerts about the first side over the limit and stays; else hands the size over and
    // goes back to the editor.
    void done(QObject* sender = nullptr);
    void cancel(QObject* sender = nullptr);

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }
    void didReceiveMemoryWarning() override {}

private:
    void resetFieldsToImageSize();
    void showLockState();
    void giveUpKeyboard();

    struct Private;
    std::unique_ptr<Private> d;
};
