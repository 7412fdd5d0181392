#pragma once
// The Dropbox folder picker: the family's picker, listing on its browser's signed-in session.
// Its listings are requests of its own, cancelled when it goes, so an answer never reaches a
// picker that has left.
#include "remote/WebDavMoveToFolderViewController.h"

// The picker reports the chosen folder's path as the family's picker does.
using DropBoxMoveToFolderDelegate = WebDavMoveToFolderDelegate;

class DropBoxMoveToFolderViewController : public WebDavMoveToFolderViewController {
    Q_OBJECT
public:
    explicit DropBoxMoveToFolderViewController(std::unique_ptr<remote::Backend> backend);
    ~DropBoxMoveToFolderViewController() override;
};
