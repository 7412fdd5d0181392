/*
 * Supplies the images that screens draw behind and on their controls, and takes a picture of the
 * screen. The current theme goes from the user defaults to an index, and from there either to a
 * plain colour or to a named picture, which is kept in a cache shared between callers. The screen
 * picture is painted afresh on each call, window by window from back to front.
 */
#include "app/UIImageOperations.h"

#include "core/CDeviceSupport.h"
#include "core/MyStringsExpThemes.h"
#include "core/SettingsKeysThemes.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Legibility.h"

#include <QApplication>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace Operations {
namespace {

// Both public getters come through here with their own pair of keys. The defaults are read on each
// call, so a changed setting takes effect at the next one.
graphics::Image currentTheme(const QString& themeKey, const QString& backgroundKey)
{
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    const int theme = defaults.integerForKey(themeKey);
    // Index 5 is the custom theme here, so getThemeForIndex is never asked for 5 by this path.
    if (theme == 5) {
        using namespace UIColor_HSVAdditions;
        return ui::asTextBackdrop(imageWithColor(fromArray(defaults.objectForKey(backgroundKey))));
    }
    return getThemeForIndex(theme);
}

// Higher window levels are drawn later, over the others.
int windowLevel(const QWidget* w)
{
    // The first match wins: a popup that also carries the stay-on-top hint is level 2, not 1.
    const Qt::WindowType type = w->windowType();
    if (type == Qt::ToolTip)
        return 3;
    if (type == Qt::Popup)
        return 2;
    return w->windowFlags().testFlag(Qt::WindowStaysOnTopHint) ? 1 : 0;
}

} // namespace

graphics::Image barImageNamed(const QString& name)
{
    return ui::barItemImage(iphoneIpadImageNamed(name).uprightBitmap());
}

graphics::Image getThemeForIndex(int index)
{
    // Marked once per picture, so that every screen shows the same image, measured once.
    static QMutex mutex;
    static QHash<QString, graphics::Image> marked;
    const QString name = MyStringsExp::getThemeForIndex(index);
    // The pad's entry has its own key, the name with ".png" added.
    const QString key = DeviceIsPad() ? name + QStringLiteral(".png") : name;
    // Held from the lookup through the loading, so two threads asking for the same new picture
    // can't both make it. The returned copy is made before the lock is released.
    QMutexLocker lock(&mutex);
    auto it = marked.constFind(key);
    if (it == marked.cend())
        it = marked.insert(key, ui::asTextBackdrop(iphoneIpadImageNamed(name)));
    return *it;
}

graphics::Image getCurrentTheme()
{
    return currentTheme(SettingsKeys::CurrentThemeKey, SettingsKeys::CustomBackgroundColor);
}

graphics::Image getCurrentGoogleTheme()
{
    return currentTheme(SettingsKeys::CurrentGoogleThemeKey, SettingsKeys::CustomGoogleBackgroundColor);
}

graphics::Image imageWithScreenContents()
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return graphics::Image();
    const QRect bounds = screen->geometry();
    const qreal ratio = screen->devicePixelRatio();
    // Sized in device pixels: a screen of 1280 x 800 points at ratio 1.5 gives 1920 x 1200. With
    // the ratio set on the picture, the painter below still works in points.
    QImage picture((QSizeF(bounds.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);

    // Back to front: the order in which the windows were made, within each window level.
    const QList<QWindow*> made = QGuiApplication::topLevelWindows();
    const auto madeIndex = [&made](const QWidget* w) { return made.indexOf(w->windowHandle()); };
    QList<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->screen() == screen)
            windows.append(w);
    // A window without a handle gets index -1 and so comes first in its level; equal ones keep the
    // order of the list.
    std::stable_sort(windows.begin(), windows.end(), [&](const QWidget* a, const QWidget* b) {
        const int la = windowLevel(a), lb = windowLevel(b);
        return la != lb ? la < lb : madeIndex(a) < madeIndex(b);
    });

    QPainter painter(&picture);
    for (QWidget* w : windows)
        w->render(&painter, w->geometry().topLeft() - bounds.topLeft(), QRegion(),
                  QWidget::DrawWindowBackground | QWidget::DrawChildren);
    // The painter must let go of the picture before it is moved into the result.
    painter.end();
    return graphics::Image(std::move(picture), graphics::ImageOrientation::Up, ratio);
}

float getRatioForImageSize(const graphics::Image& image, QSizeF area)
{
    const QSizeF size = image.size();
    const float w = float(size.width());
    const float h = float(size.height());
    // A zero side gives 0 here instead of a division by zero. An image of 200 x 100 in an area of
    // 110 x 110 gives 0.5 and 1, and the smaller, 0.5, fits both ways; one of 50 x 50 gives 2, cut
    // to 1.
    const float rw = w > 0 ? (float(area.width()) - 10) / w : 0;
    const float rh = h > 0 ? (float(area.height()) - 10) / h : 0;
    float r = rw < rh ? rw : rh;
    if (r > 1)
        r = 1;
    return r;
}

} // namespace Operations
