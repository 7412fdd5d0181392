// The ePub reader pushed on a real navigation stack over the application's store, opened the
// way the library opens it, showing the chapters in the web engine.
#include "books/EpubReaderViewController.h"

#include "app/ScreenRequest.h"
#include "books/ReaderChrome.h"
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "formats/EpubFixtures.h"
#include "platform/foundation/Paths.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "preview/PreviewScreenFixture.h"
#include "support/EventLoop.h"

#include <QPointer>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

using namespace epubtest;
using previewtest::alertsOnScreen;
using testsupport::waitUntil;

// open() must run before the other helpers: it sets `reader`, the screen that toolbarItem(),
// evaluate() and pageText() act on, and restarts `ended`, the count that step() and
// waitForChapterAfter() compare against.
class EpubReaderScreenTest : public previewtest::StackOverStoreTest {
protected:
    void SetUp() override
    {
        StackOverStoreTest::SetUp();
        // The observer captures this fixture, so it has to be taken away again before the fixture
        // goes.
        setScreenRequestObserverForTesting([this](const ScreenRequest& request) { requests.push_back(request); });
    }
    void TearDown() override
    {
        // An empty observer replaces the one holding `this`, so no request made during or after
        // the base teardown reaches a destroyed fixture.
        setScreenRequestObserverForTesting({});
        StackOverStoreTest::TearDown();
    }

    // A saved document of the library whose file is the book made at `made`.
    Attachment* document(const QString& made, double y)
    {
        auto* book = context->insertNewObject<Attachment>();
        book->setName(QStringLiteral("Book"));
        book->setExt(QStringLiteral("epub"));
        book->setCreated(QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));
        // The place in the book is kept as a double whose whole part is the chapter index counted
        // from 0: 2.7 opens index 2.
        book->setY(y);
        EXPECT_TRUE(context->save());
        // QFile::copy does not overwrite, so this fails if the attachment's path already holds a
        // file.
        EXPECT_TRUE(QFile::copy(made, MyStringsExp::getFilePathForAttachment(*book)));
        return book;
    }
    QString bookFile(const QString& name) const { return QDir(foundation::temporaryDirectory()).filePath(name); }

    // Opens the reader as the library's opener does and waits for its first chapter, if any.
    EpubReaderViewController& open(Attachment* book, bool waitForChapter = true)
    {
        // The count starts again for each reader, so chapters that ended in an earlier one cannot
        // satisfy the wait for this one.
        ended = 0;
        auto* shown = new EpubReaderViewController;
        shown->setAttachment(book);
        nav->pushViewController(shown, false);
        reader = shown;
        // The connection is made after the push, so the wait below relies on the first chapter
        // ending later, from the event loop, and not inside pushViewController().
        QObject::connect(shown, &EpubReaderViewController::chapterLoadEnded, [this] { ++ended; });
        if (waitForChapter)
            waitForChapterAfter(0);
        return *shown;
    }
    // ASSERT_TRUE returns from this helper alone. After a timeout the test is marked failed, but
    // the caller still goes on to its next line.
    void waitForChapterAfter(int before) { ASSERT_TRUE(waitUntil([&] { return ended > before; })); }
    void step(const ui::BarButtonItemRef& item)
    {
        // The count is read before the trigger, so a chapter that ends while the item's action is
        // still running is counted too.
        const int before = ended;
        item->trigger();
        waitForChapterAfter(before);
    }
    ui::BarButtonItemRef toolbarItem(int index) const { return reader->toolBar()->items().at(index); }

    QVariant evaluate(const QString& script)
    {
        // The script's result comes through a callback. The optional tells "no answer yet" from an
        // answer that is itself an invalid QVariant; a timeout fails the expectation and gives an
        // invalid QVariant back.
        std::optional<QVariant> answer;
        reader->webView()->evaluateJavaScript(script, [&](const QVariant& value) { answer = value; });
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
        return answer.value_or(QVariant());
    }
    QString pageText() { return evaluate(QStringLiteral("document.body.innerText")).toString(); }

    // A QPointer turns null once the reader is destroyed, as can happen after Back pops it. The
    // helpers dereference it unchecked, so call them only while a reader is open.
    QPointer<EpubReaderViewController> reader;
    // Chapter loads ended in the reader opened last, counted from its chapterLoadEnded signal.
    int ended = 0;
    std::vector<ScreenRequest> requests;
};

