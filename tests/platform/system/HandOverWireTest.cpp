/*
 * Checks the byte format that carries a list of arguments from one process to another.
 * encodeHandOver() writes a four-byte big-endian length and then the arguments, each ended by a
 * NUL; HandOverReader takes the stream in pieces of whatever size and returns the messages
 * completed so far. Both sides enforce the same limits on size and argument count, so the encoder
 * refuses what the reader would.
 */
#include "platform/system/HandOverWire.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace {

QByteArray encoded(const QStringList& arguments)
{
    auto frame = sys::encodeHandOver(arguments);
    EXPECT_TRUE(frame) << (frame ? "" : frame.error().message.toStdString());
    return frame.value_or(QByteArray());
}

// Builds only the length prefix, so that tests can announce a body that is wrong or never comes:
// header(3) gives the bytes 00 00 00 03.
QByteArray header(quint32 size)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(size, bytes.data());
    return bytes;
}

TEST(HandOverReader, TakesEveryMessageHoweverTheBytesAreCut)
{
    // The list without arguments and the empty argument must both survive, and the non-ASCII name
    // has multi-byte UTF-8 characters that small cuts split.
    const QList<QStringList> sent = {
        {"/home/me/desk", "Report 2011.pdf", "td://auth?&frob=72157"},
        {},
        {"", QString::fromUtf8("Über/naïve ✓.txt")},
    };
    QByteArray stream;
    for (const QStringList& message : sent)
        stream += encoded(message);

    // Cuts of 1 and 3 split the four-byte length itself; the last delivers all messages in a
    // single call.
    for (const qsizetype cut : {qsizetype(1), qsizetype(3), qsizetype(7), stream.size()}) {
        sys::HandOverReader reader;
        QList<QStringList> received;
        for (qsizetype at = 0; at < stream.size(); at += cut) {
            auto messages = reader.feed(QByteArrayView(stream).sliced(at, std::min(cut, stream.size() - at)));
            ASSERT_TRUE(messages) << messages.error().message.toStdString();
            received += *messages;
        }
        EXPECT_EQ(received, sent) << "in pieces of " << cut;
    }
}

TEST(HandOverReader, AMessageOfTheLargestSizeTrickledByteByByteArrivesWhole)
{
    // Each byte is looked at once: read again from the start on every byte, this would never end.
    const QString path = QString(sys::kHandOverMaxBytes - 64, QLatin1Char('p'));
    // The 64 bytes held back leave room for the "/" argument and the NULs, which count towards the
    // size.
    const QByteArray stream = encoded({"/", path});
    sys::HandOverReader reader;
    QList<QStringList> received;
    for (const char byte : stream) {
        auto messages = reader.feed(QByteArrayView(&byte, 1));
        ASSERT_TRUE(messages);
        received += *messages;
    }
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first(), (QStringList{"/", path}));
}

TEST(HandOverReader, RefusesWhatIsNoHandOverAsSoonAsItShows)
{
    // In the last case every zero byte ends an empty argument, which makes one argument more than
    // the limit.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        // Refused on the length alone, before any of the body is asked for or kept.
        {"a length near 4 GiB", header(0xfffffffe)},
        {"one byte over the limit", header(quint32(sys::kHandOverMaxBytes) + 1)},
        {"an argument cut short", header(3) + "abc"},
        {"too many arguments", header(quint32(sys::kHandOverMaxArguments) + 1)
                                   + QByteArray(sys::kHandOverMaxArguments + 1, '\0')},
    };
    for (const auto& c : cases) {
        sys::HandOverReader reader;
        // A good message before the bad one still arrives.
        auto first = reader.feed(encoded({"ok"}));
        ASSERT_TRUE(first);
        EXPECT_EQ(*first, (QList<QStringList>{{"ok"}}));
        EXPECT_FALSE(reader.feed(c.bytes)) << c.what;
    }
}

TEST(HandOverReader, RefusesToSendWhatCannotBeReadBack)
{
    EXPECT_FALSE(sys::encodeHandOver({QString("a") + QChar(0) + "b"})) << "a NUL would split the argument";
    // The text alone fills the limit, so its closing NUL takes the message one byte over.
    EXPECT_FALSE(sys::encodeHandOver({QString(sys::kHandOverMaxBytes, QLatin1Char('x'))}));
    EXPECT_FALSE(sys::encodeHandOver(QStringList(sys::kHandOverMaxArguments + 1, "a")));
    EXPECT_TRUE(sys::encodeHandOver(QStringList(sys::kHandOverMaxArguments, "a")));
}

} // namespace
