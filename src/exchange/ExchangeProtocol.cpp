/*
 * The sender takes items from a supplied function and sends one packet per step, an archived
 * header or a slice of file data, and then waits: the first step comes from start(), the later
 * ones from acknowledgementReceived(). The receiver reads a packet as a header or as data only by
 * whether a file is in flight, and acknowledges it once it is fully handled. So one packet travels
 * at a time and packets need no type mark. Failures are returned as values up to one place on the
 * receiving side, and both sides stop for good after the first one.
 */
#include "exchange/ExchangeProtocol.h"

#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Localization.h"
#include "platform/peers/ShownText.h"

#include <QDir>
#include <QIODevice>
#include <QTemporaryFile>
#include <limits>

namespace exchange {
namespace {

using foundation::localizedString;

// The English text is the lookup key, so the detail goes in only after translation. The result
// converts to any std::expected with this error type; callers that need the bare ExchangeError
// take .error() from it.
std::unexpected<ExchangeError> failure(const char* english, const QString& detail = QString())
{
    QString message = localizedString(english);
    if (!detail.isEmpty())
        message.replace(QLatin1String("%@"), detail);
    return std::unexpected(ExchangeError{message});
}

// A missing entry, one of another type and one outside 32 bits all give nullopt. The range is
// checked before the cast, so 2147483648 is refused instead of wrapping to a negative number.
std::optional<qint32> int32Entry(const foundation::KeyedDictionary& dictionary, const QString& key)
{
    const auto it = dictionary.find(key);
    if (it == dictionary.end() || !std::holds_alternative<qint64>(*it))
        return std::nullopt;
    const qint64 value = std::get<qint64>(*it);
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

// Changes the string in place and replaces one occurrence per call, so repeated calls fill equal
// placeholders from left to right: "%d of %d" with 2 and then 5 becomes "2 of %d", then "2 of 5".
QString& fillFirst(QString& format, QLatin1StringView placeholder, const QString& value)
{
    const qsizetype at = format.indexOf(placeholder);
    return at < 0 ? format : format.replace(at, placeholder.size(), value);
}

// The counts are filled before the name, so a name that holds "%d" keeps it.
QString countedLabel(const char* english, const FileHeader& header)
{
    QString label = localizedString(english);
    fillFirst(label, QLatin1StringView("%d"), QString::number(header.fileNo));
    fillFirst(label, QLatin1StringView("%d"), QString::number(header.total));
    // The receiving label has no "%@", so this step leaves it as it is.
    return fillFirst(label, QLatin1StringView("%@"), peers::shownText(header.name));
}

// A document's name need not fit a question, but stays a name: the longest a file system takes.
constexpr qsizetype kLongestReceivedName = 255;

bool isSingleFile(const FileHeader& header) { return header.fileNo == 1 && header.total == 1; }

} // namespace

QByteArray encodeFileHeader(const FileHeader& header)
{
    // The numbers are widened to qint64 because decodeFileHeader accepts only that type for them.
    return foundation::archivedDataWithRootObject({{QStringLiteral("name"), header.name},
                                                   {QStringLiteral("fileNo"), qint64(header.fileNo)},
                                                   {QStringLiteral("total"), qint64(header.total)},
                                                   {QStringLiteral("size"), qint64(header.size)}});
}

std::expected<FileHeader, ExchangeError> decodeFileHeader(const QByteArray& packet)
{
    const auto dictionary = foundation::unarchiveObjectWithData(packet);
    if (!dictionary)
        return failure("The other device sent a file announcement this program cannot read.");
    // The integer default makes an absent name fail the string check below, just like a name of
    // the wrong type.
    const auto name = dictionary->value(QStringLiteral("name"), qint64(0));
    const auto fileNo = int32Entry(*dictionary, QStringLiteral("fileNo"));
    const auto total = int32Entry(*dictionary, QStringLiteral("total"));
    const auto size = int32Entry(*dictionary, QStringLiteral("size"));
    // A negative size would lower the receiver's running byte total, so it is refused here. fileNo
    // and total may hold any 32-bit value, since the receiver overwrites them.
    if (!std::holds_alternative<QString>(name) || !fileNo || !total || !size || *size < 0)
        return failure("The other device sent a file announcement this program cannot read.");
    return FileHeader{std::get<QString>(name), *fileNo, *total, *size};
}

ReceivedName documentNameForReceivedFile(const QString& peerName)
{
    // With no separator both searches give -1, and the cut starts at 0 and keeps the whole name.
    // For "a\b/Notes.TXT" the later separator wins, leaving "Notes.TXT", which is split into
    // "Notes" and "txt".
    const QString base = peers::shownText(peerName.mid(qMax(peerName.lastIndexOf(u'/'), peerName.lastIndexOf(u'\\')) + 1),
                                          kLongestReceivedName);
    const qsizetype dot = base.lastIndexOf(u'.');
    if (dot < 0)
        return {base, QString()};
    return {base.left(dot), base.mid(dot + 1).toLower()};
}

QString sendingLabel(const FileHeader& header)
{
    return isSingleFile(header) ? peers::shownText(header.name) : countedLabel("%d of %d %@", header);
}

QString receivingLabel(const FileHeader& header)
{
    return isSingleFile(header) ? peers::shownText(header.name) : countedLabel("%d of %d", header);
}

// --- sending ---------------------------------------------------------------------------------

struct ExchangeSender::Private {
    Private(SendMessage send_, NextFile next_, qint32 total_, SenderObserver& observer_)
        : send(std::move(send_)), next(std::move(next_)), total(total_), observer(observer_)
    {
    }

