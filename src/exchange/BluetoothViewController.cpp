/*
 * Sends documents, photos or music items to a nearby device, or receives files from one into a
 * library folder. viewDidLoad() gathers what to send and shows the peer picker. Once a connected
 * session arrives, connected() makes either a sender, which takes files one at a time from
 * nextItem(), or a receiver, which hands each finished work file to receiverDidReceiveFile(). The
 * engines report to Private and the session to the controller; failures and disconnections meet in
 * endExchange(), which acts once. The setters that choose what to send have to be called before
 * the view loads.
 */
#include "exchange/BluetoothViewController.h"

#include "app/FileDownload.h"
#include "app/StoreContext.h"
#include "core/LibraryCopies.h"
#include "core/MyStringsExpPaths.h"
#include "core/MyStringsExpThemes.h"
#include "core/StoreFailure.h"
#include "app/TessadriveAlert.h"
#include "app/ThemedScreen.h"
#include "app/UIImageOperations.h"
#include "core/Entities.h"
#include "exchange/ExchangeProtocol.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrlQuery>

using foundation::localizedString;

namespace {

std::unexpected<exchange::ExchangeError> cannotSend(const char* english, const QString& name)
{
    // The name goes in after translation, so a translated text may place it wherever its grammar
    // needs.
    return std::unexpected(exchange::ExchangeError{localizedString(english).replace(QLatin1String("%@"), name)});
}

// A photo's stored bytes read as they are sent, not gathered in memory first.
class AssetDevice : public QIODevice {
public:
    explicit AssetDevice(const media::Asset& asset) : m_representation(asset.defaultRepresentation()) {}
    // Random access makes QIODevice track pos(), which readData() uses as its offset into the
    // photo. On a sequential device pos() stays 0, and every read would return the first bytes
    // again.
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_representation.size(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const auto read = m_representation.getBytes(data, pos(), maxSize);
        // A failed read becomes -1, which QIODevice takes as an error.
        return read ? *read : -1;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    media::AssetRepresentation m_representation;
};

using Next = std::expected<std::optional<exchange::OutgoingFile>, exchange::ExchangeError>;

Next documentFile(const Attachment& document)
{
    const QString name = MyStringsExp::getFileNameForAttachment(document);
    auto file = std::make_unique<QFile>(MyStringsExp::getFilePathForAttachment(document));
    // The file is opened here so that one that is missing or locked fails before it is announced;
    // the open device then goes to the sender, which reads it after this function has returned.
    if (!file->open(QIODevice::ReadOnly))
        return cannotSend("The file of %@ could not be opened.", name);
    const qint64 size = file->size();
    return exchange::OutgoingFile{name, size, std::move(file)};
}

Next assetFile(const media::Asset& asset)
{
    const media::AssetRepresentation representation = asset.defaultRepresentation();
    const QString stem = MyStringsExp::dateAsStringFor(asset);
    // The extension comes from the query of the photo's address: "?id=7&ext=JPG" gives "jpg".
    const QString ext = QUrlQuery(representation.url()).queryItemValue(QStringLiteral("ext")).toLower();
    // The name needs an extension and the header a size, so a photo lacking either is refused here
    // instead of being announced.
    if (ext.isEmpty() || representation.size() <= 0)
        return cannotSend("The photo %@ could not be read.", stem);
    auto device = std::make_unique<AssetDevice>(asset);
    device->open(QIODevice::ReadOnly);
    return exchange::OutgoingFile{stem + u'.' + ext, representation.size(), std::move(device)};
}

// The item's file as it is, container and all, so that it plays on the other side.
Next mediaFile(const media::MediaItem& item)
{
    // The title and the address's suffix make the name: "Song" with an address ending in ".M4A" is
    // sent as "Song.m4a".
    const QString name = item.title() + u'.' + QFileInfo(item.assetURL().path()).suffix().toLower();
    auto file = std::make_unique<QFile>(item.filePath());
    // The order matters: the size is asked only of a file that did open. An item of zero bytes is
    // refused like an unreadable one.
    if (item.filePath().isEmpty() || !file->open(QIODevice::ReadOnly) || file->size() == 0)
        return cannotSend("The music item %@ could not be read.", item.title());
    const qint64 size = file->size();
    return exchange::OutgoingFile{name, size, std::move(file)};
}

} // namespace

struct BluetoothViewController::Private : exchange::SenderObserver, exchange::ReceiverObserver {
    explicit Private(BluetoothViewController& q_) : q(q_) {}

