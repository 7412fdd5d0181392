// Find in page on a real page in a web view: counts against grep over the page's text, phrases
// that would break a script, the marks leaving the page as it was, and a page's own scripts
// that try to get in the way.
#include "preview/SearchWebView.h"

#include "platform/ui/WebView.h"
#include "support/EventLoop.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {

namespace Search = UIWebView_SearchWebView;

// Success and failure both raise finished, so load() stops waiting in either case, and a page that
// failed shows up in the checks a test makes on its content.
struct Loads : ui::WebViewDelegate {
    int finished = 0;
    int scrolled = 0;
    void webViewDidFinishLoad(ui::WebView&) override { ++finished; }
    void webViewDidFailLoadWithError(ui::WebView&, const ui::WebViewError&) override { ++finished; }
    void scrollViewDidScroll(ui::WebView&) override { ++scrolled; }
};

// grep -o -i over the text, in a UTF-8 locale so that case folds beyond ASCII.
int grepCount(const QString& text, const QString& word)
{
    // The directory and the page in it are removed when the function returns, by which time grep
    // has ended.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("page.txt")));
    // A result of -1 means that no count could be taken, which keeps it apart from 0 for a word
    // that is not there.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        return -1;
    // Closing flushes the buffered text, so that grep, a process of its own, reads the whole page.
    file.close();
    QProcess grep;
    // The rest of the environment is kept so that grep is still found on the PATH; LC_ALL
    // overrides whatever other locale variables it holds.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    grep.setProcessEnvironment(environment);
    // With -o every match goes on a line of its own, so the newlines count matches and not
    // matching lines. The word is read as a regular expression, which is why only plain words are
    // passed in.
    grep.start(QStringLiteral("grep"), {QStringLiteral("-o"), QStringLiteral("-i"), QStringLiteral("--"), word, file.fileName()});
    // This fails when grep cannot start or takes too long. Its exit status is not looked at, since
    // grep exits with 1 when nothing matches and that is a proper count of 0.
    if (!grep.waitForFinished())
        return -1;
    return int(grep.readAllStandardOutput().count('\n'));
}

class SearchWebViewTest : public ::testing::Test {
protected:
    SearchWebViewTest() : web(ui::RectMake(0, 0, 320, 480))
    {
        web.setDelegate(&loads);
        web.show();
    }
    // The delegate is detached before the members go, so nothing the view does while it is torn
    // down reaches the fixture.
    ~SearchWebViewTest() override { web.setDelegate(nullptr); }

    void load(const QString& html)
    {
        // The count is taken before loading, so the end of an earlier load cannot satisfy the
        // wait.
        const int before = loads.finished;
        web.loadHTMLString(html, QUrl());
        ASSERT_TRUE(testsupport::waitUntil([&] { return loads.finished > before; }));
    }

    int highlight(const QString& phrase)
    {
        // The answer comes through a callback while the event loop runs. An empty optional means
        // none has come, reported as -1, while 0 is a real answer.
        std::optional<int> count;
        Search::highlightAllOccurencesOfString(web, phrase, [&](int n) { count = n; });
        testsupport::waitUntil([&] { return count.has_value(); });
        return count.value_or(-1);
    }

    void removeAll()
    {
        bool done = false;
        Search::removeAllHighlights(web, [&] { done = true; });
        ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
    }

    QVariant evaluate(const QString& script)
    {
        // The optional tells a missing answer from a script whose value is itself an invalid
        // QVariant.
        std::optional<QVariant> answer;
        web.evaluateJavaScript(script, [&](const QVariant& value) { answer = value; });
        testsupport::waitUntil([&] { return answer.has_value(); });
        return answer.value_or(QVariant());
    }

    QString bodyText() { return evaluate(QStringLiteral("document.body.textContent")).toString(); }
    QString bodyMarkup() { return evaluate(QStringLiteral("document.body.innerHTML")).toString(); }
    // The marks as the reader sees them: the text of every yellow span, in page order.
    QStringList markedTexts()
    {
        // Filtering on the inline style leaves out spans of the page's own. A match split by an
        // element gives one entry for each part.
        return evaluate(QStringLiteral("Array.from(document.querySelectorAll('span'))"
                                       ".filter(s => s.style.backgroundColor === 'yellow')"
                                       ".map(s => s.textContent)"))
            .toStringList();
    }

    Loads loads;
    ui::WebView web;
};

// The text holds "the" 13 times in mixed case, counting those inside words such as "Theory",
// "other" and "bathe", and one split by an element in "these".
const QString kArticle = QStringLiteral(
    "<h1>The Theory of Everything</h1>"
    "<p>Then <b>the</b> other one: th<i>e</i>se are not THE ones. Brathe, bathe; the end.</p>"
    "<ul><li>\u00c4rger and \u00e4rger and \u00c4RGER</li><li>Word, word, sword, WORDS</li></ul>"
    "<table><tr><td>the</td><td>cell</td></tr></table>"
    "<pre>line the\nline THE\n</pre>");

TEST_F(SearchWebViewTest, CountsWhatGrepCountsAndLeavesThePageAsItWas)
{
    load(kArticle);
    const QString text = bodyText();
    const QString markup = bodyMarkup();
    // The words cover a match inside other words, another case, a letter beyond ASCII, a match
    // across elements, a single match and none.
    for (const QString& word : {QStringLiteral("the"), QStringLiteral("WORD"), QStringLiteral("\u00e4rger"),
                               QStringLiteral("these"), QStringLiteral("cell"), QStringLiteral("absent")}) {
        SCOPED_TRACE(word.toStdString());
        const int expected = grepCount(text, word);
        ASSERT_GE(expected, 0);
        EXPECT_EQ(highlight(word), expected);
        // A word that runs over an element boundary ("th<i>e</i>se") is marked in both parts.
        EXPECT_EQ(markedTexts().join(QString()).size(), expected * word.size());
        // The marks are not removed between words, so each later search starts on a page still
        // marked by the one before, and the text has to come through that too.
        EXPECT_EQ(bodyText(), text);
    }
    removeAll();
    EXPECT_TRUE(markedTexts().isEmpty());
    // Markup is compared only once the marks are gone, because the marks themselves add spans to
    // it.
    EXPECT_EQ(bodyMarkup(), markup);
}

