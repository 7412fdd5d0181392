#pragma once
// The Flickr browser's actions: sign in again, sign out, check every photo listed, uncheck them,
// download the checked ones. Only signing in again is the sheet's own doing; the rest goes to
// its delegate, the browser, and the sheet then leaves. Rows are chosen by their place.
#include "remote/RemoteActionsViewController.h"

class FlickrActionsDelegate {
public:
    virtual ~FlickrActionsDelegate() = default;
    virtual void flickrDownloadSelected() = 0;
    virtual void flickrUnSelectAll() = 0;
    virtual void flickrSelectAll() = 0;
    virtual void flickrLogOut() = 0;
};

// "Reauthorize", "Log Out", "Check All Files", and with checked photos "Uncheck All Files" and
// "Download Selected Files".
QList<WebDavActionRow> flickrActionRows(bool isSelected);

class FlickrActionsTableViewController : public RemoteActionsViewController {
    Q_OBJECT
public:
    // Not owned. A delegate that is a QObject is forgotten when it goes.
    FlickrActionsDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(FlickrActionsDelegate* delegate) { m_delegate.set(delegate); }

    // Row 0 forgets the stored token and opens the sign-in above the sheet; the others tell the
    // delegate and leave.
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

protected:
    void performAction(RemoteAction) override {}
    QList<WebDavActionRow> rowsFor(bool isSelected, bool) const override { return flickrActionRows(isSelected); }

private:
    WeakRemoteDelegate<FlickrActionsDelegate> m_delegate;
};
