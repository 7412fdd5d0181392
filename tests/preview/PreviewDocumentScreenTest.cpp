// The previewer pushed on a real navigation stack over the application's store, showing real
// files of the library in the web engine; its ticks come from a manual clock.
#include "preview/PreviewDocumentViewController.h"
#include "preview/PreviewDocumentPdfView.h"

#include "PreviewScreenFixture.h"
#include "app/ScreenRequest.h"
#include "app/ScreenWindow.h"
#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "core/Notifications.h"
#include "core/RegisteredSettings.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"
#include "preview/NSStringEncoding.h"
#include "preview/PreviewBookmarkViewController.h"
#include "preview/TextEncodingViewControllers.h"
#include "preview/TranslationView.h"
#include "support/EventLoop.h"
#include "support/TestHome.h"
#include "support/ThisTestAgain.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <optional>
#include <utility>

namespace {

using previewtest::alertsOnScreen;

using namespace std::chrono_literals;

QByteArray run(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    // No working directory is set here, so callers pass full paths or send their input through the
    // channel.
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    // Only a guard: a first office run on a busy two-core machine takes minutes.
    EXPECT_TRUE(process.waitForFinished(600000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    return process.readAllStandardOutput();
}

quint32 encodingNamed(const QString& name)
{
    // Encodings are looked up by the name shown to the user, so a test need not know the number.
    // ADD_FAILURE does not leave the function, hence the return of 0.
    for (const quint32 encoding : NSString_Encoding::availableEncodings())
        if (NSString_Encoding::stringForEncoding(encoding) == name)
            return encoding;
    ADD_FAILURE() << "no encoding " << name.toStdString();
    return 0;
}

class PreviewDocumentScreenTest : public previewtest::StackOverStoreTest {
protected:
    void SetUp() override
    {
        StackOverStoreTest::SetUp();
        // Requests to open another screen are recorded here, so a test can check which screen was
        // asked for.
        setScreenRequestObserverForTesting([this](const ScreenRequest& request) { requests.append(request.screen); });
    }
    void TearDown() override
    {
        // The observer holds a pointer to this fixture, so it is removed before the fixture goes
        // away.
        setScreenRequestObserverForTesting({});
        StackOverStoreTest::TearDown();
    }

    // A saved document of the library whose file holds `bytes`.
    Attachment* document(const QString& ext, const QByteArray& bytes, double x = 0)
    {
        auto* made = context->insertNewObject<Attachment>();
        // Names count up from "Document 1" within a test. The test at two scales finds its
        // documents again by these names in another process.
        made->setName(QStringLiteral("Document %1").arg(++made_));
        made->setExt(ext);
        made->setCreated(QDateTime::fromSecsSinceEpoch(1'700'000'000 + made_, Qt::UTC));
        made->setX(x);
        EXPECT_TRUE(context->save());
        // The path is asked of the record after its name and extension are set and saved, so the
        // bytes land where the previewer will look for this document.
        QFile file(MyStringsExp::getFilePathForAttachment(*made));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return made;
    }

    // Pushes the previewer and waits until its page is measured.
    PreviewDocumentViewController& open(Attachment* shown, bool waitForPage = true)
    {
        // The screen gets the manual clock, so its idle ticks come when a test advances the clock
        // and not as real time passes.
        auto* screen = new PreviewDocumentViewController(&clock);
        screen->setAttachment(shown);
        // The count is cleared and the signal connected before the push, because the push is what
        // starts the loading. A connection made later could miss the first measurement.
        measured = 0;
        QObject::connect(screen, &PreviewDocumentViewController::pageMeasured, [this] { ++measured; });
        nav->pushViewController(screen, true);
        previewer = screen;
        // Tests that look at the toolbar alone, or that need a longer limit than the usual one,
        // pass false and go on without a measured page.
        if (waitForPage)
            waitForMeasure();
        return *screen;
    }
    void waitForMeasure()
    {
        // Waiting is for a measurement after this call, not for the first one ever. Call it right
        // after the step that reloads: if events ran in between, that signal is already counted
        // and the wait would time out.
        const int before = measured;
        ASSERT_TRUE(testsupport::waitUntil([&] { return measured > before; }));
    }

    QVariant evaluate(const QString& script)
    {
        // The engine answers on a later turn, so the event loop runs until the callback has filled
        // this variable. When no answer comes the result is an empty value, which reads as 0 or as
        // an empty string.
        std::optional<QVariant> answer;
        previewer->mPreviewWebView()->evaluateJavaScript(script, [&](const QVariant& value) { answer = value; });
        EXPECT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }));
        return answer.value_or(QVariant());
    }
    // At a scale that is no whole number the engine can stand between two pixels, so the place is
    // rounded down before it is compared as an integer.
    int scrollY() { return evaluate(QStringLiteral("Math.floor(window.scrollY)")).toInt(); }
    void scrollTo(int y)
    {
        evaluate(QStringLiteral("window.scrollTo(0, %1); 0").arg(y));
        // The script returns before the view knows the new place. A test that left the screen at
        // once would store the old one.
        waitForReport(y);
    }
    // The engine reports a new place on a later turn, in whole device pixels; leaving reads
    // that report.
    void waitForReport(double y)
    {
        // At a scale of 1.5 a place is a multiple of two thirds of a point: 3001 would be device
        // pixel 4501.5, so the report is 3000.67 or 3001.33. Hence a difference below one is
        // accepted.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return std::abs(previewer->mPreviewWebView()->scrollPosition().y() - y) < 1; }))
            << previewer->mPreviewWebView()->scrollPosition().y() << " for " << y;
    }
    QString pageText() { return evaluate(QStringLiteral("document.body.innerText")).toString(); }
    // A PDF of `pages` pages of text, as enscript and ghostscript print it.
    static QByteArray pdfOfPages(int pages)
    {
        QStringList text;
        for (int page = 1; page <= pages; ++page)
            text << QStringLiteral("page %1").arg(page);
        return pdfOf(text);
    }
    // A PDF with one page for each text, in enscript's font `font` ("Courier10" when empty).
    static QByteArray pdfOf(const QStringList& text, const QString& font = {})
    {
        // The folder is deleted when the function returns, so the finished PDF is read into memory
        // before that.
        QTemporaryDir work;
        const QString pdf = work.filePath(QStringLiteral("pages.pdf"));
        // The texts are joined by form feeds and enscript starts a new page at each, so three
        // texts make three pages. The output path is appended last, after the dash by which ps2pdf
        // reads its input from the pipe.
        run(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("enscript -q %1 -p - | ps2pdf - ")
                                                     .arg(font.isEmpty() ? QString() : QStringLiteral("-f ") + font) + pdf},
            text.join(QLatin1Char('\f')).toUtf8());
        QFile file(pdf);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // Lists the document's one bookmark and chooses it.
    void openOnlyBookmark(PreviewDocumentViewController& screen)
    {
        screen.bookMarkAction();
        // The list is pushed by the call above and has to be on top of the stack before it can be
        // looked up.
        testsupport::processEvents();
        auto* list = dynamic_cast<PreviewBookmarkViewController*>(nav->topViewController());
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->bookMarksArray().size(), 1);
        // The row is chosen by calling the table's delegate method directly, as a tap would. The
        // way back to the previewer may still need events, so callers run the loop or wait for the
        // new place.
        list->tableViewDidSelectRowAtIndexPath(*list->tableView(), ui::indexPathForRow(0, 0));
    }

    // Covers the previewer with a bare screen and uncovers it again.
    void coverAndReturn()
    {
        nav->pushViewController(new ui::ViewController, true);
        // Events run after each step, so the previewer is told that it left before it is told that
        // it came back. Leaving is the moment when it stores the place.
        testsupport::processEvents();
        nav->popViewControllerAnimated(true);
        testsupport::processEvents();
    }

    // The pointer becomes null by itself when the screen is deleted. It follows the screen opened
    // last, and evaluate() and the scrolling helpers work on that one.
    QPointer<PreviewDocumentViewController> previewer;
    foundation::ManualClock clock;
    QList<LibraryScreen> requests;
    int measured = 0;
    int made_ = 0;
};

// The number in a line says where it stands, which lets the test at two scales recognise the line
// at the top of a page.
QByteArray numberedLines(int count)
{
    QByteArray text;
    for (int line = 1; line <= count; ++line)
        text += "Line number " + QByteArray::number(line) + '\n';
    return text;
}

TEST_F(PreviewDocumentScreenTest, ALongTextReopensWhereItWasLeftAndStoresTheNewPlace)
{
    Attachment* text = document(QStringLiteral("txt"), numberedLines(5000), 0.5);
    PreviewDocumentViewController& screen = open(text);

    // This is the distance the page can scroll and not its full length; a text that fits the
    // screen gives 0.
    const double height = screen.attachmentScrollHeight();
    ASSERT_GT(height, 1024);
    EXPECT_TRUE(screen.isSliderVisible());
    EXPECT_NEAR(scrollY(), height / 2, 1);
    EXPECT_NEAR(screen.scrollSlider()->value(), height / 2, 1);
    // The slider works in float, so the height is narrowed the same way before the exact
    // comparison.
    EXPECT_EQ(screen.scrollSlider()->maximumValue(), float(height));
    EXPECT_EQ(screen.scrollPercent()->text(), QStringLiteral("50.00%"));
    // Measured and put back in one turn: the slider waits hidden for a double tap.
    EXPECT_TRUE(screen.scrollSlider()->isHidden());

    scrollTo(int(height / 4));
    coverAndReturn();
    // Leaving stores a fraction of the height. Cutting the quarter to a whole pixel can shift it
    // by less than one pixel, and one pixel is 1/height of the range.
    EXPECT_NEAR(text->x(), 0.25, 1.0 / height);
}

TEST_F(PreviewDocumentScreenTest, ATextOpenedTheFirstTimeShowsItsBeginningAndAShortOneNoSlider)
{
    PreviewDocumentViewController& screen = open(document(QStringLiteral("txt"), numberedLines(2000)));
    EXPECT_GT(screen.attachmentScrollHeight(), 1024);
    EXPECT_EQ(scrollY(), 0);
    EXPECT_EQ(screen.scrollPercent()->text(), QStringLiteral("0.00%"));

    // Three lines fit the screen, so there is nothing to scroll and the height is 0.
    PreviewDocumentViewController& shortOne = open(document(QStringLiteral("txt"), numberedLines(3)));
    EXPECT_EQ(shortOne.attachmentScrollHeight(), 0);
    EXPECT_FALSE(shortOne.isSliderVisible());
    // A double tap brings the slider back on a long page; here it must stay hidden because the
    // page has no use for it.
    shortOne.handleDoubleTap();
    EXPECT_TRUE(shortOne.scrollSlider()->isHidden());
    // Nothing to scroll: Add makes nothing and says nothing.
    shortOne.addBookMarkAction();
    EXPECT_TRUE(alertsOnScreen().isEmpty());
}

TEST_F(PreviewDocumentScreenTest, TheBarsHideOnTheNinthIdleTickAndOnlyADoubleTapOrTheSliderBringsThemBack)
{
    PreviewDocumentViewController& screen = open(document(QStringLiteral("txt"), numberedLines(5000)));
    // A tick comes every half second: 4000 ms are eight ticks, and the 500 ms below bring the
    // ninth, on which the bars go.
    clock.advance(4000ms);
    EXPECT_FALSE(screen.mToolBar()->isHidden());
    screen.lockScreen(); // button taps do not count as activity
    screen.lockScreen();
    clock.advance(500ms);
    EXPECT_TRUE(screen.mToolBar()->isHidden());

    screen.handleDoubleTap();
    EXPECT_FALSE(screen.mToolBar()->isHidden());
    EXPECT_FALSE(screen.scrollSlider()->isHidden());
    EXPECT_EQ(screen.idleTicks(), 0);
    // Eight ticks again, one short of hiding, so the reset by the slider is seen at the last
    // moment it can help.
    clock.advance(4000ms);
    screen.scrollSlider()->setValue(1500);
    // Setting the value does not count as a drag, so the action of the control is called by hand.
    // The page moves in the web engine, hence the wait further down.
    screen.sliderAction();
    EXPECT_EQ(screen.idleTicks(), 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return scrollY() == 1500; }));

    // Covered, the screen counts nothing.
    nav->pushViewController(new ui::ViewController, true);
    testsupport::processEvents();
    // Ten seconds would be twenty ticks, more than enough to hide the bars if a covered screen
    // still counted.
    clock.advance(10s);
    EXPECT_EQ(screen.idleTicks(), 0);
}

