/*
 * Passes an action chosen on the sheet to the WebDAV delegate: the action is looked up in a
 * compile-time table of delegate methods, and m_delegate makes the matching call.
 */
#include "remote/WebDavActionsViewController.h"

void WebDavActionsViewController::performAction(RemoteAction action)
{
    using D = WebDavActionsDelegate;
    static constexpr RemoteActionMethods<D> kMethods{
        .createFolder = &D::webDavCreateFolder,
        .uploadHere = &D::webDavUploadHire,
        .selectAll = &D::webDavSelectAll,
        .unSelectAll = &D::webDavUnSelectAll,
        .downloadSelected = &D::webDavDownloadSelected,
        .moveSelected = &D::webDavMoveSelected,
        .deleteSelected = &D::webDavDeleteSelected,
    };
    m_delegate.call(action, kMethods);
}
