/*
 * Builds the rows of the Box.net actions sheet and passes a chosen action on to the delegate's
 * matching method.
 */
#include "boxnet/BoxNetActionsViewController.h"

#include "platform/foundation/Localization.h"

QList<WebDavActionRow> boxNetActionRows(bool isSelected, bool isUploadAvailable)
{
    QList<WebDavActionRow> rows{{foundation::localizedString(QStringLiteral("Log Out")), QStringLiteral("system-log-out")}};
    // The shared rows are appended, so "Log Out" stays first whatever the selection and upload
    // flags add or leave out.
    rows << webDavActionRows(isSelected, isUploadAvailable);
    return rows;
}

void BoxNetActionsViewController::performAction(RemoteAction action)
{
    using D = BoxNetActionsDelegate;
    // Pairs each action with a delegate method by field name, so the order of the sheet's rows has
    // no bearing on which method is called.
    static constexpr RemoteActionMethods<D> kMethods{
        .createFolder = &D::boxNetCreateFolder,
        .uploadHere = &D::boxNetUploadHire,
        .selectAll = &D::boxNetSelectAll,
        .unSelectAll = &D::boxNetUnSelectAll,
        .downloadSelected = &D::boxNetDownloadSelected,
        .moveSelected = &D::boxNetMoveSelected,
        .deleteSelected = &D::boxNetDeleteSelected,
        .logOut = &D::boxNetLogOut,
    };
    m_delegate.call(action, kMethods);
}
