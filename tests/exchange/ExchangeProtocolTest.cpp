#include "exchange/ExchangeProtocol.h"

#include "platform/foundation/KeyedArchive.h"
#include "support/TestHome.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <deque>
#include <gtest/gtest.h>

using namespace exchange;

namespace {

using Files = std::vector<OutgoingFile>;

template <class... F>
Files filesOf(F&&... files)
{
    Files all;
    (all.push_back(std::forward<F>(files)), ...);
    return all;
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

OutgoingFile memoryFile(const QString& name, const QByteArray& bytes, std::optional<qint64> announced = {})
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return OutgoingFile{name, announced.value_or(bytes.size()), std::move(buffer)};
}

struct Received {
    FileHeader header;
    QByteArray bytes;
};

// What a sender of these files announces.
AnnouncedBatch batchOf(const Files& files)
{
    AnnouncedBatch batch{qint32(files.size()), 0};
    for (const OutgoingFile& file : files)
        batch.bytes += file.size;
    return batch;
}

// Both sides of one exchange, joined by two in-order message queues as a session joins them.
struct Link : SenderObserver, ReceiverObserver {
    explicit Link(Files files, std::optional<AnnouncedBatch> announced = std::nullopt)
        : outgoing(std::move(files))
        , sender([this](const QByteArray& m) { sent(m); }, [this] { return nextFile(); },
                 qint32(outgoing.size()), *this)
        , receiver([this](const QByteArray& m) { toSender.push_back(m); }, workFolder(),
                   announced.value_or(batchOf(outgoing)), *this)
    {
    }

    static QString workFolder() { return testsupport::currentHome() + QStringLiteral("/tmp"); }

    void sent(const QByteArray& message)
    {
        if (message.startsWith("bplist00"))
            packetSizes.append(QList<qsizetype>());
        else
            packetSizes.back().append(message.size());
        toReceiver.push_back(message);
    }

    std::expected<std::optional<OutgoingFile>, ExchangeError> nextFile()
    {
        if (outgoing.empty())
            return std::nullopt;
        OutgoingFile file = std::move(outgoing.front());
        outgoing.erase(outgoing.begin());
        return file;
    }

    // Runs until neither side has anything to say, or until `limit` messages have reached the receiver.
    void pump(int limit = std::numeric_limits<int>::max())
    {
        while (!toReceiver.empty() || !toSender.empty()) {
            if (!toReceiver.empty()) {
                if (delivered == limit)
                    return;
                const QByteArray message = toReceiver.front();
                toReceiver.pop_front();
                ++delivered;
                receiver.packetReceived(message);
            }
            if (!toSender.empty()) {
                acknowledgements.append(toSender.front());
                toSender.pop_front();
                sender.acknowledgementReceived();
            }
        }
    }

    void senderDidAnnounce(const FileHeader& header) override { senderLabels.append(sendingLabel(header)); }
    void senderDidFinish() override { finished = true; }
    void senderDidFail(const ExchangeError& error) override { senderError = error.message; }
    void receiverDidAnnounce(const FileHeader& header) override
    {
        receiverAnnounced.append(header);
        receiverLabels.append(receivingLabel(header));
    }
    std::expected<void, ExchangeError> receiverDidReceiveFile(const FileHeader& header, const QString& workFile) override
    {
        QFile file(workFile);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        received.append({header, file.readAll()});
        return {};
    }
    void receiverDidFail(const ExchangeError& error) override { receiverError = error.message; }

    Files outgoing;
    std::deque<QByteArray> toReceiver, toSender;
    ExchangeSender sender;
    ExchangeReceiver receiver;
    int delivered = 0;
    QList<QList<qsizetype>> packetSizes; // data packets per file, as the sender sent them
    QList<QByteArray> acknowledgements;
    QStringList senderLabels, receiverLabels;
    QList<FileHeader> receiverAnnounced;
    QList<Received> received;
    bool finished = false;
    QString senderError, receiverError;
};

QStringList workFiles() { return QDir(Link::workFolder()).entryList(QDir::Files); }

} // namespace