TEST_F(PreviewDocumentScreenTest, ASliderOffsetOfAPointStaysAnOffsetOnTheNextLoad)
{
    PreviewDocumentViewController& screen = open(document(QStringLiteral("txt"), numberedLines(5000)));
    // As a stored number 1 means the end of the document. As an offset from the slider it is one
    // point, and the reload must not turn it into the fraction: the page stays at the top and does
    // not jump to the end.
    screen.scrollSlider()->setValue(1);
    screen.sliderAction();
    screen.reloadAttachment();
    waitForMeasure();
    EXPECT_LE(scrollY(), 1);
}

TEST_F(PreviewDocumentScreenTest, ToolbarsFollowTheKindOfDocument)
{
    // Spacers are left out, so this test checks which buttons are shown and in what order; their
    // spacing is checked with the model.
    auto items = [](PreviewDocumentViewController& screen) {
        QList<ui::BarButtonItemRef> shown;
        for (const ui::BarButtonItemRef& item : screen.mToolBar()->items())
            if (!item->isFlexibleSpace())
                shown << item;
        return shown;
    };
    PreviewDocumentViewController& text = open(document(QStringLiteral("txt"), "words"), false);
    EXPECT_EQ(items(text), (QList<ui::BarButtonItemRef>{text.mBarButtonBack(), text.mBarButtonSearch(),
                                                         text.mBarButtonTranslate(), text.mBarButtonAdd(),
                                                         text.mBarButtonBookMark(), text.mBarButtonLock(),
                                                         text.mBarButtonAction()}));
    // These bytes are no complete PDF and the picture below is none at all. The toolbar follows
    // the extension, so the test does not wait for a page.
    PreviewDocumentViewController& pdf = open(document(QStringLiteral("pdf"), "%PDF-1.4"), false);
    EXPECT_EQ(items(pdf), (QList<ui::BarButtonItemRef>{pdf.mBarButtonBack(), pdf.mBarButtonAdd(),
                                                        pdf.mBarButtonBookMark(), pdf.mBarButtonLock()}));
    PreviewDocumentViewController& image = open(document(QStringLiteral("png"), "not really"), false);
    EXPECT_EQ(items(image), (QList<ui::BarButtonItemRef>{image.mBarButtonBack(), image.mBarButtonLock()}));
    EXPECT_FALSE(image.bCanTranslate());
}

