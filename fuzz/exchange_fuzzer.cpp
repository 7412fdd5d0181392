// libFuzzer target over the receiving side of the nearby exchange, fed what another program may
// send: the batch its greeting announced (32-bit file count, 64-bit byte count, big-endian),
// then packets, each a 16-bit big-endian length and its bytes (headers and data alike). Whatever
// comes, the receiver takes no more files or bytes than announced, every file it hands over
// holds exactly its header's size, and after refusing a packet it says nothing more.
#include "exchange/ExchangeProtocol.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::size_t kBatchSize = 4 + 8;

struct Observer : exchange::ReceiverObserver {
    exchange::AnnouncedBatch batch;
    qint32 files = 0;
    qint64 bytes = 0;
    bool failed = false;

    std::expected<void, exchange::ExchangeError> receiverDidReceiveFile(const exchange::FileHeader& header,
                                                                        const QString& workFile) override
    {
        ++files;
        bytes += header.size;
        if (failed || files > batch.files || bytes > batch.bytes || header.fileNo != files || header.total != batch.files
            || QFileInfo(workFile).size() != header.size)
            std::abort();
        return {};
    }
    void receiverDidFail(const exchange::ExchangeError& error) override
    {
        if (failed || error.message.isEmpty())
            std::abort();
        failed = true;
    }
};

const QString& workFolder()
{
    static const QTemporaryDir folder;
    static const QString path = folder.path();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString& folder = workFolder();
    if (size < kBatchSize)
        return 0;
    Observer observer;
    observer.batch.files = qint32(qFromBigEndian<quint32>(data) & 0x7fffffff);
    observer.batch.bytes = qint64(qFromBigEndian<quint64>(data + 4) & 0x7fffffffffffffff);
    int acknowledgements = 0;
    int acknowledgedAfterFailing = 0;
    {
        exchange::ExchangeReceiver receiver(
            [&](const QByteArray& message) {
                if (message != QByteArray(1, exchange::acknowledgementByte))
                    std::abort();
                ++acknowledgements;
                acknowledgedAfterFailing += observer.failed;
            },
            folder, observer.batch, observer);
        int packets = 0;
        for (std::size_t at = kBatchSize; at + 2 <= size; ++packets) {
            const std::size_t length = std::min<std::size_t>(qFromBigEndian<quint16>(data + at), size - at - 2);
            receiver.packetReceived(QByteArray(reinterpret_cast<const char*>(data + at + 2), qsizetype(length)));
            at += 2 + length;
        }
        if (acknowledgedAfterFailing > 0 || acknowledgements > packets)
            std::abort();
    }
    // Whatever was left half-received went with the receiver.
    if (!QDir(folder).isEmpty())
        std::abort();
    return 0;
}
