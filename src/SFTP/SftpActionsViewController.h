#pragma once
// The SFTP browser's "Actions" sheet: the remote browsers' sheet, reporting to an
// SftpActionsDelegate.
#include "remote/RemoteActionsViewController.h"

// Each method is called on the main thread while the sheet is still on top; the browser takes
// the sheet off the navigation stack first.
class SftpActionsDelegate {
public:
    virtual ~SftpActionsDelegate() = default;
    virtual void sftpCreateFolder() = 0;
    virtual void sftpSelectAll() = 0;
    virtual void sftpUnSelectAll() = 0;
    virtual void sftpDownloadSelected() = 0;
    virtual void sftpUploadHire() = 0;
    virtual void sftpDeleteSelected() = 0;
    virtual void sftpMoveSelected() = 0;
};

class SftpActionsViewController : public RemoteActionsViewController {
    Q_OBJECT
public:
    // Not owned. A delegate that is a QObject is forgotten when it goes.
    SftpActionsDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(SftpActionsDelegate* delegate) { m_delegate.set(delegate); }

protected:
    void performAction(RemoteAction action) override;

private:
    WeakRemoteDelegate<SftpActionsDelegate> m_delegate;
};