// Each file costs one header, ceil(n / 512) data packets and one "m" for each of them; a file
// of 0 bytes is a header alone and the next file follows.
TEST(ExchangeProtocol, BatchArrivesWholeInPacketsOfAtMost512)
{
    const QList<std::pair<QByteArray, QList<qsizetype>>> cases = {
        {QByteArray(), {}},
        {randomBytes(512), {512}},
        {randomBytes(513), {512, 1}},
        {randomBytes(1024 * 1024), QList<qsizetype>(2048, 512)},
        {randomBytes(7), {7}},
    };
    Files files;
    for (qsizetype i = 0; i < cases.size(); ++i)
        files.push_back(memoryFile(QStringLiteral("f%1.bin").arg(i), cases[i].first));
    Link link(std::move(files));
    link.sender.start();
    link.pump();

    EXPECT_TRUE(link.finished);
    EXPECT_TRUE(link.senderError.isEmpty() && link.receiverError.isEmpty());
    ASSERT_EQ(link.received.size(), cases.size());
    qsizetype packets = 0;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const FileHeader expected{QStringLiteral("f%1.bin").arg(i), qint32(i + 1), qint32(cases.size()),
                                  qint32(cases[i].first.size())};
        EXPECT_EQ(link.received[i].header, expected) << i;
        EXPECT_EQ(link.received[i].bytes, cases[i].first) << i;
        EXPECT_EQ(link.packetSizes[i], cases[i].second) << i;
        packets += 1 + cases[i].second.size();
    }
    EXPECT_EQ(link.acknowledgements, QList<QByteArray>(packets, QByteArray("m")));
    EXPECT_TRUE(workFiles().isEmpty());
}

TEST(ExchangeProtocol, LabelsCountABatchAndNameASingleFile)
{
    Link batch(filesOf(memoryFile("a.txt", "1"), memoryFile("b.txt", "2"), memoryFile("c.txt", "3")));
    batch.sender.start();
    batch.pump();
    EXPECT_EQ(batch.senderLabels, QStringList({"1 of 3 a.txt", "2 of 3 b.txt", "3 of 3 c.txt"}));
    EXPECT_EQ(batch.receiverLabels, QStringList({"1 of 3", "2 of 3", "3 of 3"}));

    Link single(filesOf(memoryFile("only %d.txt", "x")));
    single.sender.start();
    single.pump();
    EXPECT_EQ(single.senderLabels, QStringList{"only %d.txt"});
    EXPECT_EQ(single.receiverLabels, QStringList{"only %d.txt"});
}

// The receiver keeps a file's bytes on disk as they come, and a link cut in the middle of a
// file leaves neither a received file nor its work file; files complete before it stay.
TEST(ExchangeProtocol, CutMidFileLeavesNothingOfThatFile)
{
    const QByteArray big = randomBytes(100 * 512);
    for (const bool byDisconnection : {true, false}) {
        testsupport::useFreshHome();
        auto link = std::make_unique<Link>(filesOf(memoryFile("done.txt", "ok"), memoryFile("big.bin", big)));
        link->sender.start();
        link->pump(2 + 1 + 40); // the first file whole (header, one packet), then the header and 40 packets of the second
        ASSERT_EQ(link->received.size(), 1);
        ASSERT_TRUE(link->receiver.isReceivingFile());
        const QStringList working = workFiles();
        ASSERT_EQ(working.size(), 1);
        EXPECT_EQ(QFileInfo(Link::workFolder() + u'/' + working.first()).size(), 40 * 512);

        if (byDisconnection)
            link->receiver.peerDisconnected();
        else
            link.reset(); // the screen closed
        EXPECT_TRUE(workFiles().isEmpty()) << byDisconnection;
        if (link) {
            EXPECT_EQ(link->received.size(), 1);
            EXPECT_FALSE(link->receiver.isReceivingFile());
        }
    }
}

