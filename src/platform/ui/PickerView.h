#pragma once
// Spinning wheels of rows, one wheel per component; the row in the middle band of each wheel is
// its selection. A click on a row turns the wheel to it; the mouse wheel and a drag turn it too.
// From the keyboard, Left and Right pick the wheel that the other keys turn: Up, Down, Page Up,
// Page Down, Home, End, and a letter for the next row whose title begins with it.
#include "platform/ui/View.h"

#include <memory>
#include <optional>

namespace ui {

class PickerView;

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponentsInPickerView(PickerView&) = 0;
    virtual int pickerViewNumberOfRowsInComponent(PickerView&, int component) = 0;
};

class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual QString pickerViewTitleForRow(PickerView&, int /*row*/, int /*component*/) { return QString(); }
    // A view to show in place of the title. The picker owns what it gets; `reusingView` is one
    // it shows no more, which the delegate may return filled anew (else the picker drops it).
    virtual View* pickerViewViewForRow(PickerView&, int /*row*/, int /*component*/, View* /*reusingView*/)
    {
        return nullptr;
    }
    // Told when a person's click, drag or wheel turn settles a wheel on a row.
    virtual void pickerViewDidSelectRow(PickerView&, int /*row*/, int /*component*/) {}
    virtual std::optional<double> pickerViewWidthForComponent(PickerView&, int /*component*/) { return std::nullopt; }
    virtual std::optional<double> pickerViewRowHeightForComponent(PickerView&, int /*component*/)
    {
        return std::nullopt;
    }
};

class PickerView : public View {
    Q_OBJECT
public:
    // 320 by 216 points unless a frame is given.
    explicit PickerView(const Rect& frame = Rect(), QWidget* parent = nullptr);
    ~PickerView() override;

    // Not owned: the owner clears them with setDataSource(nullptr) / setDelegate(nullptr)
    // before it goes.
    PickerViewDataSource* dataSource() const;
    void setDataSource(PickerViewDataSource* dataSource);
    PickerViewDelegate* delegate() const;
    void setDelegate(PickerViewDelegate* delegate);

    bool showsSelectionIndicator() const;
    void setShowsSelectionIndicator(bool shows);

    int numberOfComponents() const;
    int numberOfRowsInComponent(int component) const;
    // Tells the delegate nothing. A row outside the component is ignored.
    void selectRow(int row, int component, bool animated);
    // -1 when the component has no rows.
    int selectedRowInComponent(int component) const;
    // The view the delegate gave for a row on screen, if any.
    View* viewForRow(int row, int component) const;

    void reloadAllComponents();
    void reloadComponent(int component);

protected:
    void layoutSubviews() override;
    void drawRect(QPainter& painter, const Rect& rect) override;
    void touchesBegan(const QList<Touch>& touches) override;
    void touchesMoved(const QList<Touch>& touches) override;
    void touchesEnded(const QList<Touch>& touches) override;
    void touchesCancelled(const QList<Touch>& touches) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ui
