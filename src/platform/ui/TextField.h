#pragma once
// A one-line editable text: names, passwords, search phrases. The editing itself is a
// QLineEdit inside the field; the field adds the delegate that may refuse an edit, the
// border styles and the keyboard settings that screens set.
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"

#include <QFont>
#include <memory>

namespace ui {

class TextField;

// A stretch of text in UTF-16 units, as QString counts them.
struct TextRange {
    int location = 0;
    int length = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// The single edit that turned `before` into `after`. Where the texts alone leave its place
// open (a letter typed next to the same letter), it is placed at `selection`, the selection
// the edit started from.
struct TextEdit {
    TextRange range;
    QString replacement;
};
TextEdit editBetween(const QString& before, const QString& after, TextRange selection);

enum class TextBorderStyle { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };

// Keyboard settings. There is no on-screen keyboard here: the type becomes a hint to the input
// method, the rest is kept for the screens that read it back.
enum class KeyboardType {
    Default = 0,
    ASCIICapable = 1,
    NumbersAndPunctuation = 2,
    URL = 3,
    NumberPad = 4,
    PhonePad = 5,
    NamePhonePad = 6,
    EmailAddress = 7,
    DecimalPad = 8,
};
enum class KeyboardAppearance { Default = 0, Alert = 1 };
enum class ReturnKeyType {
    Default = 0, Go = 1, Google = 2, Join = 3, Next = 4, Route = 5, Search = 6, Send = 7, Yahoo = 8, Done = 9,
    EmergencyCall = 10,
};
enum class TextAutocapitalizationType { None = 0, Words = 1, Sentences = 2, AllCharacters = 3 };
enum class TextAutocorrectionType { Default = 0, No = 1, Yes = 2 };
enum class TextFieldViewMode { Never = 0, WhileEditing = 1, UnlessEditing = 2, Always = 3 };

// Posted after every edit the user makes in a field (not after setText), with the field as
// the object.
inline const QString TextFieldTextDidChangeNotification = QStringLiteral("UITextFieldTextDidChangeNotification");

// The field's delegate. It is not owned: whoever sets it clears it with setDelegate(nullptr)
// before the delegate goes (screens do that in their destructor).
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    // Asked before an edit of the user's is kept: `range` of the present text (UTF-16 units)
    // becomes `replacement`. While it is asked, text() is still the text before the edit.
    virtual bool textFieldShouldChangeCharactersInRange(TextField&, TextRange /*range*/, const QString& /*replacement*/)
    {
        return true;
    }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

// Sends ControlEventEditingDidBegin, ControlEventEditingChanged (each kept edit of the
// user's), ControlEventEditingDidEnd, and ControlEventEditingDidEndOnExit when the Return key
// is pressed and the delegate agrees.
class TextField : public Control {
    Q_OBJECT
public:
    explicit TextField(const Rect& frame = Rect(), QWidget* parent = nullptr);
    ~TextField() override;

    TextFieldDelegate* delegate() const;
    void setDelegate(TextFieldDelegate* delegate);

    QString text() const;
    // Tells nobody: neither the delegate nor the targets hear of it.
    void setText(const QString& text);
    // Shown while the field is empty: whole, drawn smaller or on two lines where it is too long
    // for the field, and cut only where that does not suffice.
    QString placeholder() const;
    void setPlaceholder(const QString& placeholder);
    // The font is QWidget's own (font, setFont); the editor draws in it.
    QColor textColor() const;
    void setTextColor(const QColor& colour);
    TextAlignment textAlignment() const;
    void setTextAlignment(TextAlignment alignment);
    TextBorderStyle borderStyle() const;
    void setBorderStyle(TextBorderStyle style);

    bool isSecureTextEntry() const;
    void setSecureTextEntry(bool secure);
    KeyboardType keyboardType() const;
    void setKeyboardType(KeyboardType type);
    KeyboardAppearance keyboardAppearance() const;
    void setKeyboardAppearance(KeyboardAppearance appearance);
    ReturnKeyType returnKeyType() const;
    void setReturnKeyType(ReturnKeyType type);
    TextAutocapitalizationType autocapitalizationType() const;
    void setAutocapitalizationType(TextAutocapitalizationType type);
    TextAutocorrectionType autocorrectionType() const;
    void setAutocorrectionType(TextAutocorrectionType type);

    TextFieldViewMode clearButtonMode() const;
    void setClearButtonMode(TextFieldViewMode mode);
    bool clearsOnBeginEditing() const;
    void setClearsOnBeginEditing(bool clears);

    // Disabled while editing, by whatever pointer, the field ends its editing.
    bool isEditing() const;

    // Focus: editing begins once the delegate agrees; it ends once the delegate agrees.
    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

protected:
    void drawRect(QPainter& painter, const Rect& rect) override;
    void layoutSubviews() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void drawPlaceholder(QPainter& painter);
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ui
