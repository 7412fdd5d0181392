/*
 * Passes ownership of the backend to the family's picker and adds no behaviour of its own.
 */
#include "dropbox/DropBoxMoveToFolderViewController.h"

DropBoxMoveToFolderViewController::DropBoxMoveToFolderViewController(std::unique_ptr<remote::Backend> backend)
    : WebDavMoveToFolderViewController(std::move(backend))
{
}

DropBoxMoveToFolderViewController::~DropBoxMoveToFolderViewController() = default;
