/*
 * Routes an action of the sheet to the matching delegate method through a compile-time table of
 * member pointers.
 */
#include "SFTP/SftpActionsViewController.h"

void SftpActionsViewController::performAction(RemoteAction action)
{
    using D = SftpActionsDelegate;
    // Designated initializers must keep the order in which RemoteActionMethods declares its
    // fields, or this does not compile.
    static constexpr RemoteActionMethods<D> kMethods{
        .createFolder = &D::sftpCreateFolder,
        .uploadHere = &D::sftpUploadHire,
        .selectAll = &D::sftpSelectAll,
        .unSelectAll = &D::sftpUnSelectAll,
        .downloadSelected = &D::sftpDownloadSelected,
        .moveSelected = &D::sftpMoveSelected,
        .deleteSelected = &D::sftpDeleteSelected,
    };
    m_delegate.call(action, kMethods);
}
