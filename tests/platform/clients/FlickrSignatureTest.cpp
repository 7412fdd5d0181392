/*
 * Checks the MD5 signature put on Flickr requests, and that the client's settings fall back to
 * defaults and persist. Signing hashes the shared secret followed by the name and value of every
 * argument in name order; the signed query adds the method and key to the arguments before
 * hashing. One test asks the md5sum program for an independent digest, so it needs that program on
 * the path. The settings test writes to the shared user defaults and resets them in mid-test to
 * imitate a relaunch.
 */
#include "platform/clients/FlickrSettings.h"
#include "platform/clients/FlickrSignature.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace clients;

namespace {

// Hashes the bytes with the external md5sum tool, which reads standard input when given no file
// and prints the digest first; left(32) keeps those 32 hex digits and drops the file-name column.
QString md5sumOf(const QByteArray& text)
{
    QProcess md5sum;
    md5sum.start(QStringLiteral("md5sum"), {});
    md5sum.write(text);
    // md5sum prints nothing until it sees the end of its input, so without this the wait would run
    // into its ten-second limit.
    md5sum.closeWriteChannel();
    EXPECT_TRUE(md5sum.waitForFinished(10000));
    return QString::fromLatin1(md5sum.readAllStandardOutput().left(32));
}

} // namespace

TEST(FlickrSignature, HashesSecretThenArgumentsSortedByName)
{
    // Sorted: api_key, frob, method, each name directly followed by its value:
    // "s3cret" "api_key" "k1" "frob" "1234" "method" "flickr.auth.getToken"
    const FlickrArguments arguments{{QStringLiteral("method"), QStringLiteral("flickr.auth.getToken")},
                                    {QStringLiteral("frob"), QStringLiteral("1234")},
                                    {QStringLiteral("api_key"), QStringLiteral("k1")}};
    EXPECT_EQ(flickrSignature(QStringLiteral("s3cret"), arguments), QStringLiteral("3d190951101249ecb36c5bc493d56502"));
}

TEST(FlickrSignature, AgreesWithMd5sumOnUtf8AndReservedCharacters)
{
    const FlickrArguments arguments{{QStringLiteral("title"), QStringLiteral("Été & co=1+2 #x")},
                                    {QStringLiteral("auth_token"), QStringLiteral("72157-ab")},
                                    {QStringLiteral("api_key"), QStringLiteral("k1")}};
    const QByteArray text = QStringLiteral("s3cretapi_keyk1auth_token72157-abtitleÉté & co=1+2 #x").toUtf8();
    EXPECT_EQ(flickrSignature(QStringLiteral("s3cret"), arguments), md5sumOf(text));
}

TEST(FlickrSignature, SignedQueryAddsMethodAndKeyAndSignsThemToo)
{
    // The signature equals the one in the first test because method and api_key join frob before
    // hashing, giving the same sorted text.
    EXPECT_EQ(flickrSignedQuery(QStringLiteral("flickr.auth.getToken"), {{QStringLiteral("frob"), QStringLiteral("1234")}},
                                QStringLiteral("k1"), QStringLiteral("s3cret")),
              QStringLiteral("api_key=k1&api_sig=3d190951101249ecb36c5bc493d56502&frob=1234&method=flickr.auth.getToken"));
    // Reserved characters in values are escaped, so the pairs cannot be split differently.
    EXPECT_TRUE(flickrSignedQuery(QStringLiteral("m"), {{QStringLiteral("q"), QStringLiteral("a&b=c+d e")}},
                                  QStringLiteral("k1"), QStringLiteral("s3cret"))
                    .contains(QStringLiteral("q=a%26b%3Dc%2Bd%20e")));
}

TEST(FlickrSettings, DefaultsUntilSetAndSettingsSurviveARelaunch)
{
    EXPECT_EQ(FlickrSettings::restAddress(), QUrl(QStringLiteral("https://api.flickr.com/services/rest/")));
    EXPECT_EQ(FlickrSettings::authAddress(), QUrl(QStringLiteral("https://www.flickr.com/services/auth/")));
    EXPECT_EQ(FlickrSettings::apiKey(), QStringLiteral("0fabf4db4fc9e28984e52b5d08b5f9df"));
    EXPECT_EQ(FlickrSettings::sharedSecret(), QStringLiteral("a148faa8d76b100a"));

    FlickrSettings::registerDefaults();
    EXPECT_EQ(foundation::UserDefaults::standardUserDefaults().stringForKey(FlickrSettings::kApiKeyKey),
              QStringLiteral("0fabf4db4fc9e28984e52b5d08b5f9df"));

    FlickrSettings::setRestAddress(QUrl(QStringLiteral("http://127.0.0.1:8123/services/rest/")));
    FlickrSettings::setApiKey(QStringLiteral("k1"));
    FlickrSettings::setSharedSecret(QStringLiteral("s3cret"));
    ASSERT_TRUE(foundation::UserDefaults::standardUserDefaults().synchronize());
    // Dropping the in-memory state after synchronize makes the getters below depend on what was
    // stored, not on values still held.
    foundation::resetSharedState();
    EXPECT_EQ(FlickrSettings::restAddress(), QUrl(QStringLiteral("http://127.0.0.1:8123/services/rest/")));
    EXPECT_EQ(FlickrSettings::apiKey(), QStringLiteral("k1"));
    EXPECT_EQ(FlickrSettings::sharedSecret(), QStringLiteral("s3cret"));
    // authAddress was never set, so storing the others must not disturb its default.
    EXPECT_EQ(FlickrSettings::authAddress(), QUrl(QStringLiteral("https://www.flickr.com/services/auth/")));
}
