#pragma once
// The Box.net folder picker: the family's picker over a backend of its own, which signs in
// with the account's stored token (or its password) by itself. Its listings are requests of
// its own, cancelled when it goes. The top folder's row stands for the service's folder 0.
#include "remote/WebDavMoveToFolderViewController.h"

using BoxNetMoveToFolderDelegate = WebDavMoveToFolderDelegate;

class BoxNetMoveToFolderViewController : public WebDavMoveToFolderViewController {
    Q_OBJECT
public:
    explicit BoxNetMoveToFolderViewController(std::unique_ptr<remote::Backend> backend);
    ~BoxNetMoveToFolderViewController() override;

protected:
    bool hasRootRow() const override { return true; }
};
