/*
 * Supplies what the shared remote browser needs to show a WebDAV account: a default backend
 * factory, the title and the actions sheet, whose choices come back to this screen as its
 * delegate.
 */
#include "WebDAV/WebDavListViewController.h"

#include "WebDAV/WebDavBackend.h"
#include "core/Entities.h"
#include "platform/foundation/Localization.h"

namespace {

// A given factory wins. The default one reads the login, password and address each time it is
// called, not when the screen is built.
RemoteListViewController::BackendFactory orWebDav(RemoteListViewController::BackendFactory backend)
{
    if (backend)
        return backend;
    return [](const Accounts& account) -> std::unique_ptr<remote::Backend> {
        return std::make_unique<WebDavBackend>(account.login(), account.password(), account.address());
    };
}

} // namespace

WebDavListViewController::WebDavListViewController(StoreContextSource context, BackendFactory backend)
    : RemoteListViewController(std::move(context), orWebDav(std::move(backend)))
{
}

WebDavListViewController::~WebDavListViewController() = default;

QString WebDavListViewController::screenTitle(const Accounts& account) const
{
    return foundation::localizedString(account.serviceName());
}

ui::ViewController* WebDavListViewController::makeActionsSheet(bool isSelected, bool isUploadAvailable)
{
    // The sheet is returned as a plain pointer and is not kept here; its delegate is this screen.
    auto* sheet = new WebDavActionsViewController;
    sheet->setDelegate(this);
    sheet->setIsSelected(isSelected);
    sheet->setIsUploadAvailable(isUploadAvailable);
    return sheet;
}
