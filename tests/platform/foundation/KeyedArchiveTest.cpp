/*
 * Tests the writing and reading of keyed archives that hold one flat dictionary, and the general
 * property list reader. Round trips alone could hide a mistake made the same way in both
 * directions, so python3 and plistutil act as outside judges and are run as child processes
 * through run(). Damaged or unsuitable input is made by editing a good archive or by having Python
 * encode other values. Each such input must give an error with a message.
 */
#include "platform/foundation/KeyedArchive.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>
#include <gtest/gtest.h>

using namespace foundation;

namespace {

// The accented name cannot be stored as an ASCII string, and the integers run from ones that fit a
// single byte up to the largest signed 32-bit value, so several encodings are exercised at once.
const KeyedDictionary kHeader{{QStringLiteral("name"), QStringLiteral("Été 2026.final.txt")},
                              {QStringLiteral("fileNo"), qint64(2)},
                              {QStringLiteral("total"), qint64(3)},
                              {QStringLiteral("size"), qint64(2147483647)}};

// Feeds input to a program and returns what it prints. A failure is recorded with EXPECT because
// ASSERT cannot be used in a function that returns a value, so the caller still receives whatever
// output there was.
QByteArray run(const QString& program, const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    // Marks the end of the input. A program that reads its input to the end would otherwise wait
    // until the 30 seconds run out.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// The script's path comes from a compile-time definition. The command picks the direction:
// "decode" turns an archive into JSON, "encode" turns JSON into an archive.
QByteArray python(const char* command, const QByteArray& input)
{
    return run(QStringLiteral("python3"), {QStringLiteral(TD_KEYED_ARCHIVE_PY), QLatin1String(command)}, input);
}

// Converts to the form the Python script exchanges. The visitor is generic, so each type a value
// may hold must be one that QJsonObject can insert.
QJsonObject asJson(const KeyedDictionary& dictionary)
{
    QJsonObject object;
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it)
        std::visit([&](const auto& value) { object.insert(it.key(), value); }, it.value());
    return object;
}

} // namespace

TEST(KeyedArchive, ReadsBackWhatItWrites)
{
    const auto read = unarchiveObjectWithData(archivedDataWithRootObject(kHeader));
    ASSERT_TRUE(read.has_value()) << read.error().message.toStdString();
    EXPECT_EQ(*read, kHeader);
    // An empty dictionary is a valid archive and reads back as empty, not as an error.
    EXPECT_EQ(unarchiveObjectWithData(archivedDataWithRootObject({})).value(), KeyedDictionary{});
}

// Another program's plistlib reads our archive as the platform's archiver layout, and we read
// the one it writes (a mutable dictionary, UTF-16 strings, the smallest integer widths).
TEST(KeyedArchive, AgreesWithPythonPlistlib)
{
    // Each direction is checked on its own: first Python reads our bytes, then we read Python's.
    // JSON carries the expected values between the two.
    const QByteArray ours = archivedDataWithRootObject(kHeader);
    EXPECT_EQ(QJsonDocument::fromJson(python("decode", ours)).object(), asJson(kHeader));

    const QByteArray theirs = python("encode", QJsonDocument(asJson(kHeader)).toJson());
    const auto read = unarchiveObjectWithData(theirs);
    ASSERT_TRUE(read.has_value()) << read.error().message.toStdString();
    EXPECT_EQ(*read, kHeader);
}

TEST(KeyedArchive, PlistutilSeesTheArchiverLayout)
{
    const QString xml = QString::fromUtf8(
        run(QStringLiteral("plistutil"), {QStringLiteral("-f"), QStringLiteral("xml")}, archivedDataWithRootObject(kHeader)));
    // The tabs and line breaks are part of the match, since they tie each key to the value right
    // after it as plistutil prints them.
    for (const char* expected : {"<key>$archiver</key>\n\t<string>NSKeyedArchiver</string>",
                                 "<key>$version</key>\n\t<integer>100000</integer>", "<key>CF$UID</key>",
                                 "<string>$null</string>", "<key>NS.keys</key>", "<key>NS.objects</key>",
                                 "<string>NSDictionary</string>", "<string>Été 2026.final.txt</string>"})
        EXPECT_TRUE(xml.contains(QString::fromUtf8(expected))) << expected << "\n" << xml.toStdString();
}