TEST_F(PreviewDocumentScreenTest, APictureDocumentShowsItsPicture)
{
    // One format has a palette and the other stores transparency in its pixels, so both ways of
    // coding a PNG reach the engine.
    for (const QImage::Format format : {QImage::Format_Indexed8, QImage::Format_ARGB32}) {
        QImage picture(64, 48, QImage::Format_ARGB32);
        picture.fill(QColor(30, 120, 200, 180));
        QByteArray png;
        QBuffer buffer(&png);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(picture.convertToFormat(format).save(&buffer, "PNG"));
        open(document(QStringLiteral("png"), png));
        // The page can be measured before its picture is decoded. The length is tested first
        // because the list of images may still be empty, and reading the first entry would then
        // fail.
        EXPECT_TRUE(testsupport::waitUntil([&] {
            return evaluate(QStringLiteral("document.images.length && document.images[0].complete")).toBool();
        })) << format;
        EXPECT_EQ(evaluate(QStringLiteral("document.images[0].naturalWidth")).toInt(), 64) << format;
        EXPECT_EQ(evaluate(QStringLiteral("document.images[0].naturalHeight")).toInt(), 48) << format;
    }
}

TEST_F(PreviewDocumentScreenTest, APagesOwnScriptsLinksAndOtherFilesStayOff)
{
    // The picture lies next to the documents folder, outside it. It really exists, so a width of 0
    // further down means that the page did not load it and not that there was nothing to load.
    const QString secret = foundation::documentsDirectory() + QStringLiteral("/../secret.png");
    run(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("8x8"), QStringLiteral("xc:red"), secret});
    const QByteArray html = "<html><body><p id=p>static</p>"
                            "<script>document.getElementById('p').textContent = 'SCRIPT RAN'</script>"
                            "<img id=i src='" + QUrl::fromLocalFile(secret).toEncoded() + "'>"
                            "<a id=a href='https://example.test/'>away</a></body></html>";
    PreviewDocumentViewController& screen = open(document(QStringLiteral("html"), html));
    // The page's own script would have changed this text. The test's scripts still get answers, so
    // switching off the scripts of a page leaves evaluateJavaScript() working.
    EXPECT_EQ(evaluate(QStringLiteral("document.getElementById('p').textContent")).toString(), QStringLiteral("static"));
    EXPECT_EQ(evaluate(QStringLiteral("document.getElementById('i').naturalWidth")).toInt(), 0);

    ui::URLRequest link;
    link.url = QUrl(QStringLiteral("https://example.test/"));
    // The answer is false for a clicked link, a form and other navigation alike, so a document
    // cannot lead the previewer to another address.
    EXPECT_FALSE(screen.webViewShouldStartLoadWithRequest(*screen.mPreviewWebView(), link, ui::WebViewNavigationType::LinkClicked));
    EXPECT_FALSE(screen.webViewShouldStartLoadWithRequest(*screen.mPreviewWebView(), link, ui::WebViewNavigationType::Other));
    EXPECT_FALSE(screen.webViewShouldStartLoadWithRequest(*screen.mPreviewWebView(), link, ui::WebViewNavigationType::FormSubmitted));
}

