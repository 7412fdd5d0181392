// The browser's rules as tables: extensions, the image page, the typed address, and what each
// kind of navigation may do.
#include "browser/GoogleWebModel.h"
#include "core/SettingsKeysLanguage.h"


#include <gtest/gtest.h>

namespace {

using Type = ui::WebViewNavigationType;

TEST(GoogleWebModelTest, ExtensionComesFromTheWholeTextLowerCased)
{
    const struct {
        const char* address;
        const char* ext;
    } cases[] = {
        {"http://h/a/photo.JPG", "jpg"},
        {"http://h/a/photo.jpg?size=2", "jpg?size=2"},
        {"http://h/a/song.mp3/", "mp3"},
        {"http://h/a/dir.v2/file", ""},
        {"http://h/a.b/c.Tar.GZ", "gz"},
        {"http://example.com", "com"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(browser::pathExtensionOf(QString::fromUtf8(c.address)), QString::fromUtf8(c.ext)) << c.address;
}

TEST(GoogleWebModelTest, ImagePageOnlyForPlainImageAddressesWithoutHeadersOfTheirOwn)
{
    const auto plain = [](const char* address) { return browser::plainRequest(QUrl(QString::fromUtf8(address))); };
    ui::URLRequest signed_ = plain("http://h/a.jpg");
    signed_.headers.append(std::pair<QByteArray, QByteArray>("Authorization", "Basic dTpw"));
    const struct {
        ui::URLRequest request;
        bool wrapped;
    } cases[] = {
        {plain("http://h/a.jpg"), true},
        {plain("http://h/A.JPG"), true},
        {plain("http://h/a.jpeg"), true},
        {plain("http://h/a.TIFF"), true},
        {plain("HTTPS://h/a.jpg"), false},
        {plain("https://h/a.png"), false},
        {plain("http://h/a.jpg?x=1"), false},
        {plain("http://h/a.html"), false},
        {plain("file:///tmp/a.gif"), true},
        {signed_, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(browser::showsImageWrapper(c.request), c.wrapped) << c.request.url.toString().toStdString();
}

TEST(GoogleWebModelTest, PagesEscapeWhatTheyShow)
{
    const QByteArray wrapper = browser::imageWrapperPage(QStringLiteral("http://h/a'><script>x()</script>.jpg"));
    EXPECT_TRUE(wrapper.startsWith("<html><head><title>Note</title><meta name=\"viewport\" content=\"width=device-width\"/>"
                                   "</head><body bgcolor=\"#000000\"><img src='"));
    EXPECT_TRUE(wrapper.endsWith("' border='0' /></body></html>"));
    EXPECT_FALSE(wrapper.contains("<script>"));
    EXPECT_FALSE(wrapper.contains("a'>"));

    const QString error = browser::errorPage(QStringLiteral("<b>Tom & Jerry</b>"));
    EXPECT_TRUE(error.contains(QStringLiteral("<font size=+5 color='red' style='font-size:min(48px,9vw)'>An error "
                                              "occurred:<br>&lt;b&gt;Tom &amp; Jerry&lt;/b&gt;</font>")))
        << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("<b>")));
}

// The engine names a failed load by its error's name: the page says it in words, the name
// smaller beneath; other descriptions stand as they are.
TEST(GoogleWebModelTest, FailedLoadsAreToldInWords)
{
    const struct {
        const char* description;
        const char* words;
        const char* code;
    } cases[] = {
        {"net::ERR_NAME_NOT_RESOLVED", "The server's address could not be found.", "ERR_NAME_NOT_RESOLVED"},
        {"net::ERR_CONNECTION_REFUSED", "The server refused the connection.", "ERR_CONNECTION_REFUSED"},
        {"net::ERR_CERT_AUTHORITY_INVALID", "The server's certificate is not valid.", "ERR_CERT_AUTHORITY_INVALID"},
        {"net::ERR_SOMETHING_NEW", "The page could not be loaded.", "ERR_SOMETHING_NEW"},
        {"Not Found", "Not Found", ""},
    };
    for (const auto& c : cases) {
        const browser::LoadErrorText text = browser::loadErrorText(QString::fromLatin1(c.description));
        EXPECT_EQ(text.words, QString::fromLatin1(c.words)) << c.description;
        EXPECT_EQ(text.code, QString::fromLatin1(c.code)) << c.description;
    }
    const QString page = browser::errorPage(QStringLiteral("net::ERR_CONNECTION_REFUSED"));
    EXPECT_TRUE(page.contains(QStringLiteral("The server refused the connection.<br><small style='font-size:45%'>"
                                             "ERR_CONNECTION_REFUSED</small>")))
        << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("<meta name=\"viewport\" content=\"width=device-width\"/>")));
}

TEST(GoogleWebModelTest, TypedTextAndBookmarksBecomeAddresses)
{
    const struct {
        const char* typed;
        const char* loaded;
    } cases[] = {
        {"example.org/a", "http://example.org/a"},
        {"http://example.org/", "http://example.org/"},
        {"HTTP://Example.org/", "http://example.org/"},
        {"Https://example.org/", "https://example.org/"},
        {"ftp://u@h/f", "http://ftp://u@h/f"},
    };
    for (const auto& c : cases) {
        const browser::TypedAddress typed = browser::typedAddress(QString::fromUtf8(c.typed));
        EXPECT_FALSE(typed.download) << c.typed;
        EXPECT_EQ(typed.load, QUrl(QString::fromUtf8(c.loaded))) << c.typed;
        EXPECT_EQ(browser::bookmarkAddress(QString::fromUtf8(c.typed)), QUrl(QString::fromUtf8(c.loaded))) << c.typed;
    }
    EXPECT_EQ(browser::typedAddress(QStringLiteral("td://h/f.pdf")).download, QStringLiteral("td://h/f.pdf"));
    EXPECT_EQ(browser::typedAddress(QStringLiteral("TD://h/f.pdf")).download, QStringLiteral("td://h/f.pdf"));
    // A bookmark is never a download.
    EXPECT_EQ(browser::bookmarkAddress(QStringLiteral("td://h/f")), QUrl(QStringLiteral("http://td://h/f")));
}

TEST(GoogleWebModelTest, TheShownAddressLeavesThePasswordAndASignaturesCredentialsOut)
{
    const struct {
        const char* address;
        const char* shown;
    } cases[] = {
        {"ftp://anna:s3cret@h/dir/f.txt", "ftp://anna@h/dir/f.txt"},
        {"http://h/a?q=1", "http://h/a?q=1"},
        {"https://c.test/0/files/dropbox/Docs/a%20b.pdf?oauth_consumer_key=k&oauth_token=t&oauth_nonce=n"
         "&oauth_signature=s%2Bg%3D&oauth_signature_method=HMAC-SHA1",
         "https://c.test/0/files/dropbox/Docs/a%20b.pdf"},
        {"https://h/f?size=2&OAUTH_TOKEN=t&x=%26", "https://h/f?size=2&x=%26"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(browser::shownAddress(QUrl(QString::fromLatin1(c.address))), QString::fromLatin1(c.shown)) << c.address;
}

TEST(GoogleWebModelTest, NavigationDecisionsByType)
{
    const browser::NavigationContext plain{false, QStringLiteral("http://dict.test/dictionary"),
                                           QStringLiteral("http://translate.test")};
    browser::NavigationContext image = plain;
    image.isImageURL = true;
    const QUrl page(QStringLiteral("http://h/p.html"));
    const QUrl song(QStringLiteral("http://h/s.MP3"));
    const QUrl clipQuery(QStringLiteral("http://h/c.mp4?t=1"));
    const QUrl ftp(QStringLiteral("ftp://u:p@h/f.txt"));
    const QString field = QStringLiteral("http://h/p.html");
    const struct {
        const char* name;
        QUrl url;
        Type type;
        browser::NavigationContext context;
        bool load;
        bool play;
        std::optional<QString> addressField;
    } cases[] = {
        {"link", page, Type::LinkClicked, plain, true, false, field},
        {"link over the image page", page, Type::LinkClicked, image, true, false, std::nullopt},
        {"form", page, Type::FormSubmitted, plain, true, false, std::nullopt},
        {"back or forward", page, Type::BackForward, plain, true, false, std::nullopt},
        {"reload", page, Type::Reload, plain, true, false, std::nullopt},
        {"form resubmitted", page, Type::FormResubmitted, plain, true, false, std::nullopt},
        {"other", page, Type::Other, plain, true, false, std::nullopt},
        {"media link", song, Type::LinkClicked, plain, false, true, std::nullopt},
        {"media other", song, Type::Other, plain, false, true, std::nullopt},
        {"media by back", song, Type::BackForward, plain, true, false, std::nullopt},
        {"media with a query", clipQuery, Type::LinkClicked, plain, true, false, QStringLiteral("http://h/c.mp4?t=1")},
    };
    for (const auto& c : cases) {
        const browser::NavigationDecision decision = browser::decideNavigation(c.url, c.type, c.context);
        EXPECT_EQ(decision.load, c.load) << c.name;
        EXPECT_EQ(decision.play, c.play) << c.name;
        EXPECT_EQ(decision.addressField, c.addressField) << c.name;
        EXPECT_FALSE(decision.remembered) << c.name;
    }
    const browser::NavigationDecision toFtp = browser::decideNavigation(ftp, Type::LinkClicked, plain);
    EXPECT_FALSE(toFtp.load);
    EXPECT_TRUE(toFtp.unsupportedScheme);
}

TEST(GoogleWebModelTest, LinksAndFormsRememberTheDictionaryAndTranslationPages)
{
    const browser::NavigationContext context{false, QStringLiteral("http://dict.test/dictionary"),
                                             QStringLiteral("http://dict.test")};
    const QUrl dictionary(QStringLiteral("http://dict.test/dictionary?q=word"));
    const QUrl translation(QStringLiteral("http://dict.test/#de|en|Haus"));
    using Remembered = std::optional<std::pair<QString, QString>>;
    EXPECT_EQ(browser::decideNavigation(dictionary, Type::LinkClicked, context).remembered,
              Remembered({SettingsKeys::GoogleDict, browser::addressText(dictionary)}));
    EXPECT_EQ(browser::decideNavigation(translation, Type::FormSubmitted, context).remembered,
              Remembered({SettingsKeys::GoogleTranslate, browser::addressText(translation)}));
    EXPECT_FALSE(browser::decideNavigation(dictionary, Type::Other, context).remembered);
    EXPECT_FALSE(browser::decideNavigation(dictionary, Type::BackForward, context).remembered);
}

} // namespace