// The header's size is a signed 32-bit field: the sender refuses a larger file with a message
// rather than announcing a wrong size. A file that shrinks after it was announced cannot
// deliver what was promised; one that grows sends only what was announced.
TEST(ExchangeProtocol, SenderDeliversExactlyWhatItAnnounced)
{
    Link huge(filesOf(memoryFile("huge.iso", "abc", qint64(1) << 31)));
    huge.sender.start();
    huge.pump();
    EXPECT_TRUE(huge.toReceiver.empty());
    EXPECT_TRUE(huge.received.isEmpty());
    EXPECT_TRUE(huge.senderError.contains("huge.iso") && huge.senderError.contains("2 GB")) << huge.senderError.toStdString();

    Link shrunk(filesOf(memoryFile("shrunk.txt", randomBytes(600), 1000)));
    shrunk.sender.start();
    shrunk.pump();
    EXPECT_TRUE(shrunk.senderError.contains("shrunk.txt"));
    EXPECT_TRUE(shrunk.received.isEmpty());
    EXPECT_FALSE(shrunk.finished);

    const QByteArray grown = randomBytes(700);
    Link longer(filesOf(memoryFile("grown.txt", grown, 600), memoryFile("next.txt", "n")));
    longer.sender.start();
    longer.pump();
    ASSERT_EQ(longer.received.size(), 2);
    EXPECT_EQ(longer.received[0].bytes, grown.left(600));
    EXPECT_EQ(longer.received[1].bytes, "n");
}

TEST(ExchangeProtocol, ReceiverRefusesWhatIsNotAHeader)
{
    auto header = [](qint64 size, const char* nameKey = "name") {
        return foundation::archivedDataWithRootObject({{QLatin1String(nameKey), QStringLiteral("x")},
                                                       {QStringLiteral("fileNo"), qint64(1)},
                                                       {QStringLiteral("total"), qint64(1)},
                                                       {QStringLiteral("size"), size}});
    };
    const std::pair<const char*, QByteArray> cases[] = {
        {"a data packet first", QByteArray("hello")},
        {"a negative size", header(-1)},
        {"a size beyond 32 bits", header(qint64(1) << 32)},
        {"no name", header(3, "title")},
    };
    for (const auto& [what, packet] : cases) {
        Link link{Files()};
        link.receiver.packetReceived(packet);
        EXPECT_FALSE(link.receiverError.isEmpty()) << what;
        EXPECT_TRUE(link.toSender.empty()) << what; // not acknowledged
        link.receiver.packetReceived(header(0));
        EXPECT_TRUE(link.received.isEmpty()) << what;
        EXPECT_TRUE(workFiles().isEmpty()) << what;
    }
    EXPECT_EQ(decodeFileHeader(header(5)).value(), (FileHeader{"x", 1, 1, 5}));
}

