#pragma once
// A scrolling, several-line text: documents opened for editing, the text being read aloud.
// The editing is a QTextEdit inside the view (plain text only); the view adds the delegate
// that may refuse an edit and ranges in UTF-16 units.
#include "platform/ui/TextField.h"

#include <memory>

namespace ui {

class TextView;

// Not owned: whoever sets it clears it with setDelegate(nullptr) before the delegate goes.
class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual void textViewDidEndEditing(TextView&) {}
    // Asked before an edit of the user's is kept: `range` of the present text becomes `text`.
    // While it is asked, text() is still the text before the edit.
    virtual bool textViewShouldChangeTextInRange(TextView&, TextRange /*range*/, const QString& /*text*/)
    {
        return true;
    }
    // After each kept edit of the user's; not after setText.
    virtual void textViewDidChange(TextView&) {}
    // After the user moved the caret or the selection, or an edit moved it.
    virtual void textViewDidChangeSelection(TextView&) {}
};

class TextView : public View {
    Q_OBJECT
public:
    explicit TextView(const Rect& frame = Rect(), QWidget* parent = nullptr);
    ~TextView() override;

    TextViewDelegate* delegate() const;
    void setDelegate(TextViewDelegate* delegate);

    QString text() const;
    // Tells nobody; the caret goes to the end.
    void setText(const QString& text);

    // The editing history: typing, cutting and pasting are steps; the screens' Undo and Redo
    // buttons walk it. Clearing it makes the present text the first state.
    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    void clearUndoHistory();
    // The font is QWidget's own (font, setFont); the editor draws in it.
    QColor textColor() const;
    void setTextColor(const QColor& colour);
    TextAlignment textAlignment() const;
    void setTextAlignment(TextAlignment alignment);
    // A view that is not editable still scrolls and selects.
    bool isEditable() const;
    void setEditable(bool editable);

    // The selection, or the caret as a range of length 0. Setting it tells nobody.
    TextRange selectedRange() const;
    void setSelectedRange(TextRange range);
    void scrollRangeToVisible(TextRange range);
    // How far the text is scrolled, in points.
    Point contentOffset() const;
    void setContentOffset(const Point& offset);

    bool isEditing() const;
    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

protected:
    void layoutSubviews() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ui
