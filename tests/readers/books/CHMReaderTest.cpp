// The CHM reader pushed on a real navigation stack over the application's store, reading help
// files compiled by chmcmd through the itss scheme in the web engine.
#include "readers/books/CHMBrowserController.h"

#include "app/Entities.h"
#include "app/MyStringsExpPaths.h"
#include "app/SettingsKeys.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Toolbar.h"
#include "preview/NSStringEncoding.h"
#include "preview/PreviewScreenFixture.h"
#include "preview/TextEncodingViewControllers.h"
#include "readers/books/IndexController.h"
#include "readers/books/TableOfContentController.h"
#include "readers/chm/CHMDocument.h"
#include "readers/chm/LinkItem.h"
#include "support/EventLoop.h"

#include <QFile>
#include <QPointer>
#include <gtest/gtest.h>
#include <optional>

namespace {

using namespace std::chrono_literals;

constexpr quint32 kWindowsCyrillic = 11;
const QString kRussian = QStringLiteral("Привет, мир");

// Fixture around one reader at a time. document() stores a help file, open() pushes the reader on
// it and waits until it can be used, and the remaining helpers act on the reader opened last. Page
// loads are counted by a signal, so a test can wait for the load that its own step caused.
class CHMReaderTest : public previewtest::StackOverStoreTest {
protected:
    // A saved document of the library whose file is the help file at `chm`.
    Attachment* document(const QString& chm, std::optional<qint64> encoding = std::nullopt)
    {
        auto* made = context->insertNewObject<Attachment>();
        // The counter gives each document of a test its own name, and below a creation time one
        // second after the last, so their order is fixed.
        made->setName(QStringLiteral("Help %1").arg(++made_));
        made->setExt(QStringLiteral("chm"));
        made->setCreated(QDateTime::fromSecsSinceEpoch(1'700'000'000 + made_, Qt::UTC));
        made->setEncoding(encoding);
        EXPECT_TRUE(context->save());
        // The file goes to the path the library derives from the saved document. QFile::copy does
        // not overwrite, so a file already at that path makes this fail.
        EXPECT_TRUE(QFile::copy(chm, MyStringsExp::getFilePathForAttachment(*made)));
        return made;
    }

    // Pushes the reader and waits until its first page ended and its lists are there.
    CHMBrowserController& open(Attachment* shown)
    {
        // The reader runs on the fixture's manual clock, so its timed behaviour does not depend on
        // how long a test takes.
        auto* screen = new CHMBrowserController(&clock);
        screen->setAttachment(shown);
        // The count is reset and the signal connected before the push; a first page that ended
        // quickly would otherwise be missed and the wait below would run out.
        loads = 0;
        QObject::connect(screen, &CHMBrowserController::pageLoadEnded, [this] { ++loads; });
        nav->pushViewController(screen, true);
        reader = screen;
        // The page and the table of contents are ready independently of each other, so both are
        // waited for.
        EXPECT_TRUE(testsupport::waitUntil([&] { return loads > 0 && screen->document()->tocIsReady(); }));
        testsupport::processEvents();
        return *screen;
    }
    // Runs `step` and waits for the page load it starts to end.
    void andWait(const std::function<void()>& step)
    {
        // Noted before the step runs, so a load that ends during the step still counts.
        const int before = loads;
        step();
        ASSERT_TRUE(testsupport::waitUntil([&] { return loads > before; }));
    }

    QVariant evaluate(const QString& script)
    {
        // The engine answers through a callback, later than the call. The optional tells "no
        // answer yet" from an answer that is itself null or undefined.
        std::optional<QVariant> answer;
        reader->webView()->evaluateJavaScript(script, [&](const QVariant& value) { answer = value; });
        EXPECT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }));
        return answer.value_or(QVariant());
    }
    // A page without a body gives an empty text instead of a script error.
    QString pageText() { return evaluate(QStringLiteral("document.body ? document.body.innerText : ''")).toString(); }
    QString currentName() { return reader->currentItem() ? reader->currentItem()->name() : QStringLiteral("(none)"); }

    template <typename Screen>
    Screen* top()
    {
        // Null when the screen on top is of another type.
        return qobject_cast<Screen*>(nav->topViewController());
    }

    // Becomes null by itself when the screen is deleted, for example after it was popped.
    QPointer<CHMBrowserController> reader;
    foundation::ManualClock clock;
    int loads = 0;
    int made_ = 0;
};

// Each path is checked both ways: the address the engine sees, and the path recovered from it.
TEST(CHMReaderAddresses, PathsBecomeItssAddressesAndComeBack)
{
    struct Case {
        QString path;
        QString url;
    };
    const Case cases[] = {
        {QStringLiteral("intro.htm"), QStringLiteral("itss://chm/intro.htm")},
        {QStringLiteral("/sub/ch1.htm#s1"), QStringLiteral("itss://chm//sub/ch1.htm#s1")},
        {QStringLiteral("my page.htm"), QStringLiteral("itss://chm/my%20page.htm")},
        {QStringLiteral("стр.htm"), QStringLiteral("itss://chm/%D1%81%D1%82%D1%80.htm")},
    };
    for (const Case& c : cases) {
        const QUrl url = CHMBrowserController::composeURL(c.path);
        EXPECT_TRUE(url.isValid()) << c.path.toStdString();
        // Compared fully encoded, because the default text form of a QUrl may show some characters
        // decoded.
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), c.url);
        EXPECT_EQ(CHMBrowserController::extractPathFromURL(url), c.path);
    }
}

} // namespace
