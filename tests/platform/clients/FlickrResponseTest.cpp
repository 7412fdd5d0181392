/*
 * Checks how a Flickr REST answer in XML becomes nested QVariantMaps and how values are read back
 * out of them. readFlickrResponse gives either the map or an error whose kind tells a refusal by
 * the service from text that is no valid answer. The tests then hand the map to the text,
 * attribute and list readers, which must give null or empty results when something is absent. The
 * tests share no state; each starts from literal XML.
 */
#include "platform/clients/FlickrResponse.h"

#include <gtest/gtest.h>

using namespace clients;

namespace {
// Builds what an element with nothing but character data is read as: a map whose single entry
// _text holds the string. A token element holding T therefore compares equal to text("T").
QVariantMap text(const QString& t) { return {{QStringLiteral("_text"), t}}; }
} // namespace

TEST(FlickrResponse, OkAnswerBecomesNestedDictionariesWithTextEntries)
{
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<rsp stat=\"ok\">\n  <auth>\n"
                           "    <token>T</token>\n    <perms>write</perms>\n"
                           "    <user nsid=\"N\" username=\"U\" fullname=\"F &amp; G\" />\n  </auth>\n</rsp>\n";
    const auto response = readFlickrResponse(xml);
    ASSERT_TRUE(response.has_value()) << response.error().message.toStdString();
    const QVariantMap expected{
        {QStringLiteral("stat"), QStringLiteral("ok")},
        {QStringLiteral("auth"),
         QVariantMap{{QStringLiteral("token"), text(QStringLiteral("T"))},
                     {QStringLiteral("perms"), text(QStringLiteral("write"))},
                     {QStringLiteral("user"), QVariantMap{{QStringLiteral("nsid"), QStringLiteral("N")},
                                                          {QStringLiteral("username"), QStringLiteral("U")},
                                                          {QStringLiteral("fullname"), QStringLiteral("F & G")}}}}}};
    // Whole-map equality also proves what is left out: the rsp root gets no level of its own, and
    // the line breaks and indentation between elements leave no _text entries. The escaped
    // ampersand arrives decoded.
    EXPECT_EQ(*response, expected);
    EXPECT_EQ(flickrText(*response, QStringLiteral("auth.token")), QStringLiteral("T"));
    EXPECT_EQ(flickrAttribute(*response, QStringLiteral("auth.user.username")), QStringLiteral("U"));
    // auth.user exists but carries attributes and no text, so the text reader gives a null string;
    // a missing step in the path, as in the next check, does the same for attributes.
    EXPECT_TRUE(flickrText(*response, QStringLiteral("auth.user")).isNull());
    EXPECT_TRUE(flickrAttribute(*response, QStringLiteral("auth.missing.nsid")).isNull());
}

TEST(FlickrResponse, RepeatedElementsBecomeAListAndOneEntryReadsAsAList)
{
    const auto two = readFlickrResponse("<rsp stat=\"ok\"><photosets><photoset id=\"1\"><title>A</title></photoset>"
                                        "<photoset id=\"2\"><title>B</title></photoset></photosets></rsp>");
    ASSERT_TRUE(two.has_value());
    // Two photoset siblings are folded into a list under one key, whereas a single element stays a
    // plain map; flickrList hides the difference, so callers can loop over either.
    const QVariantList sets = flickrList(two->value(QStringLiteral("photosets")).toMap().value(QStringLiteral("photoset")));
    ASSERT_EQ(sets.size(), 2);
    EXPECT_EQ(sets.at(1).toMap().value(QStringLiteral("id")), QStringLiteral("2"));
    EXPECT_EQ(sets.at(1).toMap().value(QStringLiteral("title")), QVariant(text(QStringLiteral("B"))));

    const auto one = readFlickrResponse("<rsp stat=\"ok\"><photosets><photoset id=\"1\"/></photosets></rsp>");
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(flickrList(one->value(QStringLiteral("photosets")).toMap().value(QStringLiteral("photoset"))).size(), 1);
    // An absent key yields an invalid QVariant, which must read as an empty list and not as a list
    // with one blank record.
    EXPECT_TRUE(flickrList(one->value(QStringLiteral("nothing"))).isEmpty());
}

TEST(FlickrResponse, FailAnswerGivesTheServiceCodeAndMessage)
{
    const auto response = readFlickrResponse("<rsp stat=\"fail\">\n\t<err code=\"98\" msg=\"Invalid auth token\" />\n</rsp>");
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().kind, FlickrError::Kind::Service);
    EXPECT_EQ(response.error().code, kFlickrInvalidAuthTokenCode);
    EXPECT_EQ(response.error().message, QStringLiteral("Invalid auth token"));
}

TEST(FlickrResponse, WhatIsNotAFlickrAnswerIsABadAnswer)
{
    const QByteArray cases[] = {
        "",
        "<html><body>Bad gateway</body></html>",
        "<rsp stat=\"ok\"><auth>",              // cut short
        "<rsp stat=\"maybe\"/>",
        "<rsp stat=\"fail\"/>",                  // no err element
        "<rsp stat=\"fail\"><err code=\"x\" msg=\"?\"/></rsp>",
    };
    for (const QByteArray& xml : cases) {
        const auto response = readFlickrResponse(xml);
        ASSERT_FALSE(response.has_value()) << xml.constData();
        EXPECT_EQ(response.error().kind, FlickrError::Kind::BadAnswer) << xml.constData();
        EXPECT_FALSE(response.error().message.isEmpty());
    }
}

TEST(FlickrResponse, ListPathsReadAsListsWithNoneOneOrMany)
{
    struct Case {
        const char* xml;
        const char* path;
        QStringList ids;
    };
    const Case cases[] = {
        {"<rsp stat=\"ok\"><photos page=\"1\" total=\"0\"></photos></rsp>", "photos.photo", {}},
        {"<rsp stat=\"ok\"><photos total=\"1\"><photo id=\"7\"/></photos></rsp>", "photos.photo", {"7"}},
        {"<rsp stat=\"ok\"><photos><photo id=\"7\"/><photo id=\"8\"/><photo id=\"9\"/></photos></rsp>", "photos.photo",
         {"7", "8", "9"}},
        {"<rsp stat=\"ok\"><photoset id=\"s\" total=\"1\"><photo id=\"3\" isprimary=\"1\"/></photoset></rsp>",
         "photoset.photo", {"3"}},
        {"<rsp stat=\"ok\"><photosets><photoset id=\"a\"><title>A</title></photoset></photosets></rsp>",
         "photosets.photoset", {"a"}},
        {"<rsp stat=\"ok\"><photosets/></rsp>", "photosets.photoset", {}},
        // A missing parent, and an attribute where a record would be, are no records either.
        {"<rsp stat=\"ok\"/>", "photos.photo", {}},
        {"<rsp stat=\"ok\"><photos photo=\"x\"/></rsp>", "photos.photo", {}},
    };
    for (const Case& c : cases) {
        const auto response = readFlickrResponse(c.xml);
        ASSERT_TRUE(response.has_value()) << c.xml;
        QStringList ids;
        for (const QVariant& record : flickrListAt(*response, QString::fromLatin1(c.path)))
            ids << record.toMap().value(QStringLiteral("id")).toString();
        // Comparing the ids in order checks both count and document order; the third case must
        // give 7, 8, 9.
        EXPECT_EQ(ids, c.ids) << c.xml;
    }
}