// A peer that breaks the word it gave: a packet over 512 bytes or past the rest of its file, an
// empty one, more files or more bytes than the batch it announced. The exchange ends with a
// message and the refused packet is not acknowledged; the file in flight goes with its work
// file, the one completed before stays.
TEST(ExchangeProtocol, ReceiverHoldsThePeerToWhatItAnnounced)
{
    const auto header = [](const char* name, qint32 size) { return encodeFileHeader({name, 1, 1, size}); };
    const struct {
        const char* what;
        AnnouncedBatch batch;
        QList<QByteArray> packets; // the last one is refused
        const char* told;
    } cases[] = {
        {"a packet over 512 bytes", {2, 3000}, {header("a.txt", 1), "a", header("b.bin", 2000), QByteArray(512, 'x'), QByteArray(513, 'x')},
         "a packet of 513 bytes"},
        {"an empty packet", {2, 11}, {header("a.txt", 1), "a", header("b.bin", 10), ""}, "a packet of 0 bytes"},
        {"more than the rest of the file", {2, 1001},
         {header("a.txt", 1), "a", header("b.bin", 1000), QByteArray(512, 'x'), QByteArray(489, 'x')},
         "more of b.bin than the 1000 bytes it announced"},
        {"more files than announced", {1, 100}, {header("a.txt", 1), "a", header("b.bin", 1)}, "more files than the 1 it announced"},
        {"more bytes than announced", {2, 10}, {header("a.txt", 1), "a", header("b.bin", 10)}, "more bytes than the 10 it announced"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Link link(Files(), c.batch);
        for (const QByteArray& packet : c.packets)
            link.receiver.packetReceived(packet);
        EXPECT_TRUE(link.receiverError.contains(c.told)) << link.receiverError.toStdString();
        ASSERT_EQ(link.received.size(), 1);
        EXPECT_EQ(link.received[0].bytes, "a");
        EXPECT_EQ(link.toSender.size(), size_t(c.packets.size() - 1));
        EXPECT_FALSE(link.receiver.isReceivingFile());
        EXPECT_TRUE(workFiles().isEmpty());
    }
}

// The numbers in a header are the peer's to choose: the receiver counts the files for itself
// (what dates them), against the batch it accepted; a peer's name shows as one bounded line.
TEST(ExchangeProtocol, ReceiverCountsForItselfAndShowsNamesFit)
{
    Link link(Files(), AnnouncedBatch{2, 2});
    link.receiver.packetReceived(encodeFileHeader({"one.txt", 3000, 1, 1}));
    link.receiver.packetReceived("1");
    link.receiver.packetReceived(encodeFileHeader({"two.txt", -5, 7, 1}));
    link.receiver.packetReceived("2");
    ASSERT_EQ(link.received.size(), 2);
    EXPECT_EQ(link.received[0].header, (FileHeader{"one.txt", 1, 2, 1}));
    EXPECT_EQ(link.received[1].header, (FileHeader{"two.txt", 2, 2, 1}));
    EXPECT_EQ(link.receiverLabels, QStringList({"1 of 2", "2 of 2"}));

    const FileHeader odd{QString::fromUtf8("in\nvoice\u202Efdp.exe"), 1, 1, 1};
    EXPECT_EQ(receivingLabel(odd), "invoicefdp.exe");
    EXPECT_EQ(sendingLabel(odd), "invoicefdp.exe");
    EXPECT_EQ(receivingLabel({QString(300, u'n'), 1, 1, 1}).size(), 64);
}

// A peer's name names the document, never the place of its file.
TEST(ExchangeProtocol, PeerNameBecomesNameAndExtensionOnly)
{
    const struct {
        QString sent;
        QString name;
        QString ext;
    } cases[] = {
        {"../../x.txt", "x", "txt"},
        {"..\\..\\Windows\\evil.DLL", "evil", "dll"},
        {"/etc/passwd", "passwd", ""},
        {"report.final.PDF", "report.final", "pdf"},
        {"README", "README", ""},
        {"..", ".", ""},
        {"dir/", "", ""},
        {QString::fromUtf8("a\0b.t\0xt", 8), "ab", "txt"},
        {"x.a/../../f", "f", ""},
        {QString::fromUtf8("re\nport\u202Efdp.EXE"), "reportfdp", "exe"},
    };
    for (const auto& c : cases) {
        const ReceivedName got = documentNameForReceivedFile(c.sent);
        EXPECT_EQ(got.name, c.name) << c.sent.toStdString();
        EXPECT_EQ(got.ext, c.ext) << c.sent.toStdString();
        EXPECT_FALSE(got.ext.contains(u'/') || got.ext.contains(u'\\') || got.ext.contains(u'\0'));
    }
    // A name as long as a peer likes is bounded, its extension kept.
    const ReceivedName got = documentNameForReceivedFile(QString(1000, u'n') + ".txt");
    EXPECT_EQ(got.ext, "txt");
    EXPECT_LE(got.name.size() + 1 + got.ext.size(), 255);
}