TEST_F(PreviewDocumentScreenTest, ABookmarkAddedRenamedAndOpenedReturnsToItsPlace)
{
    Attachment* text = document(QStringLiteral("txt"), numberedLines(5000));
    PreviewDocumentViewController& screen = open(text);
    const double height = screen.attachmentScrollHeight();
    scrollTo(3000);

    screen.addBookMarkAction();
    ASSERT_EQ(text->previewBookMarks().size(), 1);
    PreviewBookMark* bookMark = text->previewBookMarks().first();
    EXPECT_EQ(bookMark->name(), QStringLiteral("Bookmark_1"));
    // A bookmark keeps the fraction of the height, like the place of the document itself, so it
    // still fits when the page is measured differently.
    EXPECT_NEAR(bookMark->scrollTo(), 3000 / height, 1e-6);
    ASSERT_EQ(alertsOnScreen().size(), 1);
    EXPECT_EQ(alertsOnScreen().first()->title(), QStringLiteral("Bookmark_1 added."));
    // The alert is closed before going on, because later steps count the alerts on the screen or
    // close those they find.
    alertsOnScreen().first()->dismissWithClickedButtonIndex(0, false);
    testsupport::processEvents();

    // The bookmark is renamed before it is opened, which shows that its place is found without the
    // name it was made with.
    bookMark->setName(QStringLiteral("Chapter two"));
    ASSERT_TRUE(context->save());
    // The page goes back to the top first, so that being at 3000 again can only come from the
    // bookmark.
    scrollTo(0);
    openOnlyBookmark(screen);
    testsupport::processEvents();
    EXPECT_EQ(nav->topViewController(), &screen);
    EXPECT_TRUE(testsupport::waitUntil([&] { return std::abs(scrollY() - 3000) <= 1; })) << scrollY();

    // Two more, then one of the three deleted: the next is named after the count again.
    screen.addBookMarkAction();
    screen.addBookMarkAction();
    for (ui::AlertView* alert : alertsOnScreen())
        alert->dismissWithClickedButtonIndex(0, false);
    testsupport::processEvents();
    ASSERT_EQ(text->previewBookMarks().size(), 3);
    PreviewBookMark* gone = text->previewBookMarks().first();
    // The bookmark is taken out of the document's collection and then deleted from the context, so
    // the document's count is already right when the next one is named.
    text->removePreviewBookMarksObject(gone);
    context->deleteObject(gone);
    ASSERT_TRUE(context->save());
    screen.addBookMarkAction();
    QStringList names;
    for (const PreviewBookMark* kept : text->previewBookMarks())
        names << kept->name();
    // Two bookmarks are left, and the new name is the count plus one, hence Bookmark_3.
    EXPECT_TRUE(names.contains(QStringLiteral("Bookmark_3"))) << names.join(',').toStdString();
}

TEST_F(PreviewDocumentScreenTest, ChoosingCyrillicWindowsReloadsTheTextAsIconvReadsIt)
{
    const QByteArray cp1251 = run(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"), QStringLiteral("CP1251")},
                                  QStringLiteral("Привет, мир! Съешь же ещё этих мягких французских булок.\n").toUtf8());
    // The expected text is decoded by iconv from the very bytes in the file, so it does not depend
    // on the application's own decoding. Both sides are trimmed because the page and the file end
    // differently.
    const QString expected = QString::fromUtf8(run(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("CP1251"), QStringLiteral("-t"), QStringLiteral("UTF-8")}, cp1251)).trimmed();
    Attachment* text = document(QStringLiteral("txt"), cp1251);
    PreviewDocumentViewController& screen = open(text);
    // Before the change the text must come out wrong; otherwise the comparison after it would
    // prove nothing.
    EXPECT_NE(pageText().trimmed(), expected);

    screen.actionClicked();
    testsupport::processEvents();
    ASSERT_NE(dynamic_cast<PreviewTextEncodingViewController*>(nav->topViewController()), nullptr);
    const quint32 cyrillic = encodingNamed(QStringLiteral("Cyrillic (Windows)"));
    // The encoding is set on the previewer directly, while its list of encodings is on top. The
    // text is then measured again once the list is gone, which the wait below counts on.
    screen.changeEncoding(cyrillic);
    nav->popViewControllerAnimated(true);
    waitForMeasure();
    EXPECT_EQ(pageText().trimmed(), expected);
    EXPECT_EQ(text->encoding(), std::optional<qint64>(cyrillic));
    EXPECT_EQ(screen.nsStringEncoding(), cyrillic);
    // The chosen encoding also leads the recent ones. value(0) gives 0 for an empty list, so the
    // check fails cleanly when nothing was recorded.
    EXPECT_EQ(NSString_Encoding::recentEncodings().value(0), cyrillic);
}