    SendMessage send;
    NextFile next;
    qint32 total = 0;
    SenderObserver& observer;
    // Number of the file last announced, counted from 1; 0 means that nothing has been announced
    // yet, which start() relies on.
    qint32 currentFileSendIndex = 0;
    // Its data pointer is null while no file is in flight.
    OutgoingFile current;
    qint64 m_bytesSent = 0;
    bool done = false;

    void sendNextFile();
    void sendData();
    void fail(const ExchangeError& error)
    {
        // Set before the observer is told, so an acknowledgement that arrives during or after that
        // call does nothing.
        done = true;
        current = {};
        observer.senderDidFail(error);
    }
};

void ExchangeSender::Private::sendNextFile()
{
    // Three outcomes: an error ends the exchange, an empty optional is the normal end of the
    // batch, and a value is the next file.
    auto item = next();
    if (!item)
        return fail(item.error());
    if (!*item) {
        done = true;
        return observer.senderDidFinish();
    }
    current = std::move(**item);
    if (!current.data)
        return fail(failure("%@ could not be read.", current.name).error());
    // Must come before the narrowing to qint32 in the header; 2147483647 bytes is the largest size
    // that passes.
    if (current.size > std::numeric_limits<qint32>::max())
        return fail(failure("%@ is too large to send: files of 2 GB or more cannot be announced to the other device.",
                            current.name).error());
    ++currentFileSendIndex;
    m_bytesSent = 0;
    const FileHeader header{current.name, currentFileSendIndex, total, qint32(current.size)};
    send(encodeFileHeader(header));
    observer.senderDidAnnounce(header);
}

// Reads no further than the announced size: the receiver counts bytes, so a file that grew
// meanwhile must not spill into what it takes for the next header. One that shrank cannot
// deliver what was announced, and ends the exchange.
void ExchangeSender::Private::sendData()
{
    // A file of 1200 bytes goes out as 512, 512 and 176. The acknowledgement of the last packet
    // then finds nothing left, the buffer is empty, and the next file begins. An empty file gets
    // there on the acknowledgement of its header.
    QByteArray buffer(qMin(maximumDataPacket, current.size - m_bytesSent), Qt::Uninitialized);
    const qint64 read = buffer.isEmpty() ? 0 : current.data->read(buffer.data(), buffer.size());
    if (read < 0)
        return fail(failure("%@ could not be read to the end.", current.name).error());
    if (read == 0) {
        if (m_bytesSent < current.size)
            return fail(failure("%@ changed or could not be read while it was sent.", current.name).error());
        current = {};
        return sendNextFile();
    }
    // A device may return fewer bytes than asked for, and the rest of the buffer is uninitialized.
    buffer.truncate(read);
    m_bytesSent += read;
    send(buffer);
    observer.senderDidProgress(m_bytesSent, current.size);
}

ExchangeSender::ExchangeSender(SendMessage send, NextFile next, qint32 total, SenderObserver& observer)
    : d(std::make_unique<Private>(std::move(send), std::move(next), total, observer))
{
}

ExchangeSender::~ExchangeSender() = default;

void ExchangeSender::start()
{
    // A second call has no effect, as it would announce another file while one is still in flight.
    if (!d->done && d->currentFileSendIndex == 0)
        d->sendNextFile();
}

void ExchangeSender::acknowledgementReceived()
{
    if (!d->done && d->current.data)
        d->sendData();
}

bool ExchangeSender::isDone() const { return d->done; }

// --- receiving -------------------------------------------------------------------------------

struct ExchangeReceiver::Private {
    Private(SendMessage send_, const QString& workFolder_, const AnnouncedBatch& batch_, ReceiverObserver& observer_)
        : send(std::move(send_)), workFolder(workFolder_), batch(batch_), observer(observer_)
    {
    }

    SendMessage send;
    QString workFolder;
    // Upper limits for the whole exchange, checked at each header.
    AnnouncedBatch batch;
    ReceiverObserver& observer;
    qint32 filesTaken = 0; // headers taken, the file in flight among them
    qint64 bytesTaken = 0; // their announced sizes
    // Set from an accepted header until the file completes or is dropped; while it is set,
    // workFile is open for writing or being handed over.
    std::optional<FileHeader> announced; // isInfoProvided
    std::unique_ptr<QTemporaryFile> workFile;
    qint64 m_bytesReceived = 0;
    bool failed = false;

