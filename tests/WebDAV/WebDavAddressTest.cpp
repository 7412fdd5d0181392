#include "WebDAV/WebDavAddress.h"
#include "WebDAV/WebDavMultistatus.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using WebDavMultistatus::entryName;

TEST(WebDavAddressTest, EachPathSegmentIsEncodedWhole)
{
    const struct {
        const char* readable;
        const char* wire; // empty: no URL
    } cases[] = {
        {"http://host:8080/dav/My Docs/a#b.txt", "http://host:8080/dav/My%20Docs/a%23b.txt"},
        {"http://host/x?y;z%.txt", "http://host/x%3Fy%3Bz%25.txt"},
        {"http://host/100%25/", "http://host/100%2525/"},
        {"http://host/a+b(1)&c=d,e!'*$@:.txt", "http://host/a%2Bb%281%29%26c%3Dd%2Ce%21%27%2A%24%40%3A.txt"},
        {"https://host/é/日本/", "https://host/%C3%A9/%E6%97%A5%E6%9C%AC/"},
        {"http://host/keep-._~Az09", "http://host/keep-._~Az09"},
        {"HTTP://host", "http://host/"},
        {"http://bob:secret@host/dav/", "http://host/dav/"},
        {"http://[::1]:8080/a b/", "http://[::1]:8080/a%20b/"},
        {"ftp://host/x", ""},
        {"host/dav/", ""},
        {"http:///dav/", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        const std::optional<QUrl> url = WebDavAddress::encodedUrl(QString::fromUtf8(c.readable));
        if (*c.wire == 0) {
            EXPECT_FALSE(url) << c.readable;
            continue;
        }
        ASSERT_TRUE(url) << c.readable;
        EXPECT_EQ(url->toEncoded(), QByteArray(c.wire)) << c.readable;
    }
}

TEST(WebDavAddressTest, AnHrefNamesItsLastSegmentDecodedOnce)
{
    const QString folder = QStringLiteral("/dav/docs/");
    const struct {
        const char* href;
        const char* name; // empty: no entry
    } cases[] = {
        {"/dav/docs/a.txt", "a.txt"},
        {"/dav/docs/sub/", "sub/"},
        {"/dav/docs/x", "x"},
        {"/dav/docs/My%20File%25.txt", "My File%.txt"},
        {"/dav/docs/%2541", "%41"},
        {"/dav/docs/caf%C3%A9/", "café/"},
        {"http://server:8080/dav/docs/b.txt", "b.txt"},
        {"HTTPS://server/dav/docs/sub/", "sub/"},
        {"  /dav/docs/spaced.txt\n", "spaced.txt"},
        // The folder itself, however it is written.
        {"/dav/docs/", ""},
        {"/dav/docs", ""},
        {"http://server/dav/docs/", ""},
        {"/dav/%64ocs/", ""},
        // Names that would not stay a name inside the folder.
        {"/dav/docs/..", ""},
        {"/dav/docs/%2E%2E/", ""},
        {"/dav/docs/.", ""},
        {"/dav/docs/a%2Fb.txt", ""},
        {"/dav/docs/a%00b", ""},
        {"/dav/docs/%FF%FE", ""},
    };
    for (const auto& c : cases) {
        const std::optional<QString> name = entryName(QString::fromUtf8(c.href), folder);
        if (*c.name == 0)
            EXPECT_FALSE(name) << c.href << " gave " << name.value_or(QString()).toStdString();
        else
            EXPECT_EQ(name.value_or(QStringLiteral("(none)")), QString::fromUtf8(c.name)) << c.href;
    }
    // A folder with blanks and accents in its readable address.
    EXPECT_FALSE(entryName(QStringLiteral("/dav/My%20D%C3%B6cs/"), QStringLiteral("/dav/My Döcs/")));
    EXPECT_EQ(entryName(QStringLiteral("/dav/My%20D%C3%B6cs/n"), QStringLiteral("/dav/My Döcs/")), QStringLiteral("n"));
}
