#pragma once
// The nearby-device exchange screen. The sending side announces each item of its batch and
// sends it in small acknowledged packets; the receiving side enters each complete file as a
// new document of its folder. Both pick the other program with the peer picker, show their
// progress in the busy alert, and return to the root screen when the link ends.
#include "app/ScreenRequest.h"
#include "app/StoreContext.h"
#include "platform/peers/PeerPickerController.h"
#include "platform/peers/PeerSession.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>

namespace ui {
class ImageView;
class Label;
class Toolbar;
} // namespace ui

class Attachment;
class Folder;

class BluetoothViewController : public ui::ViewController,
                                public peers::PeerPickerControllerDelegate,
                                public peers::PeerSessionDelegate,
                                public peers::PeerDataHandler,
                                public ui::AlertViewDelegate {
    Q_OBJECT
public:
    // The store's context is asked of `context` each time the screen reads or writes records.
    explicit BluetoothViewController(StoreContextSource context);
    ~BluetoothViewController() override;

    // Set by the opener before the push; not owned. Sending with none of the items set sends
    // every checked document of the library.
    void setIsSending(bool sending);
    void setFolder(Folder* folder);
    void setAttachment(Attachment* attachment);
    void setPhotoEntry(const std::optional<media::Asset>& asset);
    void setMediaItem(const std::optional<media::MediaItem>& item);
    void setArraySelectedPhotos(const AlbumSelection* selection);

    // Outlets; null until the view is loaded.
    ui::Toolbar* m_topToolBar() const;
    ui::ImageView* miv_theme() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    // The picker while it shows.
    peers::PeerPickerController* picker() const;

    void cancel();

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    void peerPickerControllerDidConnectPeer(peers::PeerPickerController& picker, const QString& peerID,
                                            std::unique_ptr<peers::PeerSession> session) override;
    void peerPickerControllerDidCancel(peers::PeerPickerController& picker) override;
    void sessionPeerDidChangeState(peers::PeerSession& session, const QString& peerID,
                                   peers::PeerConnectionState state) override;
    void receiveDataFromPeer(const QByteArray& data, const QString& peerID, peers::PeerSession& session) override;
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
