// A program whose window shows no page at first, then one web view with a page of a program
// scheme: web-view-host. Says on standard output, a line each, whether the web engine's
// libraries are in the process once the window has painted ("window: engine mapped|not
// mapped"), again once the web view exists ("web view: ..."), and how the page's load ended
// ("page: <text of the page>" or "failed: <description>"). Run on the offscreen platform.
#include "platform/ui/UrlSchemes.h"
#include "platform/ui/WebView.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

namespace {

const char* engineMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return "unknown";
    return maps.readAll().contains("libQt6WebEngine") ? "engine mapped" : "engine not mapped";
}

void say(const char* what, const QString& value)
{
    std::printf("%s: %s\n", what, qPrintable(value));
    std::fflush(stdout);
}

struct Reporter : ui::WebViewDelegate {
    ui::WebView* web = nullptr;
    void webViewDidFinishLoad(ui::WebView& view) override
    {
        view.evaluateJavaScript(QStringLiteral("document.body.textContent"), [](const QVariant& text) {
            say("page", text.toString());
            QCoreApplication::quit();
        });
    }
    void webViewDidFailLoadWithError(ui::WebView& view, const ui::WebViewError& error) override
    {
        const auto* notice = view.findChild<QLabel*>();
        say("failed", error.localizedDescription);
        say("notice", notice ? notice->text() : QStringLiteral("<none>"));
        QCoreApplication::quit();
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    ui::registerURLScheme("tdhost");
    QApplication app(argc, argv);
    ui::installURLSchemeHandler("tdhost", [](const QUrl&) {
        ui::Reply reply;
        reply.mimeType = "text/html";
        reply.data = "<p>served by the scheme</p>";
        return reply;
    });

    QWidget window;
    window.resize(320, 480);
    window.show();
    Reporter reporter;
    std::unique_ptr<ui::WebView> web;
    // Once the window has had its first turn of painting.
    QTimer::singleShot(0, &app, [&] {
        window.repaint();
        say("window", QString::fromLatin1(engineMapped()));
        web = std::make_unique<ui::WebView>(ui::RectMake(0, 0, 320, 480), &window);
        web->setDelegate(&reporter);
        web->show();
        say("web view", QString::fromLatin1(engineMapped()));
        ui::URLRequest request;
        request.url = QUrl(QStringLiteral("tdhost://doc/page.htm"));
        web->loadRequest(request);
    });
    const int status = app.exec();
    if (web)
        web->setDelegate(nullptr);
    return status;
}
