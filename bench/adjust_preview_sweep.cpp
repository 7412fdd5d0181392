// The Adjust dialog's live preview while a slider is dragged, for bench/adjust_preview_sweep.sh:
//   adjust_preview_sweep <picture> [steps] [ms-between-steps]
// Opens the dialog on <picture> (the screen-sized copy the editor hands over) and moves the
// brightness slider from 100 to 200 in <steps> value changes (default 100), one every
// <ms-between-steps> (default 16, a drag's pace). Prints, tab-separated: the value changes, the
// previews started, the most on workers at once, the milliseconds from the last change to its
// preview shown, and whether the preview shown at the end is that of the last values.
#include "app/TessadriveAppDelegate.h"
#include "imaging/AdjustImageViewController.h"
#include "imaging/MagickWand.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>

int main(int argc, char** argv)
{
    imaging::openImageLibrary();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 4) {
        std::fputs("usage: adjust_preview_sweep <picture> [steps] [ms-between-steps]\n", stderr);
        return 2;
    }
    const QImage picture = QImage(args[1]).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    const int steps = args.size() > 2 ? std::max(1, args[2].toInt()) : 100;
    const int interval = args.size() > 3 ? std::max(0, args[3].toInt()) : 16;

    TessadriveAppDelegate::initialize();
    TessadriveAppDelegate delegate;
    ui::Window window(ui::Rect(QPointF(0, 0), ui::Application::sharedApplication().screenSize()));
    auto* nav = new ui::NavigationController(new ui::ViewController);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();

    auto* dialog = new AdjustImageViewController;
    dialog->setM_image(picture);
    std::atomic<int> started = 0, working = 0, mostAtOnce = 0;
    dialog->setPreviewFunction([&](const QImage& image, const imaging::Adjustment& values) {
        ++started;
        const int now = ++working;
        int most = mostAtOnce;
        while (now > most && !mostAtOnce.compare_exchange_weak(most, now)) {
        }
        auto result = imaging::adjust(image, values);
        --working;
        return result;
    });
    nav->pushViewController(dialog, false);

    int step = 0;
    QElapsedTimer sinceLast;
    QTimer drag;
    drag.setInterval(interval);
    QObject::connect(&drag, &QTimer::timeout, [&] {
        ++step;
        dialog->britnessSlider()->setValue(100.0f + 100.0f * float(step) / float(steps));
        dialog->britnessSlider()->sendActionsForControlEvents(ui::ControlEventValueChanged);
        if (step == steps) {
            drag.stop();
            sinceLast.start();
        }
    });
    QTimer settled;
    settled.setInterval(1);
    QObject::connect(&settled, &QTimer::timeout, [&] {
        if (step < steps || dialog->runsInFlight() > 0)
            return;
        settled.stop();
        const qint64 lastPreviewMs = sinceLast.elapsed();
        const auto expected = imaging::adjust(picture, dialog->values());
        const bool latest = expected && dialog->m_imageView()->image().bitmap() == *expected;
        std::printf("%d\t%d\t%d\t%lld\t%s\n", steps, int(started), int(mostAtOnce), qlonglong(lastPreviewMs),
                    latest ? "latest" : "STALE");
        app.exit(latest ? 0 : 1);
    });
    drag.start();
    settled.start();
    return app.exec();
}
