/*
 * Turns the action picked on the sheet into one call on the delegate, through a fixed table that
 * pairs the remote actions with DropboxActionsDelegate's methods.
 */
#include "dropbox/DropboxActionsViewController.h"

void DropboxActionsViewController::performAction(RemoteAction action)
{
    using D = DropboxActionsDelegate;
    static constexpr RemoteActionMethods<D> kMethods{
        .createFolder = &D::dropboxCreateFolder,
        .uploadHere = &D::dropboxUploadHire,
        .selectAll = &D::dropboxSelectAll,
        .unSelectAll = &D::dropboxUnSelectAll,
        .downloadSelected = &D::dropboxDownloadSelected,
        .moveSelected = &D::dropboxMoveSelected,
        .deleteSelected = &D::dropboxDeleteSelected,
    };
    m_delegate.call(action, kMethods);
}
