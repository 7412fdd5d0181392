/*
 * Moves the caller's backend into the family's picker and adds no steps of its own.
 */
#include "ftp/FtpMoveToFolderViewController.h"

FtpMoveToFolderViewController::FtpMoveToFolderViewController(std::unique_ptr<remote::Backend> backend)
    : WebDavMoveToFolderViewController(std::move(backend))
{
}

FtpMoveToFolderViewController::~FtpMoveToFolderViewController() = default;
