#include "preview/EditorFontSize.h"

#include "core/SettingsKeysPreview.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/TextView.h"
#include "preview/SelectFontViewController.h"

#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace preview {

namespace {

// A notch of an ordinary mouse wheel, in eighths of a degree.
constexpr int kWheelNotch = 120;

// +1, -1, or 0 when the key is no size step. Shift is left out: "+" needs it on many layouts.
int keyStep(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (modifiers != Qt::ControlModifier)
        return 0;
    switch (key.key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal: return 1;
    case Qt::Key_Minus: return -1;
    default: return 0;
    }
}

} // namespace

QFont editorFontFromSettings()
{
    const foundation::UserDefaults& defaults = foundation::UserDefaults::standardUserDefaults();
    QFont font(defaults.stringForKey(SettingsKeys::kFontNameKey));
    font.setPointSize(std::max(1, int(defaults.integerForKey(SettingsKeys::kFontSizeKey))));
    return font;
}

int pixelsOfPoints(int points) { return std::max(1, int(std::lround(points * 96.0 / 72.0))); }

EditorFontSizeSteps::EditorFontSizeSteps(ui::TextView* view)
    : QObject(view), m_view(view)
{
    watch(view);
}

// The view's editing widget and its viewport, not the view, take the events under the pointer
// and with the focus.
void EditorFontSizeSteps::watch(QObject* object)
{
    object->installEventFilter(this);
    for (QObject* child : object->children())
        if (child->isWidgetType())
            watch(child);
}

void EditorFontSizeSteps::step(int direction)
{
    if (!m_view || direction == 0)
        return;
    foundation::UserDefaults& defaults = foundation::UserDefaults::standardUserDefaults();
    const int size = int(defaults.integerForKey(SettingsKeys::kFontSizeKey));
    const int next = size + (direction > 0 ? 1 : -1);
    if (next < SelectFontViewController::kMinFontSize || next > SelectFontViewController::kMaxFontSize)
        return;
    defaults.setInteger(next, SettingsKeys::kFontSizeKey);
    m_view->setFont(editorFontFromSettings());
}

bool EditorFontSizeSteps::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::NativeGesture: {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() != Qt::ZoomNativeGesture)
            return false;
        // Each report of the pinch is a change of its scale by `value`: spreading grows the
        // text by one point, closing shrinks it.
        step(gesture->value() > 0 ? 1 : gesture->value() < 0 ? -1 : 0);
        event->accept();
        return true;
    }
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if ((wheel->modifiers() & ~Qt::ShiftModifier) != Qt::ControlModifier)
            return false;
        // The editing widget's own zoom would change the size without the setting.
        m_pendingWheelAngle += wheel->angleDelta().y();
        while (std::abs(m_pendingWheelAngle) >= kWheelNotch) {
            const int direction = m_pendingWheelAngle > 0 ? 1 : -1;
            m_pendingWheelAngle -= direction * kWheelNotch;
            step(direction);
        }
        wheel->accept();
        return true;
    }
    case QEvent::ShortcutOverride:
        // Taken before any shortcut of the window's, so the keys reach the press below.
        if (keyStep(*static_cast<QKeyEvent*>(event)) != 0) {
            event->accept();
            return true;
        }
        return false;
    case QEvent::KeyPress:
        if (const int direction = keyStep(*static_cast<QKeyEvent*>(event))) {
            step(direction);
            return true;
        }
        return false;
    default: return QObject::eventFilter(watched, event);
    }
}

} // namespace preview