    BluetoothViewController& q;
    StoreContextSource contextSource;
    bool isSending = false;
    store::RecordRef<Folder> folder;
    // Not owned; it has to stay alive until its file has been opened for sending.
    Attachment* attachment = nullptr;
    std::optional<media::Asset> photoEntry;
    std::optional<media::MediaItem> mediaItem;
    // Not owned, and read again for each file. It must stay alive and unchanged until the exchange
    // ends, or the files sent would no longer match the count announced at the start.
    const AlbumSelection* arraySelectedPhotos = nullptr;
    QList<Attachment*> filesToSendArray;
    int currentFileSendIndex = 0;

    ThemedScreen screen;
    // The picker is deleted later, once it has connected or been cancelled. This pointer then
    // turns null by itself, so the destructor does not touch a picker that is gone.
    QPointer<peers::PeerPickerController> picker;
    std::unique_ptr<peers::PeerSession> currentSession;
    QString m_peerID;
    // At most one of the sender and the receiver exists: connected() picks by isSending and makes
    // no second one.
    std::unique_ptr<exchange::ExchangeSender> sender;
    std::unique_ptr<exchange::ExchangeReceiver> receiver;
    // Set once and not cleared. After it, a late connection starts no engine and a late failure
    // raises no message.
    bool ended = false;

    qint32 total() const;
    peers::PeerBatch batch() const;
    Next nextItem();
    void connected(const QString& peerID);
    void mySendDataToPeers(const QByteArray& data);
    void dropSession(bool disconnect);
    void endExchange(const QString& message = QString());
    void showFileAlert(const char* format, const QString& label, qint32 fileNo);
    static void showProgress(qint64 done, qint64 size);

