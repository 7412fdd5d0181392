/*
 * Offers a local file to other programs through an action sheet and launches the one chosen.
 * Presenting checks the file, closes an earlier menu, takes a snapshot of the programs and builds
 * the rows from it. A click comes back through Private, the sheet's delegate, to choose(), which
 * turns the row into a program, tells the controller's delegate and then runs the launcher. Row
 * order ties the two ends together: this program first, if it is identified, then the snapshot.
 */
#include "platform/ui/DocumentInteractionController.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/ActionSheet.h"

#include <QFileInfo>
#include <QPointer>

namespace ui {

struct DocumentInteractionController::Private : ActionSheetDelegate {
    DocumentInteractionController* owner = nullptr;
    QUrl url;
    DocumentInteractionControllerDelegate* delegate = nullptr;
    // An empty identifier means that this program gets no row of its own.
    OpenInApplication self;
    ApplicationsForURL applicationsForURL;
    Launcher launcher;
    // Reads null once the sheet has been destroyed, so each use tests it first.
    QPointer<ActionSheet> menu;
    // The menu's rows after this program's, as they were when the menu was made.
    QList<OpenInApplication> shown;

    void actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) override
    {
        if (index != sheet.cancelButtonIndex())
            owner->choose(index);
    }
    void actionSheetDidDismissWithButtonIndex(ActionSheet&, int) override
    {
        if (delegate)
            delegate->documentInteractionControllerDidDismissOpenInMenu(*owner);
    }

    // A desktop registry may list this program too, under its desktop-file name.
    bool isSelf(const OpenInApplication& app) const
    {
        // Without an identifier nothing is filtered out; with "viewer", both "viewer" and
        // "viewer.desktop" are.
        return !self.identifier.isEmpty()
            && (app.identifier == self.identifier || app.identifier == self.identifier + QStringLiteral(".desktop"));
    }

    QList<OpenInApplication> otherApplications() const
    {
        QList<OpenInApplication> others;
        // Calling an empty std::function throws, so with no source set the list is simply empty.
        if (applicationsForURL)
            for (const OpenInApplication& app : applicationsForURL(url))
                if (!isSelf(app))
                    others << app;
        return others;
    }
};

DocumentInteractionController::DocumentInteractionController(const QUrl& url)
    : d(std::make_unique<Private>())
{
    d->owner = this;
    d->url = url;
}

DocumentInteractionController::~DocumentInteractionController()
{
    if (d->menu) {
        // The sheet's delegate is cleared before the dismissal, so that the sheet does not call
        // back into a controller that is being destroyed.
        d->menu->setDelegate(nullptr);
        d->menu->dismissWithClickedButtonIndex(d->menu->cancelButtonIndex(), false);
    }
}

std::unique_ptr<DocumentInteractionController>
DocumentInteractionController::interactionControllerWithURL(const QUrl& url)
{
    return std::unique_ptr<DocumentInteractionController>(new DocumentInteractionController(url));
}

QUrl DocumentInteractionController::URL() const { return d->url; }
void DocumentInteractionController::setURL(const QUrl& url) { d->url = url; }
DocumentInteractionControllerDelegate* DocumentInteractionController::delegate() const { return d->delegate; }
void DocumentInteractionController::setDelegate(DocumentInteractionControllerDelegate* delegate)
{
    d->delegate = delegate;
}
void DocumentInteractionController::setThisApplication(const OpenInApplication& application) { d->self = application; }
void DocumentInteractionController::setApplicationsForURL(ApplicationsForURL source)
{
    d->applicationsForURL = std::move(source);
}
void DocumentInteractionController::setLauncher(Launcher launcher) { d->launcher = std::move(launcher); }
ActionSheet* DocumentInteractionController::openInMenu() const { return d->menu; }

bool DocumentInteractionController::presentOpenInMenuFromBarButtonItem(const BarButtonItem* item, bool animated)
{
    const QFileInfo file(d->url.toLocalFile());
    // These failures return before an earlier menu is touched, so it stays up.
    if (!d->url.isLocalFile() || !file.isFile() || !file.isReadable())
        return false;
    // The old menu goes before the snapshot is replaced, because its rows index the old list. If
    // no names are found below, it is already closed.
    dismissMenuAnimated(false);
    d->shown = d->otherApplications();
    QStringList names;
    // This row must come first: choose() takes row 0 as this program under the same test, so both
    // tests must agree while the menu is up.
    if (!d->self.identifier.isEmpty())
        names << d->self.name;
    for (const OpenInApplication& app : std::as_const(d->shown))
        names << app.name;
    if (names.isEmpty())
        return false;
    auto* menu = new ActionSheet(QString(), d.get(), foundation::localizedString(QStringLiteral("Cancel")), QString(),
                                 names);
    d->menu = menu;
    menu->showFromBarButtonItem(item, animated);
    return true;
}

void DocumentInteractionController::dismissMenuAnimated(bool animated)
{
    if (d->menu && d->menu->isVisible())
        d->menu->dismissWithClickedButtonIndex(d->menu->cancelButtonIndex(), animated);
}

void DocumentInteractionController::choose(int choice)
{
    const bool hasSelf = !d->self.identifier.isEmpty();
    if (hasSelf && choice == 0) {
        // For this program only the delegate is told; the launcher is not run.
        if (d->delegate)
            d->delegate->documentInteractionControllerWillBeginSendingToApplication(*this, d->self.identifier);
        return;
    }
    // Undoes the shift made by this program's row: with it present, choice 2 is shown[1]; without
    // it, choice 2 is shown[2]. An index outside the snapshot is ignored.
    const int index = hasSelf ? choice - 1 : choice;
    if (index < 0 || index >= d->shown.size())
        return;
    // The delegate may let this controller go; what the launch needs is taken first.
    const OpenInApplication app = d->shown.at(index);
    const QUrl url = d->url;
    const Launcher launcher = d->launcher;
    if (d->delegate)
        d->delegate->documentInteractionControllerWillBeginSendingToApplication(*this, app.identifier);
    // Only the local copies are used from here on. Without a launcher, telling the delegate is all
    // that happens.
    if (launcher)
        launcher(app.identifier, url);
}

} // namespace ui
