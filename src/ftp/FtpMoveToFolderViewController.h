#pragma once
// The FTP folder picker: the family's picker listing through an FTP backend of its own.
#include "remote/WebDavMoveToFolderViewController.h"

// The picker reports the chosen folder's address as the family's picker does.
using FtpMoveToFolderDelegate = WebDavMoveToFolderDelegate;

class FtpMoveToFolderViewController : public WebDavMoveToFolderViewController {
    Q_OBJECT
public:
    explicit FtpMoveToFolderViewController(std::unique_ptr<remote::Backend> backend);
    ~FtpMoveToFolderViewController() override;
};