TEST_F(PreviewDocumentScreenTest, FindInPageTakesThePhraseAsTypedFromThePrompt)
{
    // The phrase "it's" occurs three times when case is ignored, once with a capital. The
    // apostrophe and the backslash are characters that end or change a JavaScript string, so a
    // phrase put unescaped into the search script would find nothing or break it.
    const QByteArray text = "It's a back\\slash.\nAnd it's here: it's.\n";
    PreviewDocumentViewController& screen = open(document(QStringLiteral("txt"), text));
    screen.searchAction();
    ASSERT_EQ(alertsOnScreen().size(), 1);
    // The text field of the prompt carries the tag 10, which is how the previewer's prompt is
    // reached here.
    auto* field = qobject_cast<ui::TextField*>(alertsOnScreen().first()->viewWithTag(10));
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("it's"));
    // Return in the field starts the search and closes the prompt, which is why no alert is left
    // after the events have run.
    EXPECT_FALSE(screen.textFieldShouldReturn(*field));
    testsupport::processEvents();
    EXPECT_TRUE(alertsOnScreen().isEmpty());
    EXPECT_EQ(screen.phraseToTranslate(), QStringLiteral("it's"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return evaluate(QStringLiteral("uiWebview_SearchResultCount")).toInt() == 3; }));

    screen.searchAction();
    field = qobject_cast<ui::TextField*>(alertsOnScreen().first()->viewWithTag(10));
    field->setText(QStringLiteral("back\\slash"));
    screen.textFieldShouldReturn(*field);
    // The count from the first search was 3, so reaching 1 shows that the second search replaced
    // it and did not add to it.
    EXPECT_TRUE(testsupport::waitUntil([&] { return evaluate(QStringLiteral("uiWebview_SearchResultCount")).toInt() == 1; }));
}

TEST_F(PreviewDocumentScreenTest, BackGoesToTheRootWhenAskedAndTheEditorOpensThroughTheOneOpener)
{
    // This puts one screen between the root and the previewer. Going back a single step would
    // leave two screens, going to the root leaves one.
    nav->pushViewController(new ui::ViewController, false);
    PreviewDocumentViewController& screen = open(document(QStringLiteral("txt"), "words"), false);
    screen.editDocument();
    // The whole list is compared, so the editor must have been requested exactly once.
    EXPECT_EQ(requests, QList<LibraryScreen>{LibraryScreen::EditTextDocViewController});
    screen.setIsPopToRootViewController(true);
    screen.cancelAction();
    testsupport::processEvents();
    EXPECT_EQ(nav->viewControllers().size(), 1);
}

} // namespace

namespace {

TEST_F(PreviewDocumentScreenTest, TranslatableDocumentsOfferTheSelectionToolsAndShowTranslations)
{
    PreviewDocumentViewController& text = open(document(QStringLiteral("txt"), "Guten Tag"));
    QStringList titles;
    for (const ui::MenuItem& item : text.mPreviewWebView()->menuItems())
        titles << item.title;
    EXPECT_EQ(titles, (QStringList{"Translate", "Speak", "Google", "Wiki", "Email"}));

    // The result is posted as a notification, so no translation service is needed. The view fades
    // in, hence the wait for full opacity.
    foundation::NotificationCenter::defaultCenter().post(kTranslateNotification,
                                                         TranslationResult{QStringLiteral("Guten Tag"), QStringLiteral("Good day")});
    testsupport::processEvents();
    EXPECT_TRUE(testsupport::waitUntil([&] { return text.mViewTranslation()->alpha() == 1; }));

    // Covered, the menu is the top screen's; a PDF has none.
    coverAndReturn();
    // The menu goes away with the screen and must be set again when it comes back, all five
    // entries of it.
    EXPECT_EQ(text.mPreviewWebView()->menuItems().size(), 5);
    PreviewDocumentViewController& pdf = open(document(QStringLiteral("pdf"), "%PDF-1.4"), false);
    testsupport::processEvents();
    EXPECT_TRUE(pdf.mPreviewWebView()->menuItems().isEmpty());
    // The text's screen is now under the PDF and must have given up its menu too, or its entries
    // would act on a hidden document.
    EXPECT_TRUE(text.mPreviewWebView()->menuItems().isEmpty());
}

} // namespace

