#include "platform/ui/Keyboard.h"

#include <QGuiApplication>
#include <QInputMethod>

namespace ui {

void watchInputMethodKeyboard()
{
    static bool watching = false;
    QInputMethod* input = QGuiApplication::inputMethod();
    if (watching || !input)
        return;
    watching = true;
    // The last frame it was seen at: a hiding keyboard has often given its rectangle up already.
    static Rect shownAt;
    QObject::connect(input, &QInputMethod::visibleChanged, input, [input] {
        KeyboardInfo info;
        if (input->isVisible()) {
            shownAt = Rect(input->keyboardRectangle());
            info.frameBegin = shownAt;
            info.frameEnd = shownAt;
            foundation::NotificationCenter::defaultCenter().post(KeyboardWillShowNotification, info);
        } else {
            info.frameBegin = shownAt;
            info.frameEnd = shownAt;
            foundation::NotificationCenter::defaultCenter().post(KeyboardWillHideNotification, info);
        }
    });
}

} // namespace ui
