#pragma once
// The text being read aloud: it scrolls and takes a caret or a selection, but offers no edit
// menu (cut, copy, select all) and takes no typing.
#include "platform/ui/TextView.h"

class MyUITextView : public ui::TextView {
    Q_OBJECT
public:
    explicit MyUITextView(const ui::Rect& frame = ui::Rect(), QWidget* parent = nullptr);

    // No action of the edit menu is ever offered.
    bool canPerformAction(const QString& action) const;
};