TEST_F(SearchWebViewTest, PhrasesThatWouldBreakAScriptAreFoundAsTyped)
{
    load(QStringLiteral("<pre>it's a back\\slash\nand a next line</pre><p>first<br>second</p>"
                        "<p>\"quoted\" \u2028</p><p>C++ (v2.0) costs $5? a|b axb</p>"));
    struct Case {
        QString phrase;
        int count;
    };
    // The phrases that set document.title would run as script if their quotes ended the literal.
    // Read as a pattern, "a.b" would match both "a|b" and "axb", and "(v2" would not be valid at
    // all. "first\nsecond" has to match across a br element.
    const Case cases[] = {
        {QStringLiteral("it's a back\\slash\nand"), 1},
        {QStringLiteral("back\\slash"), 1},
        {QStringLiteral("first\nsecond"), 1},
        {QStringLiteral("\"quoted\""), 1},
        {QStringLiteral("'); document.title = 'ran'; ('"), 0},
        {QStringLiteral("\\'); document.title = 'ran'; //"), 0},
        {QStringLiteral("\u2028'"), 0},
        {QStringLiteral("back\\"), 1},
        {QStringLiteral("C++ (v2.0) costs $5?"), 1},
        {QStringLiteral("a|b"), 1},
        {QStringLiteral("a.b"), 0},
        {QStringLiteral("(v2"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phrase.toStdString());
        EXPECT_EQ(highlight(c.phrase), c.count);
    }
    // The page has no title of its own, so any text here would mean that a phrase had run.
    EXPECT_EQ(evaluate(QStringLiteral("document.title")).toString(), QString());
}

TEST_F(SearchWebViewTest, EachSearchReplacesTheLastAndAnEmptyOneClearsThem)
{
    load(kArticle);
    EXPECT_EQ(highlight(QStringLiteral("cell")), 1);
    EXPECT_EQ(highlight(QStringLiteral("line")), 2);
    EXPECT_EQ(markedTexts(), QStringList({QStringLiteral("line"), QStringLiteral("line")}));
    // An empty phrase clears the old marks and answers 0 instead of matching everywhere.
    EXPECT_EQ(highlight(QString()), 0);
    EXPECT_TRUE(markedTexts().isEmpty());
    // Removing with nothing marked is harmless, and the marks of a search survive the script
    // being read in again before the removal.
    removeAll();
    // "Word", "word", "sword" and "WORDS" make four, as case is ignored and parts of words count.
    EXPECT_EQ(highlight(QStringLiteral("word")), 4);
    removeAll();
    EXPECT_TRUE(markedTexts().isEmpty());
}

TEST_F(SearchWebViewTest, APagesOwnScriptsNeitherSeeNorBreakTheSearch)
{
    // The page claims the search's own global names. Sharing them could give a count of 99, set
    // the title or empty the body. The parser puts this leading script in the head, so the body
    // text is the paragraph alone.
    load(QStringLiteral("<script>"
                        "var uiWebview_SearchResultCount = 99;"
                        "function uiWebview_HighlightAllOccurencesOfString() { document.title = 'page'; }"
                        "function uiWebview_RemoveAllHighlights() { document.body.textContent = ''; }"
                        "</script><p>needle in a haystack, needle</p>"));
    EXPECT_EQ(highlight(QStringLiteral("needle")), 2);
    removeAll();
    EXPECT_EQ(bodyText().trimmed(), QStringLiteral("needle in a haystack, needle"));
    EXPECT_EQ(evaluate(QStringLiteral("document.title")).toString(), QString());
}

TEST_F(SearchWebViewTest, TheFirstMarkIsScrolledToAndTheDelegateHearsOfIt)
{
    // The match lies about 4000 pixels down in a view 480 high, so showing it takes a scroll of
    // some 3500; the lower block leaves room to scroll that far.
    load(QStringLiteral("<body style='margin:0'><div style='height:4000px'>top</div><p>bottom</p>"
                        "<div style='height:4000px'></div></body>"));
    const int before = loads.scrolled;
    EXPECT_EQ(highlight(QStringLiteral("bottom")), 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return web.scrollPosition().y() > 3000; }));
    EXPECT_GT(loads.scrolled, before);

    // Without a delegate the page scrolls all the same, and nothing is told.
    web.setDelegate(nullptr);
    // The count is taken after detaching, so it has to stay still while the view goes back to the
    // top.
    const int heard = loads.scrolled;
    web.setScrollPosition(QPointF(0, 0));
    ASSERT_TRUE(testsupport::waitUntil([&] { return web.scrollPosition().y() == 0; }));
    EXPECT_EQ(loads.scrolled, heard);
}

TEST(SearchWebViewLiteral, EscapesEveryLineBreakAndQuote)
{
    // The result includes its enclosing double quotes, so the single quote needs no escape while
    // the double quote and backslash do.
    EXPECT_EQ(Search::javaScriptStringLiteral(QStringLiteral("a'b\\c\"d\ne\rf\u2028g\u2029h")),
              QStringLiteral("\"a'b\\\\c\\\"d\\ne\\rf\\u2028g\\u2029h\""));
}

} // namespace
