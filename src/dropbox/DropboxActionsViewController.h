#pragma once
// The Dropbox browser's "Actions" sheet: the remote browsers' sheet, reporting to a
// DropboxActionsDelegate.
#include "remote/RemoteActionsViewController.h"

// Each method is called on the main thread while the sheet is still on top; the browser takes
// the sheet off the navigation stack first (but for a move, whose folder picker goes above it).
class DropboxActionsDelegate {
public:
    virtual ~DropboxActionsDelegate() = default;
    virtual void dropboxCreateFolder() = 0;
    virtual void dropboxUploadHire() = 0;
    virtual void dropboxSelectAll() = 0;
    virtual void dropboxUnSelectAll() = 0;
    virtual void dropboxDownloadSelected() = 0;
    virtual void dropboxMoveSelected() = 0;
    virtual void dropboxDeleteSelected() = 0;
};

class DropboxActionsViewController : public RemoteActionsViewController {
    Q_OBJECT
public:
    // Not owned. A delegate that is a QObject is forgotten when it goes.
    DropboxActionsDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(DropboxActionsDelegate* delegate) { m_delegate.set(delegate); }

protected:
    void performAction(RemoteAction action) override;

private:
    WeakRemoteDelegate<DropboxActionsDelegate> m_delegate;
};