namespace {

TEST_F(PreviewDocumentScreenTest, AWordDocumentIsShownAsThePdfOfficeMakesOfIt)
{
    QTemporaryDir work;
    QFile source(work.filePath(QStringLiteral("letter.txt")));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write("Dear reader, the quarterly figures follow.\n");
    // The file is closed so that its text is on disk before the office program opens it.
    source.close();
    // The office program gets a profile folder of its own, so settings or an instance already
    // running do not take part in the conversion.
    run(QStringLiteral("soffice"), {QStringLiteral("-env:UserInstallation=file://") + work.filePath(QStringLiteral("profile")),
                                    QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("docx"),
                                    QStringLiteral("--outdir"), work.path(), source.fileName()});
    QFile docx(work.filePath(QStringLiteral("letter.docx")));
    ASSERT_TRUE(docx.open(QIODevice::ReadOnly));

    PreviewDocumentViewController& screen = open(document(QStringLiteral("docx"), docx.readAll()), false);
    // The normal wait would be too short for a conversion, so the page is opened without it and
    // waited for here with a guard of ten minutes. open() has set the count to 0, so any
    // measurement counts.
    ASSERT_TRUE(testsupport::waitUntil([&] { return measured > 0; }, std::chrono::minutes(10)));
    ASSERT_NE(screen.pdfPage(), nullptr);
    EXPECT_EQ(screen.pdfPage()->pageCount(), 1);
    const QString text = QString::fromUtf8(run(QStringLiteral("pdftotext"), {screen.pdfPage()->path(), QStringLiteral("-")}));
    EXPECT_TRUE(text.contains(QStringLiteral("quarterly figures"))) << text.toStdString();
    // Its page is measured as every other kind's: the bookmark button has a place to keep.
    EXPECT_GT(screen.attachmentScrollHeight(), 0);
    // The conversion ends after the screen shows, so its pages are put on a view already shown.
    const auto* pages = screen.pdfPage()->findChild<QAbstractScrollArea*>();
    ASSERT_NE(pages, nullptr);
    EXPECT_TRUE(pages->isVisible()) << "the pages of a converted document are drawn";
}

TEST_F(PreviewDocumentScreenTest, APdfKeepsItsPlaceSliderAndBookmarksAsEveryOtherKind)
{
    // Eight pages make the document longer than 1024, which the slider needs.
    Attachment* pdf = document(QStringLiteral("pdf"), pdfOfPages(8));
    PreviewDocumentViewController& screen = open(pdf);
    ASSERT_NE(screen.pdfPage(), nullptr);
    EXPECT_EQ(screen.pdfPage()->pageCount(), 8);
    const double height = screen.attachmentScrollHeight();
    ASSERT_GT(height, 1024);
    EXPECT_TRUE(screen.isSliderVisible());
    EXPECT_EQ(screen.pdfPage()->scrollHeight(), height);
    EXPECT_EQ(screen.pdfPage()->scrollOffset(), 0);

    // The slider follows the pages and moves them; the end reads 100%.
    screen.handleDoubleTap();
    EXPECT_FALSE(screen.scrollSlider()->isHidden());
    // The pages are moved from outside the slider, as a user's scrolling would, and the slider and
    // its percentage must follow.
    screen.pdfPage()->setScrollOffset(height);
    EXPECT_EQ(screen.scrollSlider()->value(), float(height));
    EXPECT_EQ(screen.scrollPercent()->text(), QStringLiteral("100.00%"));
    // A whole number passes through the slider's float unchanged, so the offset can be compared
    // exactly afterwards.
    const double quarter = std::round(height / 4);
    screen.scrollSlider()->setValue(float(quarter));
    screen.sliderAction();
    EXPECT_EQ(screen.pdfPage()->scrollOffset(), quarter);
    EXPECT_EQ(screen.scrollPercent()->text(), QString::asprintf("%.2f%%", quarter * 100 / height));

    // A bookmark made there opens there again.
    screen.addBookMarkAction();
    for (ui::AlertView* alert : alertsOnScreen())
        alert->dismissWithClickedButtonIndex(0, false);
    ASSERT_EQ(pdf->previewBookMarks().size(), 1);
    // Rounding moved the place slightly off the quarter, hence the tolerance.
    EXPECT_NEAR(pdf->previewBookMarks().first()->scrollTo(), 0.25, 0.001);
    // The page goes to the top first, so that the offset after choosing the bookmark can only come
    // from it.
    screen.pdfPage()->setScrollOffset(0);
    openOnlyBookmark(screen);
    testsupport::processEvents();
    EXPECT_EQ(nav->topViewController(), &screen);
    EXPECT_EQ(screen.pdfPage()->scrollOffset(), quarter);

    // The place left is stored and the document reopens there.
    const int left = int(std::round(height * 0.6));
    screen.pdfPage()->setScrollOffset(left);
    // Leaving the screen writes the fraction to the record. A second previewer on the same record
    // turns it back into the same whole offset, as the height has not changed.
    nav->popViewControllerAnimated(true);
    testsupport::processEvents();
    EXPECT_NEAR(pdf->x(), left / height, 1e-9);
    PreviewDocumentViewController& again = open(pdf);
    ASSERT_NE(again.pdfPage(), nullptr);
    EXPECT_EQ(again.attachmentScrollHeight(), height);
    EXPECT_EQ(again.pdfPage()->scrollOffset(), left);
}

// How many of the pixels under a viewport box look marked, and how many are ink.
struct Pixels {
    // Pixels of the highlighting, told by their yellow where the paper is white.
    int marked = 0;
    // Dark pixels, which are the letters, whether or not a mark lies over them.
    int ink = 0;
};
// The box is given in the viewport's coordinates while the grabbed image may have more pixels per
// point, so it is multiplied by the image's ratio and then cut to the image. A box wholly outside
// leaves an empty area, and both counts stay 0.
Pixels pixelsUnder(QWidget* viewport, const QRectF& box)
{
    const QImage image = viewport->grab().toImage();
    const QRect area = QRectF(box.topLeft() * image.devicePixelRatio(), box.size() * image.devicePixelRatio())
                           .toAlignedRect()
                           .intersected(image.rect());
    Pixels counted;
    // The bottom and right of a QRect are its last row and column, so the loops include them.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // White has full blue and is excluded by the limit on blue; what is left is yellow.
            // Ink is judged by lightness alone, so letters seen through the mark still count as
            // ink.
            if (pixel.red() > 200 && pixel.green() > 200 && pixel.blue() < 190)
                ++counted.marked;
            else if (pixel.lightness() < 128)
                ++counted.ink;
        }
    return counted;
}

