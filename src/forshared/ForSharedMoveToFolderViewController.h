#pragma once
// The 4shared folder picker: the family's picker over a backend of its own that knows the
// folders the browser has listed, so it walks from the browser's folder without signing in
// again. Its failures are told in the service's words, whole.
#include "remote/WebDavMoveToFolderViewController.h"

using ForSharedMoveToFolderDelegate = WebDavMoveToFolderDelegate;

class ForSharedMoveToFolderViewController : public WebDavMoveToFolderViewController {
    Q_OBJECT
public:
    explicit ForSharedMoveToFolderViewController(std::unique_ptr<remote::Backend> backend);
    ~ForSharedMoveToFolderViewController() override;

protected:
    QString listingFailureMessage(const QString& reason) const override { return reason; }
};
