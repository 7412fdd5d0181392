/*
 * Checks the Base64 functions first against fixed cases, then at the edges of the caller's buffer,
 * and last against the coreutils programs. The checks lean on each other: the buffer routine is
 * compared with the string encoders, and those are compared with base64 and basenc. Round trips
 * tie the decoders to the encoders. The random data comes from fixed seeds, so a failing length
 * fails again on the next run.
 */
#include "core/Base64Additions.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string_view>

namespace {

using namespace Base64Additions;
using namespace std::literals;

// Spells out bytes that are awkward in a text literal: "fbff" gives the two bytes FB and FF.
QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

TEST(Base64Test, EncodesTheListedCases)
{
    struct Case {
        QByteArray data;
        const char* standard;
        const char* webSafe;
    };
    // FB FF splits into the six-bit values 62, 63 and 60, giving "+/8" and one pad. The last three
    // rows aim at 62 and 63, the two values on which the alphabets differ; padding is kept in both
    // forms.
    const Case cases[] = {
        {QByteArray(), "", ""},
        {"a", "YQ==", "YQ=="},
        {"ab", "YWI=", "YWI="},
        {"abc", "YWJj", "YWJj"},
        {hex("fbff"), "+/8=", "-_8="},
        {hex("fbefbe"), "++++", "----"},
        {hex("ffffff"), "////", "____"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encodeBase64ForData(c.data), QLatin1String(c.standard)) << c.standard;
        EXPECT_EQ(encodeWebSafeBase64ForData(c.data), QLatin1String(c.webSafe)) << c.webSafe;
    }
}

TEST(Base64Test, DecodesLeniently)
{
    struct Case {
        // A view carries its length, so the case with a NUL in the middle is not cut short there.
        std::u16string_view text;
        QByteArray standard;
        QByteArray webSafe;
    };
    // Foreign ASCII characters are skipped, the first "=" ends the text, and a character beyond
    // ASCII empties the whole result. In the standard column "-_8=" loses its first two
    // characters, and the lone "8" left over is too little for a byte.
    const Case cases[] = {
        {u""sv, QByteArray(), QByteArray()},
        {u"YWJj"sv, "abc", "abc"},
        {u"YQ=="sv, "a", "a"},
        {u"YQ"sv, "a", "a"},
        {u"YWI"sv, "ab", "ab"},
        {u"YW Jj"sv, "abc", "abc"},
        {u"\tY\nW\vJ\fj\r "sv, "abc", "abc"},
        {u"YWJj\r\nYWJj"sv, "abcabc", "abcabc"},
        {u"YWJj=YWJj"sv, "abc", "abc"},
        {u"YQ=YWJj"sv, "a", "a"},
        {u"=YWJj"sv, QByteArray(), QByteArray()},
        {u"YWJjY"sv, "abc", "abc"}, // a lone final character gives nothing
        {u"Y"sv, QByteArray(), QByteArray()},
        {u"+/8="sv, hex("fbff"), hex("fbff")},
        {u"-_8="sv, QByteArray(), hex("fbff")},
        {u"Y!W*J.j"sv, "abc", "abc"},
        {u"YW\0Jj"sv, "abc", "abc"},
        {u"YWJjé"sv, QByteArray(), QByteArray()},
        {u"\u00a0YWJj"sv, QByteArray(), QByteArray()},
    };
    for (const Case& c : cases) {
        const auto text = QString::fromUtf16(c.text.data(), qsizetype(c.text.size()));
        EXPECT_EQ(decodeBase64ForString(text), c.standard) << text.toStdString();
        EXPECT_EQ(decodeWebSafeBase64ForString(text), c.webSafe) << text.toStdString();
    }
}

TEST(Base64Test, SharedRoutineChecksTheCapacityAndNeverWritesPastTheText)
{
    std::mt19937 random(7);
    // The sizes sit around multiples of 54, because 54 bytes make 72 characters, one full line.
    for (size_t n : {0, 1, 2, 3, 53, 54, 55, 56, 107, 108, 109, 300}) {
        QByteArray input(qsizetype(n), Qt::Uninitialized);
        for (char& b : input)
            b = char(random());
        const auto* in = reinterpret_cast<const uint8_t*>(input.constData());
        const size_t reckoned = reckonedBase64Size(n);
        const size_t c = (n + 2) / 3 * 4;
        // Two characters are reckoned for each full line, even a last one that gets no break: 54
        // bytes make 72 characters but reckon as 74, and 55 bytes make 76 and reckon as 78.
        EXPECT_EQ(reckoned, c / 72 * 74 + c % 72) << n;

        for (bool wrap : {false, true}) {
            // "#" is not in the Base64 alphabet, so a byte written anywhere shows. The eight extra
            // places catch writing past the reckoned size.
            std::vector<char> buffer(reckoned + 8, '#');
            // One short of the reckoned size must be refused with wrapping on or off, although 73
            // would hold the 72 unwrapped characters of 54 bytes. For no input there is nothing to
            // take away, and 0 - 1 would wrap round.
            size_t capacity = reckoned - (reckoned > 0 ? 1 : 0);
            if (reckoned > 0) {
                EXPECT_FALSE(Base64EncodeData1(in, n, buffer.data(), &capacity, wrap)) << n;
                EXPECT_EQ(capacity, reckoned - 1);
                EXPECT_EQ(std::count(buffer.begin(), buffer.end(), '#'), qsizetype(buffer.size())) << n;
            }
            // The capacity goes in as the room available and comes back as the number of
            // characters written. From that point on the buffer must be untouched, so no
            // terminating NUL is written either.
            capacity = reckoned;
            ASSERT_TRUE(Base64EncodeData1(in, n, buffer.data(), &capacity, wrap)) << n;
            const QString expected = wrap ? encodeWrappedBase64ForData(input) : encodeBase64ForData(input);
            EXPECT_EQ(QString::fromLatin1(buffer.data(), qsizetype(capacity)), expected) << n << wrap;
            EXPECT_TRUE(std::all_of(buffer.begin() + qsizetype(capacity), buffer.end(), [](char ch) { return ch == '#'; }))
                << n << wrap;
        }
    }
}

TEST(Base64Test, WrappedTextBreaksAfterEvery72CharactersButTheLast)
{
    EXPECT_EQ(encodeWrappedBase64ForData(QByteArray(54, 'a')), encodeBase64ForData(QByteArray(54, 'a')));
    const QString two = encodeWrappedBase64ForData(QByteArray(55, 'a'));
    // 55 bytes make 76 characters: a line of 72, the two-character break and a last line of 4.
    EXPECT_EQ(two.size(), 72 + 2 + 4);
    EXPECT_EQ(two.mid(72, 2), QStringLiteral("\r\n"));
    EXPECT_EQ(decodeBase64ForString(two), QByteArray(55, 'a'));
}

// Every length from 0 to 1000 round-trips in all three forms, and a sample of them, dense
// where the padding and the line breaks change, agrees with coreutils. Spawning coreutils
// costs milliseconds a run here, too much for all 3000.
TEST(Base64Test, AgreesWithCoreutilsOnRandomBuffers)
{
    constexpr int kMaxLength = 1000;
    std::mt19937 random(20240601);
    std::vector<QByteArray> inputs;
    for (int n = 0; n <= kMaxLength; ++n) {
        QByteArray data(n, Qt::Uninitialized);
        for (char& b : data)
            b = char(random());
        // The input at index n is n bytes long; the loops below rely on that when they use a
        // length as an index.
        inputs.push_back(data);
    }
    for (const QByteArray& data : inputs) {
        ASSERT_EQ(decodeBase64ForString(encodeBase64ForData(data)), data) << data.size();
        ASSERT_EQ(decodeBase64ForString(encodeWrappedBase64ForData(data)), data) << data.size();
        ASSERT_EQ(decodeWebSafeBase64ForString(encodeWebSafeBase64ForData(data)), data) << data.size();
    }

    // A set, because the ranges overlap: 53 to 56 come from both of the first two loops.
    std::set<int> sample;
    for (int n = 0; n <= 60; ++n)
        sample.insert(n);
    for (int line = 54; line <= kMaxLength; line += 54)
        for (int n = line - 1; n <= line + 2; ++n)
            sample.insert(n);
    // 998, 999 and 1000 leave remainders 2, 0 and 1 when divided by 3, so each kind of padding is
    // met at the longest lengths.
    for (int n = kMaxLength - 2; n <= kMaxLength; ++n)
        sample.insert(n);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* sub : {"in", "std", "url", "wrap"})
        ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromLatin1(sub)));
    // Each input is named by its length. The file object closes at the end of its pass, so the
    // data is on disk before the shell reads it.
    for (int n : sample) {
        QFile f(dir.filePath(QStringLiteral("in/%1").arg(n)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(inputs[size_t(n)]), n);
    }

    QProcess shell;
    // One shell handles the whole sample. The second "sh" becomes $0 and the directory $1, which
    // keeps the path out of the script text. The first failing command ends the loop with exit
    // code 1.
    shell.start(QStringLiteral("sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("cd \"$1\" && for f in in/*; do b=${f#in/}; "
                                "base64 -w 0 \"$f\" > std/$b && basenc --base64url -w 0 \"$f\" > url/$b && "
                                "base64 -w 72 \"$f\" > wrap/$b || exit 1; done"),
                 QStringLiteral("sh"), dir.path()});
    ASSERT_TRUE(shell.waitForFinished(120000));
    ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();

    const auto read = [&](const char* sub, int n) {
        QFile f(dir.filePath(QStringLiteral("%1/%2").arg(QLatin1String(sub)).arg(n)));
        // "<" is not a Base64 character, so an unreadable file can never match. An empty string
        // would pass for length 0, where empty output is correct.
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QStringLiteral("<missing>");
    };
    for (int n : sample) {
        const QByteArray& data = inputs[size_t(n)];
        ASSERT_EQ(encodeBase64ForData(data), read("std", n)) << n;
        ASSERT_EQ(encodeWebSafeBase64ForData(data), read("url", n)) << n;
        // coreutils ends every line, the last included, with a bare line feed.
        QString wrapped = encodeWrappedBase64ForData(data);
        wrapped.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // For empty input base64 writes nothing at all, not even a line feed.
        if (!wrapped.isEmpty())
            wrapped += QLatin1Char('\n');
        ASSERT_EQ(wrapped, read("wrap", n)) << n;
    }
}

} // namespace