TEST_F(PreviewDocumentScreenTest, FindInAPdfMarksEveryOccurrenceOverItsWordsAndTakesTheMarksAway)
{
    // The word occurs three times in different case, once on the first page and twice on the
    // third, with a page in between that has none. On the third page it is followed by "lights" on
    // the next line, for the phrase search. The large font gives enough pixels to count.
    PreviewDocumentViewController& screen =
        open(document(QStringLiteral("pdf"), pdfOf({QStringLiteral("\n\nHarbour\n\n"), QStringLiteral("nothing to find"),
                                                     QStringLiteral("\n\nboats, HARBOUR\n\nharbour\nlights\n")},
                                                    QStringLiteral("Courier48"))));
    PreviewDocumentPdfView* pages = screen.pdfPage();
    ASSERT_NE(pages, nullptr);
    QWidget* viewport = pages->findChild<QAbstractScrollArea*>()->viewport();
    // Highlight boxes are in viewport coordinates, so they can be compared with the viewport's own
    // rectangle.
    const QRectF inSight = viewport->rect();
    // Through the Search button an office document shows, with the prompt's Return.
    auto find = [&](const QString& phrase) {
        screen.mBarButtonSearch()->trigger();
        ASSERT_EQ(alertsOnScreen().size(), 1);
        auto* field = qobject_cast<ui::TextField*>(alertsOnScreen().first()->viewWithTag(10));
        ASSERT_NE(field, nullptr);
        field->setText(phrase);
        screen.textFieldShouldReturn(*field);
        testsupport::processEvents();
    };

    find(QStringLiteral("harbour"));
    ASSERT_EQ(pages->highlightCount(), 3);
    QList<QRectF> boxes = pages->highlightRects();
    ASSERT_EQ(boxes.size(), 3);
    // In the order of the pages, the one in sight left where it was read.
    EXPECT_EQ(pages->scrollOffset(), 0);
    // The first occurrence is already visible, so the search does not scroll. The other boxes
    // follow below it in reading order.
    EXPECT_TRUE(boxes[0].intersects(inSight));
    EXPECT_LT(boxes[0].bottom(), boxes[1].top());
    EXPECT_LT(boxes[1].bottom(), boxes[2].top());
    EXPECT_GT(boxes[2].top(), inSight.bottom()) << "the third page lies beyond the viewport";
    // The mark is painted over the word: the box is yellow where the page is white, and the
    // word's ink is under it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return pixelsUnder(viewport, boxes[0]).ink > 0; }));
    const Pixels onWord = pixelsUnder(viewport, boxes[0]);
    EXPECT_GT(onWord.marked, onWord.ink);
    // The box is widened by 4 points at the sides and by its own height above and below. The ink
    // in it must stay the same number, so no part of a letter sticks out of the mark; the empty
    // lines around the word in the fixture keep other text away.
    const QRectF around = boxes[0].adjusted(-4, -boxes[0].height(), 4, boxes[0].height());
    EXPECT_EQ(pixelsUnder(viewport, around).ink, onWord.ink) << "no ink of the word outside its mark";

    // A new search replaces the marks; with none in sight the first comes into the viewport,
    // and the marks move with the pages.
    const double above = boxes[1].top() - inSight.height() - 10;
    pages->setScrollOffset(above);
    // Outer and doubled spaces and the case of the phrase do not matter, and the break between the
    // two lines counts as a space. That is one match, but it takes two boxes, one on each line.
    find(QStringLiteral(" harbour  LIGHTS"));
    ASSERT_EQ(pages->highlightCount(), 1);
    EXPECT_GT(pages->scrollOffset(), above);
    boxes = pages->highlightRects();
    ASSERT_EQ(boxes.size(), 2) << "one box a line";
    EXPECT_TRUE(inSight.contains(boxes[0]));
    EXPECT_TRUE(inSight.contains(boxes[1]));
    ASSERT_TRUE(testsupport::waitUntil([&] { return pixelsUnder(viewport, boxes[1]).ink > 0; }));
    EXPECT_GT(pixelsUnder(viewport, boxes[1]).marked, 0);
    const double offset = pages->scrollOffset();
    pages->setScrollOffset(offset - 20);
    // Scrolling back by 20 moves the pages down, and the boxes with them, by the same amount.
    EXPECT_NEAR(pages->highlightRects().value(1).top(), boxes[1].top() + 20, 0.5);
    pages->setScrollOffset(offset);
    // Narrower pages are smaller, and the mark shrinks with its word.
    auto* area = pages->findChild<QAbstractScrollArea*>();
    // The pages are fitted to the width, so at three quarters of it a box should be about 0.75 as
    // wide. The limit of 0.9 leaves room for margins.
    area->resize(area->width() * 3 / 4, area->height());
    const QRectF narrower = pages->highlightRects().value(1);
    EXPECT_LT(narrower.width(), boxes[1].width() * 0.9);
    // Both conditions are waited for together, because the pages are drawn again after the resize
    // and the ink may not be there yet.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const Pixels under = pixelsUnder(viewport, narrower);
        return under.ink > 0 && under.marked > under.ink;
    }));
    // The old size and offset are restored and the boxes read again, since the last check of this
    // test looks at the pixels under the second one.
    area->resize(pages->size());
    pages->setScrollOffset(offset);
    boxes = pages->highlightRects();

    // Cancel leaves the marks, whatever was typed; OK on an empty phrase takes them away.
    auto answer = [&](const QString& phrase, auto button) {
        screen.searchAction();
        ASSERT_EQ(alertsOnScreen().size(), 1);
        ui::AlertView* prompt = alertsOnScreen().first();
        qobject_cast<ui::TextField*>(prompt->viewWithTag(10))->setText(phrase);
        screen.alertViewClickedButtonAtIndex(*prompt, (prompt->*button)());
        testsupport::processEvents();
    };
    answer(QStringLiteral("boats"), &ui::AlertView::cancelButtonIndex);
    EXPECT_EQ(pages->highlightCount(), 1);
    answer(QString(), &ui::AlertView::firstOtherButtonIndex);
    EXPECT_EQ(pages->highlightCount(), 0);
    EXPECT_TRUE(pages->highlightRects().isEmpty());
    // The pages are drawn again on a worker after the resize: the word's ink comes back
    // unmarked.
    ASSERT_TRUE(testsupport::waitUntil([&] { return pixelsUnder(viewport, boxes[1]).ink > 0; }));
    EXPECT_EQ(pixelsUnder(viewport, boxes[1]).marked, 0);
}

TEST_F(PreviewDocumentScreenTest, APdfThatCannotBeReadSaysSo)
{
    PreviewDocumentViewController& screen = open(document(QStringLiteral("pdf"), "%PDF-1.4 cut short"));
    // There is no PDF view for a file that cannot be read; the message is a page in the web view
    // instead, so pageText() can read it.
    EXPECT_EQ(screen.pdfPage(), nullptr);
    EXPECT_TRUE(pageText().contains(QStringLiteral("This PDF cannot be shown"))) << pageText().toStdString();
    EXPECT_EQ(screen.attachmentScrollHeight(), 0);
    // The message fits the screen, so the height is 0 and there is no place that a bookmark could
    // keep.
    screen.addBookMarkAction();
    EXPECT_TRUE(screen.attachment()->previewBookMarks().isEmpty());
}

} // namespace

