#pragma once
// The SFTP folder picker: the family's picker listing through an SFTP backend of its own, each
// folder it enters over one connection.
#include "remote/WebDavMoveToFolderViewController.h"

// The picker reports the chosen folder's address as the family's picker does.
using SftpMoveToFolderDelegate = WebDavMoveToFolderDelegate;

class SftpMoveToFolderViewController : public WebDavMoveToFolderViewController {
    Q_OBJECT
public:
    explicit SftpMoveToFolderViewController(std::unique_ptr<remote::Backend> backend);
    ~SftpMoveToFolderViewController() override;
};