// Bytes from a peer may be anything; each is refused with a message, never a partial dictionary.
TEST(KeyedArchive, RefusesWhatIsNotAFlatDictionaryArchive)
{
    const QByteArray good = archivedDataWithRootObject(kHeader);
    const QByteArray xml = run(QStringLiteral("plistutil"), {QStringLiteral("-f"), QStringLiteral("xml")}, good);
    // Changes one detail by way of XML and converts back, so the result is still a well-formed
    // binary list and is refused for its content, not its form. The check that the text was found
    // keeps a case from quietly testing an unchanged archive.
    auto edited = [&](const char* from, const char* to) {
        QByteArray text = xml;
        EXPECT_TRUE(text.contains(from)) << from;
        return run(QStringLiteral("plistutil"), {QStringLiteral("-f"), QStringLiteral("bin")}, text.replace(from, to));
    };
    auto fromPython = [](const char* json) { return python("encode", json); };

    // The first five cases are not a complete binary list at all; cutting 9 bytes damages the
    // trailer that closes the format. The others parse as lists but break a rule of the archive:
    // UID 127 points far beyond the objects that four entries need, and a list or a real is not a
    // value the flat dictionary accepts.
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("m")},
        {"bplist magic only", QByteArray("bplist00")},
        {"truncated", good.left(good.size() - 9)},
        {"xml, not binary", xml},
        {"a UID outside the objects", edited("<integer>1</integer>\n\t\t</dict>\n\t</dict>", "<integer>127</integer>\n\t\t</dict>\n\t</dict>")},
        {"another archiver", edited("NSKeyedArchiver", "NSArchiverX")},
        {"another version", edited("<integer>100000</integer>", "<integer>99999</integer>")},
        {"root is not a dictionary", edited("<string>NSDictionary</string>", "<string>NSArray</string>")},
        {"a value that is a list", fromPython(R"({"name": ["a"]})")},
        {"a value that is a real", fromPython(R"({"size": 1.5})")},
    };
    for (const auto& [what, bytes] : cases) {
        const auto read = unarchiveObjectWithData(bytes);
        ASSERT_FALSE(read.has_value()) << what;
        EXPECT_FALSE(read.error().message.isEmpty()) << what;
    }
}

// One reader serves every property list: the same list reads into the same tree whether it is
// XML or the binary form plistutil makes of it. (UIDs have no XML form; the keyed archives'
// tests read them.)
TEST(PropertyList, ReadsEveryKindAlikeFromXmlAndBinary)
{
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>name</key><string>Été</string>
	<key>empty</key><string></string>
	<key>bytes</key><data>AAEC/w==</data>
	<key>count</key><integer>42</integer>
	<key>below</key><integer>-3</integer>
	<key>ratio</key><real>1.5</real>
	<key>on</key><true/>
	<key>off</key><false/>
	<key>when</key><date>2026-12-17T10:20:30Z</date>
	<key>list</key><array><string>a</string><dict><key>b</key><integer>1</integer></dict><array/></array>
</dict>
</plist>
)";
    // The integers are written as qint64 because the types are compared too. The byte array is
    // given its length of 4, since it starts with a zero byte and would otherwise be taken as
    // empty.
    const QVariantMap expected{
        {QStringLiteral("name"), QStringLiteral("Été")},
        {QStringLiteral("empty"), QString()},
        {QStringLiteral("bytes"), QByteArray("\x00\x01\x02\xff", 4)},
        {QStringLiteral("count"), qint64(42)},
        {QStringLiteral("below"), qint64(-3)},
        {QStringLiteral("ratio"), 1.5},
        {QStringLiteral("on"), true},
        {QStringLiteral("off"), false},
        {QStringLiteral("when"), QDateTime(QDate(2026, 12, 17), QTime(10, 20, 30), Qt::UTC)},
        {QStringLiteral("list"),
         QVariantList{QStringLiteral("a"), QVariantMap{{QStringLiteral("b"), qint64(1)}}, QVariantList{}}},
    };
    const QByteArray binary = run(QStringLiteral("plistutil"), {QStringLiteral("-f"), QStringLiteral("bin")}, xml);
    // Confirms that the two inputs really are of different forms, so the loop below does not read
    // the same form twice.
    ASSERT_TRUE(isBinaryPropertyList(binary));
    ASSERT_FALSE(isBinaryPropertyList(xml));
    for (const QByteArray& bytes : {xml, binary}) {
        const auto read = propertyListWithData(bytes);
        ASSERT_TRUE(read.has_value()) << read.error().message.toStdString();
        const QVariantMap tree = read->toMap();
        // Comparing the key lists first catches missing and extra entries, which the loop over the
        // expected ones would not notice. Both maps are sorted, so the order in the file plays no
        // part.
        ASSERT_EQ(tree.keys(), expected.keys());
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            // Kinds stay apart: a string never reads as a number, nor an integer as a real.
            EXPECT_EQ(tree.value(it.key()).metaType(), it.value().metaType()) << it.key().toStdString();
            // QVariant compares numbers across types and would take 42 and 42.0 as equal, which is
            // why the type is checked separately above.
            EXPECT_EQ(tree.value(it.key()), it.value()) << it.key().toStdString();
        }
    }
}

TEST(PropertyList, RefusesWhatIsNoListAndListsNestedTooDeep)
{
    // Builds arrays inside one another: a depth of 2 gives two opening tags followed by two
    // closing ones.
    auto nested = [](int depth) {
        return "<plist version=\"1.0\">" + QByteArray("<array>").repeated(depth) + QByteArray("</array>").repeated(depth)
               + "</plist>";
    };
    // Depth must have a limit that still leaves room: 200 levels are read, while the 2000 below
    // are refused with a message.
    ASSERT_TRUE(propertyListWithData(nested(200)).has_value());
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("not a list")},
        {"bplist magic only", QByteArray("bplist00")},
        {"unclosed xml", QByteArray("<plist version=\"1.0\"><dict><key>a</key>")},
        {"nested too deep", nested(2000)},
    };
    for (const auto& [what, bytes] : cases) {
        const auto read = propertyListWithData(bytes);
        ASSERT_FALSE(read.has_value()) << what;
        EXPECT_FALSE(read.error().message.isEmpty()) << what;
    }
}
