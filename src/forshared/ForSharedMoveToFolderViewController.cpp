/*
 * Hands the picker's own backend to the base picker; nothing else is set up here.
 */
#include "forshared/ForSharedMoveToFolderViewController.h"

ForSharedMoveToFolderViewController::ForSharedMoveToFolderViewController(std::unique_ptr<remote::Backend> backend)
    : WebDavMoveToFolderViewController(std::move(backend))
{
}

ForSharedMoveToFolderViewController::~ForSharedMoveToFolderViewController() = default;
