// The image editor's actions as the user starts them, for bench/image_editor_responsiveness.sh:
//   image_editor_bench <picture>
// Opens the editor in a window on <picture> (a library document made from it), then runs each
// action that changes the picture, one after another (the effects, the turns, the adjustment, a
// resize and the straightening of the selection): the busy alert, the worker, the picture
// handed back to the view and drawn. Prints one line an action: its name, the milliseconds from
// the choice to the new picture shown, and the main thread's longest stretch without a turn of
// its event loop meanwhile. The program's home is $TESSADRIVE_HOME.
#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/LibraryNames.h"
#include "core/MyStringsExpPaths.h"
#include "imaging/CropViewController.h"
#include "imaging/MagickWand.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <utility>

using imaging::ImageAction;

int main(int argc, char** argv)
{
    imaging::openImageLibrary();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fputs("usage: image_editor_bench <picture>\n", stderr);
        return 2;
    }
    TessadriveAppDelegate::initialize();
    TessadriveAppDelegate delegate;
    store::ManagedObjectContext* context = delegate.managedObjectContext();
    if (!context)
        return 1;
    auto* document = context->insertNewObject<Attachment>();
    document->setName(QStringLiteral("bench"));
    document->setExt(QStringLiteral("png"));
    document->setCreated(QDateTime::currentDateTimeUtc());
    const QString path = MyStringsExp::getFilePathForAttachment(*document);
    if (!context->save() || !QDir().mkpath(QFileInfo(path).absolutePath()) || !QFile::copy(args[1], path)) {
        std::fputs("cannot make the document\n", stderr);
        return 1;
    }

    ui::Window window(ui::Rect(QPointF(0, 0), ui::Application::sharedApplication().screenSize()));
    auto* nav = new ui::NavigationController(new ui::ViewController);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    auto* editor = new CropViewController;
    editor->setAttachment(document);
    if (const auto loaded = editor->loadImageToImageView(); !loaded) {
        std::fprintf(stderr, "%s\n", qPrintable(loaded.error()));
        return 1;
    }
    nav->pushViewController(editor, false);

    const auto run = [editor](ImageAction code) { return [editor, code] { editor->actionSelected(code, nullptr); }; };
    const std::pair<std::function<void()>, const char*> actions[] = {
        {run(ImageAction::GreyScale), "GreyScale"},
        {run(ImageAction::EnhanceGreyScale), "Enhance(GreyScale)"},
        {run(ImageAction::EnhanceColor), "Enhance(Color)"},
        {run(ImageAction::Normalize), "Normalize"},
        {run(ImageAction::Negate), "Negate"},
        {run(ImageAction::FlipHorizontal), "Flip Horizontal"},
        {run(ImageAction::RotateRight), "Rotate Right"},
        {run(ImageAction::RotateLeft), "Rotate Left"},
        {run(ImageAction::Equalize), "Equalize"},
        {run(ImageAction::AutoLevel), "Auto Level"},
        {[editor] { editor->modulateImage(110, 120, 100, 90, 105); }, "Adjust"},
        {[editor] { editor->resizeImage(QSizeF(3000, 2000)); }, "Resize 3000x2000"},
        {run(ImageAction::Distort), "Distort"},
    };
    std::size_t next = 0;
    bool running = false;
    QElapsedTimer clock;
    clock.start();
    qint64 started = 0;
    qint64 lastTurn = 0;
    qint64 longestStretch = 0;
    qint64 shownKey = editor->image().bitmap().cacheKey();
    int failures = 0;
    // A timer that would tick every few milliseconds: the longest gap between its ticks is the
    // longest the main thread was kept from its events. It starts each action once the one
    // before it has shown its picture.
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (running)
            longestStretch = std::max(longestStretch, now - lastTurn);
        lastTurn = now;
        if (editor->isProcessing())
            return;
        if (running) {
            running = false;
            const qint64 key = editor->image().bitmap().cacheKey();
            if (key == shownKey)
                ++failures;
            shownKey = key;
            std::printf("%s\t%lld\t%lld\n", actions[next].second, qlonglong(now - started), qlonglong(longestStretch));
            std::fflush(stdout);
            ++next;
        }
        if (next == std::size(actions))
            return app.quit();
        running = true;
        longestStretch = 0;
        started = now;
        actions[next].first();
    });
    turns.start(2);
    app.exec();
    return failures == 0 ? 0 : 1;
}