    void senderDidAnnounce(const exchange::FileHeader& header) override;
    void senderDidProgress(qint64 sent, qint64 size) override { showProgress(sent, size); }
    void senderDidFinish() override { endExchange(); }
    void senderDidFail(const exchange::ExchangeError& error) override { endExchange(error.message); }
    void receiverDidAnnounce(const exchange::FileHeader& header) override;
    void receiverDidProgress(qint64 received, qint64 size) override { showProgress(received, size); }
    std::expected<void, exchange::ExchangeError> receiverDidReceiveFile(const exchange::FileHeader& header,
                                                                        const QString& workFile) override;
    void receiverDidFail(const exchange::ExchangeError& error) override { endExchange(error.message); }
};

// The choice of source follows the same precedence as batch() and nextItem(): single photo, single
// media item, mixed selection, then documents. The three have to agree, or the count announced
// would differ from the files handed out.
qint32 BluetoothViewController::Private::total() const
{
    if (photoEntry || mediaItem)
        return 1;
    if (arraySelectedPhotos)
        return qint32(arraySelectedPhotos->size());
    return qint32(filesToSendArray.size());
}

// What the greeting announces, so the receiving user knows what is coming before saying yes.
peers::PeerBatch BluetoothViewController::Private::batch() const
{
    // Held at 0 or more, so that a negative size cannot reduce the sum of the other items.
    const auto assetSize = [](const media::Asset& asset) { return qMax<qint64>(0, asset.defaultRepresentation().size()); };
    // QFileInfo gives 0 for a missing file, so such an item adds nothing here; it fails later, in
    // mediaFile(), when its turn comes.
    const auto itemSize = [](const media::MediaItem& item) { return QFileInfo(item.filePath()).size(); };
    qint64 bytes = 0;
    if (photoEntry)
        bytes = assetSize(*photoEntry);
    else if (mediaItem)
        bytes = itemSize(*mediaItem);
    else if (arraySelectedPhotos)
        for (const auto& item : *arraySelectedPhotos)
            bytes += std::holds_alternative<media::Asset>(item) ? assetSize(std::get<media::Asset>(item))
                                                                : itemSize(std::get<media::MediaItem>(item));
    else
        for (const Attachment* document : filesToSendArray)
            bytes += QFileInfo(MyStringsExp::getFilePathForAttachment(*document)).size();
    // Three files of 100, 200 and 300 bytes are announced as {3, 600}.
    return {total(), bytes};
}

// There are three outcomes: a file, an empty optional once the batch is used up, or an error for
// an item that cannot be read. Files are opened only when their turn comes, so a long batch does
// not hold them all open.
Next BluetoothViewController::Private::nextItem()
{
    // The index moves on with each call, whatever the outcome. For a single photo, call 0 gives
    // the photo and call 1 the end of the batch.
    const int index = currentFileSendIndex++;
    if (photoEntry)
        return index == 0 ? assetFile(*photoEntry) : Next(std::nullopt);
    if (mediaItem)
        return index == 0 ? mediaFile(*mediaItem) : Next(std::nullopt);
    if (arraySelectedPhotos) {
        if (index >= arraySelectedPhotos->size())
            return std::nullopt;
        const auto& item = arraySelectedPhotos->at(index);
        if (const auto* asset = std::get_if<media::Asset>(&item))
            return assetFile(*asset);
        return mediaFile(std::get<media::MediaItem>(item));
    }
    if (index >= filesToSendArray.size())
        return std::nullopt;
    return documentFile(*filesToSendArray[index]);
}

void BluetoothViewController::Private::connected(const QString& peerID)
{
    // One connection may be reported twice, by the picker's handover and by the session's state
    // change. The first report wins, and none starts anything after the exchange has ended.
    if (sender || receiver || ended)
        return;
    m_peerID = peerID;
    auto send = [this](const QByteArray& data) { mySendDataToPeers(data); };
    if (isSending) {
        sender = std::make_unique<exchange::ExchangeSender>(send, [this] { return nextItem(); }, total(), *this);
        // Started only once it is stored: receiveDataFromPeer() looks at this pointer to route the
        // peer's acknowledgement.
        sender->start();
    } else {
        // The announced batch is the limit the receiver works within. Without it there is nothing
        // to check incoming files against, so the exchange ends before any data is accepted.
        const std::optional<peers::PeerBatch> sends = currentSession ? currentSession->peerSends() : std::nullopt;
        if (!sends)
            return endExchange(localizedString("The other device did not say what it sends."));
        receiver = std::make_unique<exchange::ExchangeReceiver>(send, foundation::temporaryDirectory(),
                                                                exchange::AnnouncedBatch{sends->files, sends->bytes}, *this);
    }
}

void BluetoothViewController::Private::mySendDataToPeers(const QByteArray& data)
{
    // The engines outlive the session and keep this callback, so a send after the end has to do
    // nothing.
    if (!currentSession)
        return;
    // A failed send shows as the session's disconnection, which ends the exchange.
    (void)currentSession->sendDataToAllPeers(data);
}

// The session may be the one calling us, so it goes on a later turn.
void BluetoothViewController::Private::dropSession(bool disconnect)
{
    if (!currentSession)
        return;
    // Both are cleared before disconnecting; otherwise the disconnection could call back into
    // endExchange(), or into a controller that is being destroyed.
    currentSession->setDelegate(nullptr);
    currentSession->setDataReceiveHandler(nullptr);
    if (disconnect)
        currentSession->disconnectFromAllPeers();
    // release() empties currentSession at once, so later sends and a second drop return early
    // although the object itself lives until the event loop deletes it.
    currentSession.release()->deleteLater();
}

void BluetoothViewController::Private::endExchange(const QString& message)
{
    if (ended)
        return;
    // Set before the steps below, because telling the receiver or the alerts may report back and
    // lead here again; that second call then returns at the top.
    ended = true;
    if (receiver)
        receiver->peerDisconnected();
    dropSession(true);
    TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
    // An empty message, as after a finished send or a plain disconnection, ends the exchange
    // quietly.
    if (!message.isEmpty())
        TessadriveAlert::sharedTessadriveAlert().alertWithMessage(message);
    // Goes back to the root screen, whereas cancel() steps back by one.
    if (ui::NavigationController* navigation = q.navigationController())
        navigation->popToRootViewControllerAnimated(true);
}

// The first file of a batch raises the progress alert; the next ones retitle it.
void BluetoothViewController::Private::showFileAlert(const char* format, const QString& label, qint32 fileNo)
{
    const QString title = withArguments(format, {label});
    if (fileNo == 1)
        TessadriveAlert::sharedTessadriveAlert().showBusyAlertMessageWithProgressBar(title, &q);
    else
        TessadriveAlert::sharedTessadriveAlert().updateAlertTitle(title);
}

void BluetoothViewController::Private::senderDidAnnounce(const exchange::FileHeader& header)
{
    showFileAlert("Uploading file %@", exchange::sendingLabel(header), header.fileNo);
}

void BluetoothViewController::Private::receiverDidAnnounce(const exchange::FileHeader& header)
{
    showFileAlert("Downloading file %@", exchange::receivingLabel(header), header.fileNo);
}

void BluetoothViewController::Private::showProgress(qint64 done, qint64 size)
{
    TessadriveAlert::sharedTessadriveAlert().updateProgress(float(double(done) / double(size)));
}

// The batch position keeps its offset in seconds, and the store's allocator moves a file on
// past any second another document of that extension already names. The position is the
// receiver's own count, bounded by the batch its user accepted, not a number the peer chose.
std::expected<void, exchange::ExchangeError>
BluetoothViewController::Private::receiverDidReceiveFile(const exchange::FileHeader& header, const QString& workFile)
{
    // Fetched anew for each file. An error returned from this method tells the receiver that the
    // file did not reach the library.
    store::ManagedObjectContext* context = contextOf(contextSource);
    if (!context)
        return std::unexpected(exchange::ExchangeError{localizedString("The library cannot be opened.")});
    const exchange::ReceivedName name = exchange::documentNameForReceivedFile(header.name);
    // File 1 keeps the current second and file 3 lies two seconds later, so files that arrive
    // within one second still sort in batch order. A number below 1 adds nothing.
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(qMax(0, header.fileNo - 1));
    const FilesAdded added = moveFilesIntoLibrary(*context, {FileToAdd{workFile, name.name, name.ext}}, folder.get(), start);
    // One file was passed in, so the first failure is that file's own.
    if (!added.failed.isEmpty())
        return std::unexpected(exchange::ExchangeError{added.failed.first().second.message});
    return {};
}

BluetoothViewController::BluetoothViewController(StoreContextSource context)
    : d(std::make_unique<Private>(*this))
{
    d->contextSource = std::move(context);
}

BluetoothViewController::~BluetoothViewController()
{
    // endExchange() is not used here: it would raise alerts and move the navigation stack while
    // the controller is going away.
    d->ended = true;
    d->dropSession(true);
    // The picker is a child object, deleted by the QObject base after this destructor has run and
    // Private is gone. With its delegate cleared it cannot call back into what is left.
    if (d->picker)
        d->picker->setDelegate(nullptr);
}

void BluetoothViewController::setIsSending(bool sending) { d->isSending = sending; }
void BluetoothViewController::setFolder(Folder* folder) { d->folder.set(folder); }
void BluetoothViewController::setAttachment(Attachment* attachment) { d->attachment = attachment; }
void BluetoothViewController::setPhotoEntry(const std::optional<media::Asset>& asset) { d->photoEntry = asset; }
void BluetoothViewController::setMediaItem(const std::optional<media::MediaItem>& item) { d->mediaItem = item; }
void BluetoothViewController::setArraySelectedPhotos(const AlbumSelection* selection) { d->arraySelectedPhotos = selection; }

ui::Toolbar* BluetoothViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::ImageView* BluetoothViewController::miv_theme() const { return d->screen.theme; }
ui::Label* BluetoothViewController::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef BluetoothViewController::mbBarButtonBack() const { return d->screen.back; }
peers::PeerPickerController* BluetoothViewController::picker() const { return d->picker; }

void BluetoothViewController::cancel()
{
    // Marked as ended first, so a failure the receiver reports on being told of the disconnection
    // raises no message after the user chose to leave.
    d->ended = true;
    if (d->receiver)
        d->receiver->peerDisconnected();
    d->dropSession(true);
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void BluetoothViewController::loadView()
{
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem&) { cancel(); });
    setView(d->screen.root);
}

void BluetoothViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    d->screen.toolbar->setBarStyle(ui::BarStyle(MyStringsExp::getCurrentGoogleThemeBarStyle()));
    d->screen.theme->setImage(Operations::getCurrentGoogleTheme());
    d->screen.title->setText(localizedString("Bluetooth"));
    d->screen.back->setTitle(localizedString("Back"));

    // A view loaded again starts from the first item with a newly gathered list.
    d->currentFileSendIndex = 0;
    d->filesToSendArray.clear();
    // Documents are gathered only when no photo, media item or selection was set, since those take
    // precedence.
    if (d->isSending && !d->arraySelectedPhotos && !d->mediaItem && !d->photoEntry) {
        // A given attachment is sent alone; without one, the documents marked as checked go, in
        // ascending orderedBy order. If the store has no context, the list stays empty.
        if (d->attachment) {
            d->filesToSendArray = {d->attachment};
        } else if (store::ManagedObjectContext* context = contextOf(d->contextSource)) {
            store::FetchRequest request{QString::fromLatin1(Attachment::kEntityName)};
            request.predicate = store::Predicate::equal(QStringLiteral("checked"), true);
            request.sortDescriptors = {store::SortDescriptor{QStringLiteral("orderedBy"), true}};
            d->filesToSendArray = fetchOrExit<Attachment>(*context, request);
        }
    }
    d->picker = new peers::PeerPickerController(this);
    d->picker->setDelegate(this);
    // The batch has to be set before the picker is shown, as it is part of the greeting a peer
    // receives. A receiving device announces none.
    if (d->isSending)
        d->picker->setOutgoingBatch(d->batch());
    d->picker->show(*this);
}