namespace {

// The window's scale is fixed for a process before its application object exists, so a place
// is left in a process of one scale and the library is reopened in a process of another.
constexpr char kScaledStep[] = "TD_PREVIEW_SCALED_STEP";
// Holds the folder of the library that the two processes share; it is empty in the process that
// starts them.
constexpr char kScaledHome[] = "TD_PREVIEW_SCALED_HOME";

class PreviewAtScalesTest : public PreviewDocumentScreenTest {
protected:
    void SetUp() override
    {
        // Both steps work on one library.
        if (const QByteArray home = qgetenv(kScaledHome); !home.isEmpty()) {
            // This must come before the base class sets up, which opens the store. Shared state
            // that may already point at another home is dropped for the same reason.
            qputenv("TESSADRIVE_HOME", home);
            foundation::resetSharedState();
        }
        PreviewDocumentScreenTest::SetUp();
    }

    // The number of the text line at the top of the page shown.
    int topLine()
    {
        // The script asks which character lies near the upper left corner, 3 pixels down, and
        // widens that to the whole line around it. It answers -1 when there is no text there or
        // the line has no number.
        return evaluate(QStringLiteral(
                            "(function () { var r = document.caretRangeFromPoint(40, 3); if (!r) return -1;"
                            " var text = r.startContainer.textContent, at = r.startOffset;"
                            " var start = text.lastIndexOf('\\n', at - 1) + 1, end = text.indexOf('\\n', at);"
                            " var m = /Line number (\\d+)/.exec(text.substring(start, end < 0 ? text.length : end));"
                            " return m ? parseInt(m[1]) : -1; })()"))
            .toInt();
    }
    // Brings the top of a text line to the top of the page.
    void scrollLineToTop(int line)
    {
        const int y = evaluate(QStringLiteral(
                                   "(function () { var w = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);"
                                   " var re = /Line number %1(?!\\d)/;"
                                   " for (var n = w.nextNode(); n; n = w.nextNode()) { var m = re.exec(n.data); if (!m) continue;"
                                   " var r = document.createRange(); r.setStart(n, m.index); r.setEnd(n, m.index + 1);"
                                   " var y = Math.round(window.scrollY + r.getBoundingClientRect().top);"
                                   " window.scrollTo(0, y); return y; } return -1; })()")
                                   .arg(line))
                          .toInt();
        ASSERT_GT(y, 0);
        waitForReport(y);
        // Checked at once, because a line that did not reach the top would make the later
        // comparison after reopening meaningless.
        ASSERT_EQ(topLine(), line);
    }
    Attachment* named(const QString& name)
    {
        // The process that reopens the library has no pointers from the one that left it, so the
        // document is found by its name in the store.
        auto all = context->executeFetchRequestAs<Attachment>({"Attachment"});
        EXPECT_TRUE(all.has_value());
        for (Attachment* document : all.value_or(QList<Attachment*>()))
            if (document->name() == name)
                return document;
        ADD_FAILURE() << "no document " << name.toStdString();
        return nullptr;
    }
    void leave()
    {
        nav->popViewControllerAnimated(true);
        testsupport::processEvents();
        // Leaving changes the record in memory, and saving puts it into the store, where the next
        // process reads it.
        ASSERT_TRUE(context->save());
    }
};

TEST_F(PreviewAtScalesTest, PlacesBookmarksAndTheEndAreTheSameLinesAtEveryScale)
{
    const QByteArray step = qgetenv(kScaledStep);
    // Without a step this is the outer run, which starts this same test in child processes and
    // checks nothing itself. The children have the variable set and go on below.
    if (step.isEmpty()) {
        // Both directions are tried, from the larger scale to the smaller and back, as rounding
        // may go wrong in one of them alone.
        for (const auto& [left, reopened] : {std::pair{"1.5", "1"}, std::pair{"1", "1.5"}}) {
            // Each direction gets a fresh library, which is deleted when both of its steps have
            // run.
            QTemporaryDir home;
            // The order matters: "leave" makes the documents that "reopen" looks for. The scale is
            // passed in the environment because Qt reads it at the start of a process.
            for (const auto& [step, scale] : {std::pair{"leave", left}, std::pair{"reopen", reopened}})
                testsupport::runThisTestAgain({{QString::fromLatin1(kScaledStep), QString::fromLatin1(step)},
                                               {QString::fromLatin1(kScaledHome), home.path()},
                                               {QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale)}});
        }
        return;
    }

    if (step == "leave") {
        Attachment* text = document(QStringLiteral("txt"), numberedLines(5000));
        Attachment* toTheEnd = document(QStringLiteral("txt"), numberedLines(5000));
        PreviewDocumentViewController& screen = open(text);
        scrollLineToTop(97);
        screen.addBookMarkAction();
        for (ui::AlertView* alert : alertsOnScreen())
            alert->dismissWithClickedButtonIndex(0, false);
        scrollLineToTop(73);
        leave();

        PreviewDocumentViewController& end = open(toTheEnd);
        // The number is far beyond the end, and the engine stops at the last possible place.
        evaluate(QStringLiteral("window.scrollTo(0, 10000000); 0"));
        waitForReport(end.attachmentScrollHeight());
        end.handleDoubleTap();
        EXPECT_EQ(end.scrollPercent()->text(), QStringLiteral("100.00%"));
        leave();
        // The end must be stored as exactly 1. A value slightly below it would open short of the
        // end when the page has another height.
        EXPECT_EQ(toTheEnd->x(), 1);
        return;
    }

    PreviewDocumentViewController& screen = open(named(QStringLiteral("Document 1")));
    // The line is compared and not the offset, since the same line may lie at another height at
    // this scale.
    EXPECT_EQ(topLine(), 73);
    openOnlyBookmark(screen);
    EXPECT_TRUE(testsupport::waitUntil([&] { return topLine() == 97; })) << topLine();
    leave();

    PreviewDocumentViewController& end = open(named(QStringLiteral("Document 2")));
    const double height = end.attachmentScrollHeight();
    // Both sides are rounded down, because the height may contain a fraction of a pixel here.
    EXPECT_EQ(scrollY(), int(height));
    waitForReport(height);
    end.handleDoubleTap();
    EXPECT_EQ(end.scrollPercent()->text(), QStringLiteral("100.00%"));
}

} // namespace
