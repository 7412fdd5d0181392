#include "language/TranslateOperation.h"

#include <QStringList>
#include <gtest/gtest.h>

using translation::cutPhrase;
using translation::decodeCharacterReferences;
using translation::requestBody;
using translation::translatedTextOfReply;

TEST(TranslateOperation, LongPhrasesAreCutWithoutSplittingACharacter)
{
    const QString smile = QString::fromUcs4(U"\U0001F600"); // two UTF-16 units
    const QString short_ = QStringLiteral("Guten Tag");
    EXPECT_EQ(cutPhrase(short_), short_);
    EXPECT_EQ(cutPhrase(QString(4001, u'a')), QString(4000, u'a'));
    EXPECT_EQ(cutPhrase(QString(4000, u'a')).size(), 4000);
    // The pair would straddle the cut: it goes whole to the part left out.
    EXPECT_EQ(cutPhrase(QString(3999, u'a') + smile + QStringLiteral("b")), QString(3999, u'a'));
    EXPECT_EQ(cutPhrase(QString(3998, u'a') + smile + smile), QString(3998, u'a') + smile);
    // What is sent is whole UTF-8.
    EXPECT_FALSE(requestBody(cutPhrase(QString(3999, u'a') + smile)).contains("%EF%BF%BD"));
}

TEST(TranslateOperation, ThePhraseIsOneFormValueWithEveryReservedByteEscaped)
{
    EXPECT_EQ(requestBody(QStringLiteral("a&b+c=d %e\nf~g-h.i_j")), "q=a%26b%2Bc%3Dd%20%25e%0Af~g-h.i_j");
    EXPECT_EQ(requestBody(QStringLiteral("gr\u00fcn")), "q=gr%C3%BCn");
}

TEST(TranslateOperation, CharacterReferencesAreDecodedAndPercentSignsKept)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"l&#39;eau &quot;froide&quot;", "l'eau \"froide\""},
        {"Tom &amp; Jerry &lt;3 &gt;", "Tom & Jerry <3 >"},
        {"caf&eacute; &copy; &nbsp;", "caf\u00e9 \u00a9 \u00a0"},
        {"&#x263A; &#X263a; &#9731; &#128512;", "\u263a \u263a \u2603 \U0001F600"},
        {"50 % off, 100%25", "50 % off, 100%25"},
        {"a & b; &unknown; &amp &#; &#x; &#0; &#xD800; &#1114112; &# 12;", "a & b; &unknown; &amp &#; &#x; &#0; &#xD800; &#1114112; &# 12;"},
        {"&amp;lt;", "&lt;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeCharacterReferences(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(TranslateOperation, OnlyA200WithTheExpectedShapeGivesAText)
{
    const QByteArray good = R"({"data":{"translations":[{"translatedText":"Hallo &amp; 5 %"},{"translatedText":"x"}]}})";
    EXPECT_EQ(translatedTextOfReply(200, good), QStringLiteral("Hallo & 5 %"));
    const struct {
        int status;
        QByteArray body;
    } none[] = {
        {201, good},
        {400, good},
        {403, good},
        {500, good},
        {0, QByteArray()},
        {200, QByteArray()},
        {200, "not json"},
        {200, "[1,2]"},
        {200, "null"},
        {200, R"({"data":null})"},
        {200, R"({"nodata":{}})"},
        {200, R"({"data":{"translations":[]}})"},
        {200, R"({"data":{"translations":null}})"},
        {200, R"({"data":{"translations":{"translatedText":"x"}}})"},
        {200, R"({"data":{"translations":[{"translatedText":null}]}})"},
        {200, R"({"data":{"translations":[{"translatedText":5}]}})"},
        {200, R"({"data":{"translations":[{}]}})"},
        {200, "{\"data\":{\"translations\":[{\"translatedText\":\"\xff\"}]}}"},
    };
    for (const auto& c : none)
        EXPECT_EQ(translatedTextOfReply(c.status, c.body), std::nullopt) << c.status << ' ' << c.body.constData();
}