void BluetoothViewController::peerPickerControllerDidConnectPeer(peers::PeerPickerController& picker, const QString& peerID,
                                                                 std::unique_ptr<peers::PeerSession> session)
{
    // Cleared before dismiss(), so that closing the picker cannot be taken for a cancel, which
    // would pop this screen.
    picker.setDelegate(nullptr);
    picker.dismiss();
    // The picker is the caller here, so it must not be deleted until control has returned to it.
    picker.deleteLater();
    d->currentSession = std::move(session);
    // The session's delegate and data handler are in place before connected() starts an engine, so
    // the peer's first answer is not missed.
    d->currentSession->setDelegate(this);
    d->currentSession->setDataReceiveHandler(this);
    // The picker hands over a session that is connected already; the state change may not follow.
    if (d->currentSession->isConnected())
        d->connected(peerID);
}

void BluetoothViewController::peerPickerControllerDidCancel(peers::PeerPickerController& picker)
{
    picker.setDelegate(nullptr);
    // As after a connection, the picker is still running the call that led here, hence the later
    // deletion.
    picker.deleteLater();
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void BluetoothViewController::sessionPeerDidChangeState(peers::PeerSession&, const QString& peerID,
                                                        peers::PeerConnectionState state)
{
    // A disconnection is also how a complete receipt ends: the sending side drops its session
    // after the last file, and that arrives here as Disconnected. It therefore shows no message.
    // Other states are ignored.
    if (state == peers::PeerConnectionState::Connected)
        d->connected(peerID);
    else if (state == peers::PeerConnectionState::Disconnected)
        d->endExchange();
}

void BluetoothViewController::receiveDataFromPeer(const QByteArray& data, const QString&, peers::PeerSession&)
{
    // While sending, any packet counts as the acknowledgement, whatever its bytes; only the
    // receiver reads the data. A packet that comes before connected() has made an engine is
    // dropped.
    if (d->sender)
        d->sender->acknowledgementReceived();
    else if (d->receiver)
        d->receiver->packetReceived(data);
}

void BluetoothViewController::alertViewClickedButtonAtIndex(ui::AlertView&, int)
{
    // The tap ends the whole batch, not just the current file, and shows no message.
    d->endExchange();
}