// The toolbar: Back, space, previous, the chapter number, next, home, space, search, lock.
constexpr int kPrevious = 2;
// These are positions in the toolbar's item list with the spaces counted, so an item inserted
// earlier shifts them. Index 3, between previous and next, is the chapter number.
constexpr int kNext = 4;
constexpr int kHome = 5;

// The chapter index counts from 0 and the label from 1. The run goes from index 2 (label 3) by two
// steps to 4 (label 5), back one to 3, out and in again at 3, then home to label 1.
TEST_F(EpubReaderScreenTest, APandocBookOpensAtTheStoredChapterStepsAndReopensWhereItWasLeft)
{
    const ToolRun made = pandocBook(bookFile(QStringLiteral("pandoc.epub")), 4);
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    // The fraction shows that the stored value is cut and not rounded: rounding 2.7 would open
    // index 3.
    Attachment* book = document(bookFile(QStringLiteral("pandoc.epub")), 2.7);

    EpubReaderViewController& screen = open(book);
    EXPECT_EQ(screen._pageNumber(), 2);
    EXPECT_EQ(screen._pageNumberLbl()->text(), QStringLiteral("3"));
    EXPECT_TRUE(pageText().contains(QStringLiteral("The text of chapter 2."))) << pageText().toStdString();
    EXPECT_TRUE(alertsOnScreen().isEmpty());

    step(toolbarItem(kNext));
    step(toolbarItem(kNext));
    EXPECT_EQ(screen._pageNumberLbl()->text(), QStringLiteral("5"));
    EXPECT_TRUE(pageText().contains(QStringLiteral("The text of chapter 4.")));
    step(toolbarItem(kPrevious));
    EXPECT_EQ(screen._pageNumber(), 3);

    screen.mBarButtonBack()->trigger();
    // Events are processed before the stack is looked at. From here on `screen` may refer to a
    // destroyed reader, so the checks use the navigation stack and the attachment.
    testsupport::processEvents();
    EXPECT_EQ(nav->topViewController(), root);
    // Leaving writes the chapter index back as a whole number, so the 2.7 stored at first has
    // become 3.0.
    EXPECT_EQ(book->y(), 3.0);

    EpubReaderViewController& again = open(book);
    EXPECT_EQ(again._pageNumber(), 3);
    EXPECT_TRUE(pageText().contains(QStringLiteral("The text of chapter 3.")));
    step(toolbarItem(kHome));
    EXPECT_EQ(again._pageNumberLbl()->text(), QStringLiteral("1"));
}

// Most of this test asks the reader's load decision directly, with made-up requests, so nothing
// has to be loaded or clicked to learn the answer for each navigation type.
TEST_F(EpubReaderScreenTest, ATappedLinkStaysAndNoPageOutsideTheBookLoads)
{
    const QString made = bookFile(QStringLiteral("linked.epub"));
    // Names and contents pair up by position. b.xhtml is a real file of the archive, but the
    // package names its second chapter by a path that climbs two folders up.
    ASSERT_EQ(craftedBook(made, {QStringLiteral("META-INF/container.xml"), QStringLiteral("p.opf"), QStringLiteral("a.xhtml"),
                                 QStringLiteral("b.xhtml")},
                          {container(QStringLiteral("p.opf")), package({QStringLiteral("a.xhtml"), QStringLiteral("../../b.xhtml")}),
                           chapter(QStringLiteral("<a href='b.xhtml'>on</a>")), chapter(QStringLiteral("b"))})
                  .exitCode,
              0);
    EpubReaderViewController& screen = open(document(made, 0));
    const QString shown = screen._pagesPath();
    ASSERT_TRUE(shown.endsWith(QStringLiteral("/UnzippedEpub/a.xhtml"))) << shown.toStdString();

    // The same address is refused as a clicked link and allowed as a reload, so for a file inside
    // the book the navigation type decides.
    ui::URLRequest inside;
    inside.url = QUrl::fromLocalFile(QFileInfo(shown).absolutePath() + QStringLiteral("/b.xhtml"));
    ui::URLRequest outside;
    // The stored ePub itself is the outside target: a local file that exists, yet lies outside the
    // folder the chapters were unpacked to.
    outside.url = QUrl::fromLocalFile(MyStringsExp::getFilePathForAttachment(*screen.attachment()));
    ui::URLRequest remote;
    remote.url = QUrl(QStringLiteral("http://127.0.0.1/"));
    ui::WebView& web = *screen.webView();
    EXPECT_FALSE(screen.webViewShouldStartLoadWithRequest(web, inside, ui::WebViewNavigationType::LinkClicked));
    EXPECT_TRUE(screen.webViewShouldStartLoadWithRequest(web, inside, ui::WebViewNavigationType::Reload));
    for (const auto type : {ui::WebViewNavigationType::Other, ui::WebViewNavigationType::FormSubmitted,
                            ui::WebViewNavigationType::BackForward}) {
        EXPECT_FALSE(screen.webViewShouldStartLoadWithRequest(web, outside, type));
        EXPECT_FALSE(screen.webViewShouldStartLoadWithRequest(web, remote, type));
    }

    // The second chapter's href leaves the book: the page stays as it was.
    step(toolbarItem(kNext));
    // The number moves on to 2 although path and text stay those of the first chapter. step() came
    // back, so chapterLoadEnded is sent for a refused chapter as well.
    EXPECT_EQ(screen._pageNumberLbl()->text(), QStringLiteral("2"));
    EXPECT_EQ(screen._pagesPath(), shown);
    EXPECT_EQ(pageText().trimmed(), QStringLiteral("on"));
}

