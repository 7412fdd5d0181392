#pragma once
// The on-screen keyboard's coming and going, for the screens that give way to it: told on the
// default notification centre before the keyboard shows and before it hides, with its frames
// and how long it takes to move. The desktop's own keyboard takes no room and posts nothing;
// a virtual keyboard of the input method does (watchInputMethodKeyboard).
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Geometry.h"

#include <QMetaType>

namespace ui {

struct KeyboardInfo {
    // In the coordinates of the portrait screen, whatever the orientation: in landscape the
    // keyboard's height is a frame's width.
    Rect frameBegin;
    Rect frameEnd;
    double animationDuration = 0.25;
};

inline const foundation::NotificationName<KeyboardInfo> KeyboardWillShowNotification{
    QStringLiteral("UIKeyboardWillShowNotification")};
inline const foundation::NotificationName<KeyboardInfo> KeyboardWillHideNotification{
    QStringLiteral("UIKeyboardWillHideNotification")};

// From now on, the input method's virtual keyboard (where the system has one) posts the two
// notifications as it shows and hides. Call once the application object exists; again does
// nothing.
void watchInputMethodKeyboard();

} // namespace ui

Q_DECLARE_METATYPE(ui::KeyboardInfo)
