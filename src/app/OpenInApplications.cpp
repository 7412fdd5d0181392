/*
 * Connects a document interaction controller to the application registry through two callbacks:
 * one turns the registry's entries for a file into menu entries, the other launches the entry that
 * was picked.
 */
#include "app/OpenInApplications.h"

#include "app/TessadriveAlert.h"
#include "core/BuildSettings.h"
#include "platform/foundation/Localization.h"
#include "platform/system/ApplicationRegistry.h"

std::unique_ptr<ui::DocumentInteractionController>
makeOpenInController(const QUrl& url, ui::DocumentInteractionControllerDelegate* delegate)
{
    auto controller = ui::DocumentInteractionController::interactionControllerWithURL(url);
    controller->setDelegate(delegate);
    controller->setThisApplication({BuildSettings::bundleIdentifier(), QStringLiteral("Tessadrive")});
    controller->setApplicationsForURL([](const QUrl& file) {
        QList<ui::OpenInApplication> applications;
        for (const sys::ApplicationInfo& info : sys::ApplicationRegistry::applicationsForFile(file.toLocalFile()))
            applications.append({info.id, info.name});
        return applications;
    });
    // The identifier is the info.id that the list callback put into the menu entry, so both
    // callbacks must keep using the same id. A successful launch is silent.
    controller->setLauncher([](const QString& identifier, const QUrl& file) {
        if (const auto launched = sys::ApplicationRegistry::launch(identifier, file.toLocalFile()); !launched)
            TessadriveAlert::sharedTessadriveAlert().alertWithTitle(
                foundation::localizedString("The document could not be opened."), launched.error().message);
    });
    return controller;
}
