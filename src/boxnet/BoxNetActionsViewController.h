#pragma once
// The Box.net browser's "Actions" sheet: the remote browsers' sheet with "Log Out" first,
// reporting to a BoxNetActionsDelegate.
#include "remote/RemoteActionsViewController.h"

// Each method is called on the main thread while the sheet is still on top; the browser takes
// the sheet off the navigation stack first (but for a move, whose folder picker goes above it).
class BoxNetActionsDelegate {
public:
    virtual ~BoxNetActionsDelegate() = default;
    virtual void boxNetLogOut() = 0;
    virtual void boxNetCreateFolder() = 0;
    virtual void boxNetUploadHire() = 0;
    virtual void boxNetSelectAll() = 0;
    virtual void boxNetUnSelectAll() = 0;
    virtual void boxNetDownloadSelected() = 0;
    virtual void boxNetMoveSelected() = 0;
    virtual void boxNetDeleteSelected() = 0;
};

// The rows: "Log Out", then the family's.
QList<WebDavActionRow> boxNetActionRows(bool isSelected, bool isUploadAvailable);

class BoxNetActionsViewController : public RemoteActionsViewController {
    Q_OBJECT
public:
    // Not owned. A delegate that is a QObject is forgotten when it goes.
    BoxNetActionsDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(BoxNetActionsDelegate* delegate) { m_delegate.set(delegate); }

protected:
    void performAction(RemoteAction action) override;
    QList<WebDavActionRow> rowsFor(bool isSelected, bool isUploadAvailable) const override
    {
        return boxNetActionRows(isSelected, isUploadAvailable);
    }

private:
    WeakRemoteDelegate<BoxNetActionsDelegate> m_delegate;
};
