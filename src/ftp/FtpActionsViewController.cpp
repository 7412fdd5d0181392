/*
 * Turns an action chosen on the sheet into a call on the FtpActionsDelegate, using a compile-time
 * table that pairs remote actions with the delegate's methods.
 */
#include "ftp/FtpActionsViewController.h"

void FtpActionsViewController::performAction(RemoteAction action)
{
    using D = FtpActionsDelegate;
    static constexpr RemoteActionMethods<D> kMethods{
        .createFolder = &D::ftpCreateFolder,
        .uploadHere = &D::ftpUploadHire,
        .selectAll = &D::ftpSelectAll,
        .unSelectAll = &D::ftpUnSelectAll,
        .downloadSelected = &D::ftpDownloadSelected,
        .moveSelected = &D::ftpMoveSelected,
        .deleteSelected = &D::ftpDeleteSelected,
    };
    m_delegate.call(action, kMethods);
}
