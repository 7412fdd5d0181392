/*
 * Hands its own backend to the family's folder picker, which does the listing and choosing.
 */
#include "boxnet/BoxNetMoveToFolderViewController.h"

BoxNetMoveToFolderViewController::BoxNetMoveToFolderViewController(std::unique_ptr<remote::Backend> backend)
    : WebDavMoveToFolderViewController(std::move(backend))
{
}

BoxNetMoveToFolderViewController::~BoxNetMoveToFolderViewController() = default;
