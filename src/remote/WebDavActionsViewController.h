#pragma once
// The WebDAV browsers' "Actions" sheet (the 4shared browser opens it too): the family's sheet,
// reporting to a WebDavActionsDelegate.
#include "remote/RemoteActionsViewController.h"

// Each method is called on the main thread while the sheet is still on top; the delegate takes
// the sheet off the navigation stack first (without animation when it pushes a screen at once).
class WebDavActionsDelegate {
public:
    virtual ~WebDavActionsDelegate() = default;
    virtual void webDavCreateFolder() = 0;
    virtual void webDavSelectAll() = 0;
    virtual void webDavUnSelectAll() = 0;
    virtual void webDavDownloadSelected() = 0;
    virtual void webDavUploadHire() = 0;
    virtual void webDavDeleteSelected() = 0;
    virtual void webDavMoveSelected() = 0;
};

class WebDavActionsViewController : public RemoteActionsViewController {
    Q_OBJECT
public:
    // Not owned. A delegate that is a QObject is forgotten when it goes.
    WebDavActionsDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(WebDavActionsDelegate* delegate) { m_delegate.set(delegate); }

protected:
    void performAction(RemoteAction action) override;

private:
    WeakRemoteDelegate<WebDavActionsDelegate> m_delegate;
};
