#pragma once
// The FTP browser's "Actions" sheet: the remote browsers' sheet, reporting to an
// FtpActionsDelegate.
#include "remote/RemoteActionsViewController.h"

// Each method is called on the main thread while the sheet is still on top; the browser takes
// the sheet off the navigation stack first.
class FtpActionsDelegate {
public:
    virtual ~FtpActionsDelegate() = default;
    virtual void ftpCreateFolder() = 0;
    virtual void ftpSelectAll() = 0;
    virtual void ftpUnSelectAll() = 0;
    virtual void ftpDownloadSelected() = 0;
    virtual void ftpUploadHire() = 0;
    virtual void ftpDeleteSelected() = 0;
    virtual void ftpMoveSelected() = 0;
};

class FtpActionsViewController : public RemoteActionsViewController {
    Q_OBJECT
public:
    // Not owned. A delegate that is a QObject is forgotten when it goes.
    FtpActionsDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(FtpActionsDelegate* delegate) { m_delegate.set(delegate); }

protected:
    void performAction(RemoteAction action) override;

private:
    WeakRemoteDelegate<FtpActionsDelegate> m_delegate;
};
