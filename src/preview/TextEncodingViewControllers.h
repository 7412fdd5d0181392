#pragma once
// The three encoding pickers and the interfaces through which they report. Each is made, given
// its delegate and nsStringEncoding (and isSelFont for the previewer's), and pushed. None owns
// its delegate: the opener lies below it on the stack and outlives it, and clears the
// delegate with setDelegate(nullptr) should it go first. Without a delegate a choice only
// closes the picker.
#include "preview/TextEncodingPicker.h"

class PreviewTextEncodingDelegate {
public:
    virtual ~PreviewTextEncodingDelegate() = default;
    virtual void editDocument() {}
    virtual void selectFont() {}
    virtual void changeEncoding(quint32 /*encoding*/) {}
};

class EditTextEncodingDelegate {
public:
    virtual ~EditTextEncodingDelegate() = default;
    virtual void changeEncoding(quint32 /*encoding*/) {}
};

class SaveAsTextEncodingDelegate {
public:
    virtual ~SaveAsTextEncodingDelegate() = default;
    virtual void saveWithEncoding(quint32 /*encoding*/) {}
};

// The previewer's picker: above the recent rows an "Edit" section with the Edit row and, for
// documents whose font the previewer sets, the Font row. Those two rows leave the picker open.
class PreviewTextEncodingViewController : public TextEncodingPicker {
    Q_OBJECT
public:
    PreviewTextEncodingViewController();

    PreviewTextEncodingDelegate* delegate() const { return m_delegate; }
    void setDelegate(PreviewTextEncodingDelegate* delegate) { m_delegate = delegate; }
    bool isSelFont() const { return m_isSelFont; }
    void setIsSelFont(bool isSelFont);

protected:
    QList<ActionRow> actionRows() const override;
    void actionRowChosen(int row) override;
    void sendEncoding(quint32 encoding) override;

private:
    PreviewTextEncodingDelegate* m_delegate = nullptr;
    bool m_isSelFont = false;
};

class EditTextEncodingViewController : public TextEncodingPicker {
    Q_OBJECT
public:
    EditTextEncodingViewController();

    EditTextEncodingDelegate* delegate() const { return m_delegate; }
    void setDelegate(EditTextEncodingDelegate* delegate) { m_delegate = delegate; }

protected:
    void sendEncoding(quint32 encoding) override;

private:
    EditTextEncodingDelegate* m_delegate = nullptr;
};

// Saving closes the editor too: after a choice the stack returns to its root.
class SaveAsTextEncodingViewController : public TextEncodingPicker {
    Q_OBJECT
public:
    SaveAsTextEncodingViewController();

    SaveAsTextEncodingDelegate* delegate() const { return m_delegate; }
    void setDelegate(SaveAsTextEncodingDelegate* delegate) { m_delegate = delegate; }

protected:
    void sendEncoding(quint32 encoding) override;
    void closeAfterChoice() override;

private:
    SaveAsTextEncodingDelegate* m_delegate = nullptr;
};