// The archive holds a package at its top but no META-INF/container.xml pointing to it, and the
// reader does not go looking for the package by itself.
TEST_F(EpubReaderScreenTest, ABookWithoutAContainerSaysTheRootFileIsNotValid)
{
    const QString made = bookFile(QStringLiteral("bare.epub"));
    ASSERT_EQ(craftedBook(made, {QStringLiteral("content.opf")}, {package({QStringLiteral("a.xhtml")})}).exitCode, 0);
    // No chapter will load, so waiting for one would run into the timeout. The alert is checked at
    // once, which needs it to be up when the push returns.
    EpubReaderViewController& screen = open(document(made, 0), false);
    const QList<ui::AlertView*> alerts = alertsOnScreen();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0]->title(), QStringLiteral("Error"));
    EXPECT_EQ(alerts[0]->message(), QStringLiteral("Root File not Valid"));
    EXPECT_TRUE(screen._pagesPath().isEmpty());
    EXPECT_EQ(screen.chapterCount(), 0);
}

// The phrase holds characters with a meaning in an address. An unescaped "&" would end the q value
// after "C++ ", so finding the phrase whole shows that it was escaped.
TEST_F(EpubReaderScreenTest, TheReadersGoogleItemSearchesTheSelectedTextWhole)
{
    const QString made = bookFile(QStringLiteral("select.epub"));
    ASSERT_EQ(craftedBook(made, {QStringLiteral("META-INF/container.xml"), QStringLiteral("p.opf"), QStringLiteral("a.xhtml")},
                          {container(QStringLiteral("p.opf")), package({QStringLiteral("a.xhtml")}),
                           chapter(QStringLiteral("<span id='t'>C++ &amp; co?</span> and more"))})
                  .exitCode,
              0);
    EpubReaderViewController& screen = open(document(made, 0));
    evaluate(QStringLiteral("var r = document.createRange(); r.selectNodeContents(document.getElementById('t'));"
                            "var s = window.getSelection(); s.removeAllRanges(); s.addRange(r); 1"));
    // The web view may learn of the selection later than the script answers, so the test polls for
    // it before using the menu.
    ASSERT_TRUE(waitUntil([&] { return screen.webView()->selectedText() == QStringLiteral("C++ & co?"); }));

    QStringList titles;
    for (const ui::MenuItem& item : screen.webView()->menuItems())
        titles << item.title;
    // The order matters as well as the titles, since the Google item is taken by its index 2
    // below.
    ASSERT_EQ(titles, QStringList({"Translate", "Speak", "Google", "Wiki", "Email"}));
    screen.webView()->menuItems().at(2).action();

    ASSERT_EQ(requests.size(), 1u) << "the browser, and nothing else";
    EXPECT_EQ(requests[0].screen, LibraryScreen::GoogleWebViewController);
    EXPECT_EQ(QUrlQuery(requests[0].m_url).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded),
              QStringLiteral("C++ & co?"));
    // The chrome keeps the selected phrase even though the item chosen was not Translate.
    EXPECT_EQ(screen.chrome()->phraseToTranslate(), QStringLiteral("C++ & co?"));
}

} // namespace