    std::expected<void, ExchangeError> readHeader(const QByteArray& packet);
    std::expected<void, ExchangeError> appendData(const QByteArray& packet);
    std::expected<void, ExchangeError> completeIfDone();
    void drop()
    {
        announced.reset();
        workFile.reset(); // removes the work file
        m_bytesReceived = 0;
    }
};

std::expected<void, ExchangeError> ExchangeReceiver::Private::readHeader(const QByteArray& packet)
{
    auto header = decodeFileHeader(packet);
    if (!header)
        return std::unexpected(header.error());
    if (filesTaken >= batch.files)
        return std::unexpected(ExchangeError{
            localizedString("The other device sent more files than the %1 it announced.").arg(batch.files)});
    // Sizes are charged when announced, before any data arrives. With 1000 bytes agreed and 700
    // taken, a header for 400 is refused because only 300 remain.
    if (header->size > batch.bytes - bytesTaken)
        return std::unexpected(ExchangeError{
            localizedString("The other device sent more bytes than the %1 it announced.").arg(batch.bytes)});
    ++filesTaken;
    bytesTaken += header->size;
    header->fileNo = filesTaken;
    header->total = batch.files;
    QDir().mkpath(workFolder);
    workFile = std::make_unique<QTemporaryFile>(workFolder + QStringLiteral("/receiving-XXXXXX"));
    if (!workFile->open())
        return failure("There is no room for the received file: %@", workFile->errorString());
    // Named from the start (Qt would keep it nameless until asked) so that it is a file of the
    // work folder like any other, and its completion is a rename into the library.
    workFile->fileName();
    // Assigned only once the work file is open, because from here on packets go to appendData,
    // which uses both without checking.
    announced = *header;
    m_bytesReceived = 0;
    observer.receiverDidAnnounce(*announced);
    // An empty file is complete already: no data packet follows it, and the next packet is another
    // header.
    return completeIfDone();
}

std::expected<void, ExchangeError> ExchangeReceiver::Private::appendData(const QByteArray& packet)
{
    if (packet.isEmpty() || packet.size() > maximumDataPacket)
        return std::unexpected(ExchangeError{
            localizedString("The other device sent a packet of %1 bytes; a packet holds 1 to %2.")
                .arg(packet.size())
                .arg(maximumDataPacket)});
    // With 700 bytes announced and 512 received, 188 remain, so a packet of 200 is refused whole
    // and none of it is written.
    if (packet.size() > announced->size - m_bytesReceived)
        return std::unexpected(ExchangeError{localizedString("The other device sent more of %1 than the %2 bytes it announced.")
                                                 .arg(peers::shownText(announced->name), QString::number(announced->size))});
    // Flushed per packet: what is acknowledged is in the file, and memory holds one packet at most.
    if (workFile->write(packet) != packet.size() || !workFile->flush())
        return failure("The received file could not be written: %@", workFile->errorString());
    m_bytesReceived += packet.size();
    if (announced->size > 0)
        observer.receiverDidProgress(m_bytesReceived, announced->size);
    return completeIfDone();
}

std::expected<void, ExchangeError> ExchangeReceiver::Private::completeIfDone()
{
    // An unfinished file counts as success, so the packet is acknowledged and the sender goes on.
    if (m_bytesReceived < announced->size)
        return {};
    workFile->close();
    const FileHeader header = *announced;
    // Runs before the acknowledgement of the file's last packet, so the sender moves on only after
    // the observer has taken the file. An error from the observer ends the exchange like any
    // other.
    auto stored = observer.receiverDidReceiveFile(header, workFile->fileName());
    // Done whatever the observer returned, so that the next packet is read as a header.
    drop();
    return stored;
}

ExchangeReceiver::ExchangeReceiver(SendMessage send, const QString& workFolder, const AnnouncedBatch& announced,
                                   ReceiverObserver& observer)
    : d(std::make_unique<Private>(std::move(send), workFolder, announced, observer))
{
}

ExchangeReceiver::~ExchangeReceiver() = default;

void ExchangeReceiver::packetReceived(const QByteArray& packet)
{
    if (d->failed)
        return;
    const auto handled = d->announced ? d->appendData(packet) : d->readHeader(packet);
    if (!handled) {
        // Later packets are ignored without an answer, and since the failing one is not
        // acknowledged either, the sender gets no signal to continue.
        d->failed = true;
        d->drop();
        return d->observer.receiverDidFail(handled.error());
    }
    d->send(QByteArray(1, acknowledgementByte));
}

// Clears only the file in flight; the counts of files and bytes taken stay.
void ExchangeReceiver::peerDisconnected() { d->drop(); }

// Tells a link lost in the middle of a file from one that ended between files. Ask before calling
// peerDisconnected(), which clears the answer.
bool ExchangeReceiver::isReceivingFile() const { return d->announced.has_value(); }

} // namespace exchange
