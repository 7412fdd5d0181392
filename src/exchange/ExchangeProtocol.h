#pragma once
// The nearby-device file exchange without screens or sockets: the sending and the receiving
// side as state machines over a "send one message" function, so two of them can be paired in a
// test as over a real session.
//
// On the link the sender speaks first: a file header, then data packets of 1 to 512 bytes,
// each answered by the one-byte acknowledgement "m"; the sender learns that a file is done from
// its next read, and the receiver that the batch is done from the peer's disconnection. The
// receiver takes no more files and bytes than the sender announced before the exchange, and no
// packet beyond the 512 bytes or the rest of its file: either ends the exchange.
#include <QByteArray>
#include <QString>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

class QIODevice;

namespace exchange {

struct ExchangeError {
    QString message; // a sentence for the user
};

inline constexpr qsizetype maximumDataPacket = 512;
inline constexpr char acknowledgementByte = 'm';

// The header's fields are the wire's 32-bit integers; a file of 2 GiB or more cannot be announced.
struct FileHeader {
    QString name;
    qint32 fileNo = 0;
    qint32 total = 0;
    qint32 size = 0;
    friend bool operator==(const FileHeader&, const FileHeader&) = default;
};
[[nodiscard]] QByteArray encodeFileHeader(const FileHeader& header);
[[nodiscard]] std::expected<FileHeader, ExchangeError> decodeFileHeader(const QByteArray& packet);

// What a name sent by a peer becomes in the library: a document name and an extension, never a
// path. Whatever precedes the last "/" or "\" is dropped, control characters are removed and
// the length bounded as wherever a peer's text is shown; the extension is what follows the
// last dot, lower-cased.
struct ReceivedName {
    QString name;
    QString ext;
};
ReceivedName documentNameForReceivedFile(const QString& peerName);

// The progress alerts' texts: the sender shows the name in a batch, the receiver only counts.
// A name is shown as plain text, fit to show.
QString sendingLabel(const FileHeader& header);
QString receivingLabel(const FileHeader& header);

using SendMessage = std::function<void(const QByteArray&)>;

struct OutgoingFile {
    QString name;
    qint64 size = 0;
    std::unique_ptr<QIODevice> data; // open for reading, positioned at the first byte
};

class SenderObserver {
public:
    virtual ~SenderObserver() = default;
    virtual void senderDidAnnounce(const FileHeader&) {}
    virtual void senderDidProgress(qint64 /*sent*/, qint64 /*size*/) {}
    virtual void senderDidFinish() = 0;
    virtual void senderDidFail(const ExchangeError& error) = 0;
};

class ExchangeSender {
public:
    // The next item of the batch; none when the batch is done; an error for an item that
    // cannot be sent, which ends the exchange.
    using NextFile = std::function<std::expected<std::optional<OutgoingFile>, ExchangeError>()>;

    ExchangeSender(SendMessage send, NextFile next, qint32 total, SenderObserver& observer);
    ~ExchangeSender();

    void start();
    // Every packet from the receiver counts as an acknowledgement; its content is not read.
    void acknowledgementReceived();
    bool isDone() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The batch the sender announced before the exchange, which the receiving user accepted.
struct AnnouncedBatch {
    qint32 files = 0;
    qint64 bytes = 0;
};

class ReceiverObserver {
public:
    virtual ~ReceiverObserver() = default;
    // The header as received, but for `fileNo` and `total`: the file's position among those
    // received and the announced count, never numbers the peer chose.
    virtual void receiverDidAnnounce(const FileHeader&) {}
    virtual void receiverDidProgress(qint64 /*received*/, qint64 /*size*/) {}
    // `workFile` holds every byte of the announced file; the observer moves it where it belongs.
    // Whatever is left there afterwards is removed.
    [[nodiscard]] virtual std::expected<void, ExchangeError> receiverDidReceiveFile(const FileHeader& header,
                                                                                    const QString& workFile) = 0;
    virtual void receiverDidFail(const ExchangeError& error) = 0;
};

class ExchangeReceiver {
public:
    // Incoming bytes go straight to a work file in `workFolder`, never held whole in memory.
    ExchangeReceiver(SendMessage send, const QString& workFolder, const AnnouncedBatch& announced,
                     ReceiverObserver& observer);
    // A file not yet complete is dropped with its work file.
    ~ExchangeReceiver();

    void packetReceived(const QByteArray& packet);
    void peerDisconnected();
    bool isReceivingFile() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace exchange
