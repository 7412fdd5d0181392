/*
 * Hands the given backend on to the shared folder picker and adds nothing else.
 */
#include "SFTP/SftpMoveToFolderViewController.h"

SftpMoveToFolderViewController::SftpMoveToFolderViewController(std::unique_ptr<remote::Backend> backend)
    : WebDavMoveToFolderViewController(std::move(backend))
{
}

SftpMoveToFolderViewController::~SftpMoveToFolderViewController() = default;
