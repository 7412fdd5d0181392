// The SOAP messages and the entry model: the envelopes as documents (canonical XML by xmllint),
// the reply readers over replies of every shape, and the date rule.
#include "fourshared/ForSharedFile.h"
#include "fourshared/Soap.h"

#include <QProcess>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <limits>

using namespace fourshared;

namespace {

// plainDocument, encodedDocument and response spell this address out again, so a change here has
// to be made there too.
const QString kNamespace = QStringLiteral("http://api.example.test/soap/");
// Built from kNamespace, which must stay above it: constants of one file are initialised in the
// order they are written.
const SoapEndpoint kEndpoint{QUrl(QStringLiteral("https://api.example.test/jax2/DesktopApp")), kNamespace};

// The exact opening bytes of a plain request. They are compared as bytes, so the order of the
// declarations and the line break after the first line count.
const QByteArray kPlainHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                              "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                              "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
// The opening of the encoded form, used for pasteFilesDirs. It has another envelope prefix and
// adds the SOAP-ENC namespace that the typed id arrays need.
const QByteArray kEncodedHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                                "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                                "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">";

// The canonical form of a document, by xmllint; the tool's complaint when it is not XML.
QByteArray canonical(const QByteArray& document)
{
    // Canonical form evens out what XML leaves open, such as attribute order and the short form of
    // empty elements, so that two documents can be compared as text. This needs xmllint on the
    // path.
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--c14n"), QStringLiteral("-")});
    lint.write(document);
    // The "-" makes xmllint read standard input to its end; without closing the channel it would
    // go on waiting for more.
    lint.closeWriteChannel();
    lint.waitForFinished();
    if (lint.exitCode() != 0)
        return "xmllint: " + lint.readAllStandardError();
    return lint.readAllStandardOutput();
}

// Takes the method's name and its ready-made arguments in one text, parted by the first space:
// "login <arg0..." gives the element login with the rest inside. Later spaces belong to the
// arguments, so they may hold any number.
QByteArray plainDocument(const QByteArray& method)
{
    return kPlainHead + "<soapenv:Body><" + method.split(' ').first() + " xmlns=\"http://api.example.test/soap/\">"
           + method.mid(method.indexOf(' ') + 1) + "</" + method.split(' ').first()
           + "></soapenv:Body></soapenv:Envelope>";
}

// The empty xmlns takes the argument out of the default namespace that the method's element sets
// in the plain form. The text goes in as it is, so callers must pass it already escaped.
QByteArray arg(int index, const QByteArray& text)
{
    const QByteArray name = "arg" + QByteArray::number(index);
    return "<" + name + " xmlns=\"\">" + text + "</" + name + ">";
}

// The declared length follows the list: {7} gives xsd:long[1] with one item, and an empty list
// gives xsd:long[0] with none. The element is still written when there are no ids.
QByteArray idArray(const char* name, const QList<qint64>& ids)
{
    QByteArray items;
    for (qint64 id : ids)
        items += "<item>" + QByteArray::number(id) + "</item>";
    return QByteArray("<") + name + " xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:long["
           + QByteArray::number(ids.size()) + "]\">" + items + "</" + name + ">";
}

// Files are always arg4 and folders arg5, both present even when one is empty. The method carries
// a prefix here, so no default namespace reaches the arrays and they need no empty xmlns.
QByteArray encodedDocument(const QByteArray& args, const QList<qint64>& fileIds, const QList<qint64>& dirIds)
{
    return kEncodedHead
           + "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
             "<NS1:pasteFilesDirs xmlns:NS1=\"http://api.example.test/soap/\">"
           + args + idArray("arg4", fileIds) + idArray("arg5", dirIds)
           + "</NS1:pasteFilesDirs></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// The expected body is compared in canonical form and the head as raw bytes, because canonical
// form hides the order of the declarations.
struct EnvelopeCase {
    const char* what;
    foundation::URLRequest request;
    QByteArray expected;
    QByteArray head;
};

TEST(SoapEnvelopeTest, RequestsAreTheDocumentsOfTheirFormWithTheThreeHeaders)
{
    using NSURLRequestSoap::soapRequestWithFunction;
    const QString login = QStringLiteral("ann");
    // Holds characters that XML must escape and one outside ASCII, so each request that carries it
    // tests both.
    const QString password = QStringLiteral("p&ss<wörd>");
    // Covers the three ways to call: separate strings, a string list, and a list with two id
    // lists. 9007199254740993 is one above 2 to the 53rd and would change if it passed through a
    // double. The literal "a\x01" "b" is split because b is a hex digit and would otherwise join
    // the escape.
    const QList<EnvelopeCase> cases{
        {"login: exactly two arguments", soapRequestWithFunction(kEndpoint, "login", login, password),
         plainDocument("login " + arg(0, "ann") + arg(1, "p&amp;ss&lt;wörd&gt;")), kPlainHead},
        {"getItems: three, the id in 64 bits",
         soapRequestWithFunction(kEndpoint, "getItems", login, password, QString::number(5000000000LL)),
         plainDocument("getItems " + arg(0, "ann") + arg(1, "p&amp;ss&lt;wörd&gt;") + arg(2, "5000000000")),
         kPlainHead},
        {"plain list, escaped and non-ASCII text",
         soapRequestWithFunction(kEndpoint, "renameFile",
                                 QStringList{login, QStringLiteral("x"), QStringLiteral("7"),
                                             QStringLiteral("Tom & Jerry <ü>.txt")}),
         plainDocument("renameFile " + arg(0, "ann") + arg(1, "x") + arg(2, "7")
                       + arg(3, "Tom &amp; Jerry &lt;ü&gt;.txt")),
         kPlainHead},
        {"a character XML cannot carry is left out",
         soapRequestWithFunction(kEndpoint, "createNewFolder",
                                 QStringList{login, QStringLiteral("x"), QStringLiteral("1"),
                                             QStringLiteral("a\x01" "b")}),
         plainDocument("createNewFolder " + arg(0, "ann") + arg(1, "x") + arg(2, "1") + arg(3, "ab")), kPlainHead},
        {"pasteFilesDirs: one file, no folders",
         soapRequestWithFunction(kEndpoint, "pasteFilesDirs",
                                 QStringList{login, QStringLiteral("x"), QStringLiteral("42"), QStringLiteral("false")},
                                 {7}, {}),
         encodedDocument(arg(0, "ann") + arg(1, "x") + arg(2, "42") + arg(3, "false"), {7}, {}), kEncodedHead},
        {"pasteFilesDirs: files and folders in order, large ids",
         soapRequestWithFunction(kEndpoint, "pasteFilesDirs",
                                 QStringList{login, QStringLiteral("x"), QStringLiteral("42"), QStringLiteral("false")},
                                 {9007199254740993LL, 3}, {4294967296LL}),
         encodedDocument(arg(0, "ann") + arg(1, "x") + arg(2, "42") + arg(3, "false"), {9007199254740993LL, 3},
                         {4294967296LL}),
         kEncodedHead},
    };
    for (const EnvelopeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const foundation::URLRequest& request = c.request;
        EXPECT_EQ(request.url, kEndpoint.url);
        EXPECT_EQ(request.httpMethod, "POST");
        // Turned into std::string so that googletest prints readable text when the two differ.
        EXPECT_EQ(canonical(request.httpBody).toStdString(), canonical(c.expected).toStdString());
        // Canonical XML sorts declarations; their order is the envelope's own.
        EXPECT_TRUE(request.httpBody.startsWith(c.head)) << request.httpBody.toStdString();
        // Fatal, since the checks below read the headers by index.
        ASSERT_EQ(request.allHTTPHeaderFields.size(), 3);
        EXPECT_EQ(request.allHTTPHeaderFields[0], std::pair(QByteArray("Content-Type"),
                                                            QByteArray("text/xml; charset=utf-8")));
        EXPECT_EQ(request.allHTTPHeaderFields[1].first, "SOAPAction");
        // The header must be there although its value is empty.
        EXPECT_TRUE(request.allHTTPHeaderFields[1].second.isEmpty());
        // Counts bytes of the encoded body, not characters: the ö in the password takes two bytes
        // in UTF-8.
        EXPECT_EQ(request.allHTTPHeaderFields[2],
                  std::pair(QByteArray("Content-Length"), QByteArray::number(request.httpBody.size())));
    }
}

// --- replies -----------------------------------------------------------------------------------

QByteArray reply(const QByteArray& body, const QByteArray& envelopePrefix = "S")
{
    // With the prefix S the tags read S:Envelope and S:Body. With an empty prefix the envelope
    // sets a default namespace instead, and the tags stand bare.
    const QByteArray p = envelopePrefix.isEmpty() ? QByteArray() : envelopePrefix + ":";
    const QByteArray declaration = envelopePrefix.isEmpty()
                                       ? QByteArray(" xmlns=\"http://schemas.xmlsoap.org/soap/envelope/\"")
                                       : " xmlns:" + envelopePrefix + "=\"http://schemas.xmlsoap.org/soap/envelope/\"";
    // This declaration is 21 characters long, and the document type case below cuts it off with
    // mid(21); the two have to change together.
    return "<?xml version=\"1.0\"?><" + p + "Envelope" + declaration + "><" + p + "Body>" + body + "</" + p
           + "Body></" + p + "Envelope>";
}

QByteArray response(const QByteArray& inner)
{
    // Wraps the content in the shape the service uses: a prefixed Response whose children have no
    // prefix.
    return reply("<ns2:getItemsResponse xmlns:ns2=\"http://api.example.test/soap/\">" + inner
                 + "</ns2:getItemsResponse>");
}

struct ReplyCase {
    const char* what;
    QByteArray data;
    // An empty QString is not the same as none: it stands for a return that was found but holds no
    // text.
    std::optional<QString> returned; // the return's text, none when none is found
};

TEST(SoapReplyTest, TheReturnIsFoundByLocalNamesAndNothingElseReads)
{
    // Matching goes by the local name, at fixed depths: Body directly under the root, then the
    // first child ending in Response, then its first return. In the case cut short, ten characters
    // are missing from the 13 of the last closing tag. The return has been read by then, yet the
    // result is none, so a document counts only once it has parsed to its end.
    const QList<ReplyCase> cases{
        {"the service's own shape", response("<return>abc</return>"), QStringLiteral("abc")},
        {"an empty return: signed in", response("<return/>"), QString()},
        {"Body without a prefix",
         reply("<loginResponse xmlns=\"urn:x\"><return>t</return></loginResponse>", ""), QStringLiteral("t")},
        {"any prefix and method name",
         reply("<q:whateverResponse xmlns:q=\"urn:x\"><q:return>t</q:return></q:whateverResponse>", "soap"),
         QStringLiteral("t")},
        {"the first element ending in Response",
         reply("<Header/><a:xResponse xmlns:a=\"urn:x\"><return>1</return></a:xResponse>"
               "<b:yResponse xmlns:b=\"urn:x\"><return>2</return></b:yResponse>"),
         QStringLiteral("1")},
        {"of two returns the first", response("<return>first</return><return>second</return>"),
         QStringLiteral("first")},
        {"entities read as their text", response("<return>Tom &amp; Jerry</return>"), QStringLiteral("Tom & Jerry")},
        {"a Fault reads as none",
         reply("<S:Fault><faultcode>S:Server</faultcode><faultstring>no</faultstring></S:Fault>"), std::nullopt},
        {"a Response without return", response("<other>x</other>"), std::nullopt},
        {"a Body deeper than the root's children",
         "<Envelope><Header><Body><xResponse><return>x</return></xResponse></Body></Header></Envelope>",
         std::nullopt},
        {"not XML", "Service temporarily unavailable", std::nullopt},
        {"cut short", response("<return>abc</return>").chopped(10), std::nullopt},
        {"no data", QByteArray(), std::nullopt},
        {"a document type (entities could blow up)",
         "<?xml version=\"1.0\"?><!DOCTYPE Envelope [<!ENTITY a \"aaaa\">]>" + response("<return>&a;</return>").mid(21),
         std::nullopt},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<SoapNode> found = Soap::soapReturnFromData(c.data);
        // Fatal, because the text is read next and must exist on both sides.
        ASSERT_EQ(found.has_value(), c.returned.has_value());
        if (found)
            EXPECT_EQ(found->stringValue(), *c.returned);
    }
    // A call that returns nothing is answered by the Response alone.
    EXPECT_TRUE(Soap::soapResponseFromData(reply("<ns2:deleteFileResponse xmlns:ns2=\"urn:x\"/>")));
}

TEST(SoapReplyTest, FlagsAreTrueOnlyForTrueAndNumbersAreClampedTo64Bits)
{
    // The text has to be exactly "true": other capitals, the digit 1 and even a leading space all
    // read as false.
    for (const auto& [text, expected] : QList<std::pair<QByteArray, bool>>{
             {"true", true}, {"TRUE", false}, {"True", false}, {"1", false}, {" true", false}, {"", false}}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(Soap::boolValue(*Soap::soapReturnFromData(response("<return>" + text + "</return>"))), expected);
    }
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    // Reading skips leading white space, takes one sign and stops at the first character that is
    // no digit, so "12abc" is 12 and "-" is 0. Past either end the value stays at the limit:
    // 9223372036854775808 is one too many and gives the maximum.
    for (const auto& [text, expected] : QList<std::pair<QString, qint64>>{
             {"42", 42},
             {" \t\n-7", -7},
             {"+5", 5},
             {"12abc", 12},
             {"abc", 0},
             {"", 0},
             {"-", 0},
             {"2147483648", 2147483648LL},
             {"9223372036854775807", max},
             {"9223372036854775808", max},
             {"99999999999999999999999", max},
             {"-9223372036854775808", min},
             {"-9223372036854775809", min},
         }) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(Soap::integerFromText(text), expected);
        // Gives negative numbers too, in spite of its name: the same table of expected values
        // holds for both functions.
        EXPECT_EQ(Soap::unsignedIntegerValue(*Soap::soapReturnFromData(response("<return>" + text.toUtf8()
                                                                                  + "</return>"))),
                  expected);
    }
}

QByteArray item(const QByteArray& fields) { return "<item>" + fields + "</item>"; }

// A folder with the required children first and the name last. The test of the defaults cuts the
// text off at the name, so the order matters.
const QByteArray kFolderFields = "<directory>true</directory><id>5</id><parentId>1</parentId><name>Docs</name>";

TEST(SoapReplyTest, RecordsWithoutARequiredChildAreLeftOut)
{
    // Record 12 lacks its parentId and is dropped without spoiling its neighbours. Record 13 lacks
    // just the size, which is not required, and stays.
    const QByteArray data = response(
        "<return>"
        + item("<directory>false</directory><id>11</id><parentId>5</parentId><name>a.txt</name><size>10</size>")
        + item("<directory>false</directory><id>12</id><name>no parent</name>")
        + item("<directory>false</directory><id>13</id><parentId>5</parentId><name>c.txt</name>") + "</return>");
    const std::optional<QList<File>> files = SharedSoap::filesValue(*Soap::soapReturnFromData(data));
    ASSERT_TRUE(files);
    // Fatal, as the two entries are read by index; they keep the order of the reply.
    ASSERT_EQ(files->size(), 2);
    EXPECT_EQ((*files)[0].Id(), 11);
    EXPECT_EQ((*files)[1].Id(), 13);

    // No "item" at all is none (an empty folder to the callers); items that all fail, an empty list.
    EXPECT_FALSE(SharedSoap::filesValue(*Soap::soapReturnFromData(response("<return/>"))));
    const auto noneRead = SharedSoap::filesValue(*Soap::soapReturnFromData(response("<return><item/></return>")));
    ASSERT_TRUE(noneRead);
    EXPECT_TRUE(noneRead->isEmpty());

    // Takes one required child out of an otherwise good record at a time, so a record that still
    // reads points to the child that was not asked for.
    for (const QByteArray& without : {QByteArray("directory"), QByteArray("id"), QByteArray("parentId")}) {
        SCOPED_TRACE(without.toStdString());
        QByteArray fields = kFolderFields;
        // Searching with the brackets keeps "id" from matching inside "parentId".
        const QByteArray open = "<" + without + ">";
        const QByteArray close = "</" + without + ">";
        const qsizetype start = fields.indexOf(open);
        // Removes from the opening tag through the end of the closing one; for id that is the ten
        // characters of <id>5</id>.
        fields.remove(start, fields.indexOf(close) + close.size() - start);
        EXPECT_FALSE(SharedSoap::fileValue(*Soap::soapReturnFromData(response("<return>" + fields + "</return>"))));
    }
}

TEST(SoapReplyTest, ARecordReadsEveryFieldWith64BitNumbersAndDefaults)
{
    const auto read = [](const QByteArray& fields) {
        return SharedSoap::fileValue(*Soap::soapReturnFromData(response("<return>" + fields + "</return>")));
    };
    // The second id of 1 must not replace the first, and the unknown child must not disturb the
    // rest. The ids and the size are all too large for a signed 32-bit number.
    const std::optional<File> big = read(
        "<directory>false</directory><shared>true</shared><id>9007199254740993</id><parentId>4294967296</parentId>"
        "<name>Film &amp; more.mkv</name><size>3000000000</size><date>2011-03-05T14:07:09Z</date>"
        "<downloadLink>http://x.test/f/1</downloadLink><unknown>ignored</unknown><id>1</id>");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->Id(), 9007199254740993LL);
    EXPECT_EQ(big->parentId(), 4294967296LL);
    EXPECT_EQ(big->name(), QStringLiteral("Film & more.mkv"));
    EXPECT_EQ(big->size(), 3000000000LL);
    EXPECT_EQ(big->link(), QStringLiteral("http://x.test/f/1"));
    EXPECT_TRUE(big->isShared());
    EXPECT_TRUE(big->isFile());
    EXPECT_FALSE(big->isDir());
    ASSERT_TRUE(big->date());
    // The same moment as 14:07:09 UTC on 5 March 2011, so the text was not read as local time.
    EXPECT_EQ(big->date()->toSecsSinceEpoch(), 1299334029);

    // Cuts the name away and leaves directory, id and parentId, the least a record can have. The
    // other fields must then show their defaults.
    const std::optional<File> bare = read(kFolderFields.left(kFolderFields.indexOf("<name>")));
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->isDir());
    EXPECT_FALSE(bare->isFile());
    EXPECT_FALSE(bare->isShared());
    EXPECT_TRUE(bare->name().isEmpty());
    EXPECT_TRUE(bare->link().isEmpty());
    EXPECT_EQ(bare->size(), 0);
    EXPECT_FALSE(bare->date());

    for (const QByteArray& shared : {QByteArray("TRUE"), QByteArray("1")})
        EXPECT_FALSE(read(kFolderFields + "<shared>" + shared + "</shared>")->isShared()) << shared.toStdString();
    // A size below zero is raised to 0, unlike the parentId below, which keeps its sign.
    EXPECT_EQ(read(kFolderFields + "<size>-5</size>")->size(), 0);
    // The root: a parentId of 0 or less.
    EXPECT_EQ(read("<directory>true</directory><id>1</id><parentId>-1</parentId>")->parentId(), -1);
}

TEST(ForSharedFileTest, DatesAreTheExactIsoFormInUtc)
{
    const std::optional<QDateTime> date = File::dateFromText(u"2011-03-05T14:07:09Z");
    ASSERT_TRUE(date);
    EXPECT_EQ(*date, QDateTime(QDate(2011, 3, 5), QTime(14, 7, 9), QTimeZone::utc()));
    // The zone is two hours ahead of UTC, given in seconds, so 14:07:09 becomes 16:07:09.
    EXPECT_EQ(date->toTimeZone(QTimeZone(2 * 3600)).time(), QTime(16, 7, 9));

    // Each text misses the form in one point: a fraction, an offset, a missing or small Z, a day
    // or hour that does not exist, a space for the T. "+011-03-05T14:07:09Z" has the right length,
    // and a plain number reader would accept its sign, so the digits themselves have to be
    // checked.
    for (const char16_t* text : {u"", u"2011-03-05T14:07:09.5Z", u"2011-03-05T14:07:09+02:00", u"2011-03-05T14:07:09",
                                 u"2011-03-05T14:07:09z", u"2011-02-30T14:07:09Z", u"2011-03-05T24:00:00Z",
                                 u"2011-03-05 14:07:09Z", u"+011-03-05T14:07:09Z", u" 2011-03-05T14:07:09Z"}) {
        SCOPED_TRACE(QString::fromUtf16(text).toStdString());
        EXPECT_FALSE(File::dateFromText(text));
    }
    // The entry is made all the same.
    EXPECT_FALSE(File(1, 0, u"2011-03-05T14:07:09.000Z", QStringLiteral("a"), 1, {}, false, false).date());
}

} // namespace
