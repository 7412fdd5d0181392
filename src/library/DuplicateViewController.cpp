/*
 * Fills the name field with a suggestion, then copies the document under whatever name the user
 * leaves there. Done runs duplicateAttachment, which returns whether a saved copy exists, and only
 * then does the screen close as completed. The source is looked up again at each use, so it can be
 * gone by the time Done is pressed.
 */
#include "library/DuplicateViewController.h"

#include "core/Entities.h"
#include "core/LibraryCopies.h"
#include "platform/foundation/Localization.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/AlertView.h"

struct DuplicateViewController::Private {
    store::RecordRef<Attachment> attachment;
};

DuplicateViewController::DuplicateViewController()
    : NameFieldViewController(ui::BarButtonSystemItem::Done)
    , d(std::make_unique<Private>())
{
}

// Defined here because unique_ptr needs the complete Private type to delete it.
DuplicateViewController::~DuplicateViewController() = default;

Attachment* DuplicateViewController::attachment() const { return d->attachment.get(); }
void DuplicateViewController::setAttachment(Attachment* attachment) { d->attachment.set(attachment); }

void DuplicateViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    const Attachment* source = attachment();
    // "report" is offered as "report copy"; without a document the field starts empty.
    showName(foundation::localizedString("Duplicate File Name"), source ? source->name() + QStringLiteral(" copy") : QString());
}

bool DuplicateViewController::duplicateAttachment(const QString& name)
{
    const Attachment* source = attachment();
    // The name is checked only when there is a document to copy.
    if (!source || refusedName(name, foundation::localizedString("File not copied.")))
        return false;
    // The leading :: selects the library function; without it the name would resolve to this
    // method.
    const auto copy = ::duplicateAttachment(*d->attachment.context(), *source, name);
    if (!copy) {
        auto* alert = new ui::AlertView(foundation::localizedString("File not copied."), copy.error().message, nullptr,
                                        foundation::localizedString("OK"));
        alert->show();
    }
    return copy.has_value();
}

void DuplicateViewController::done(QObject*)
{
    // A copy that failed keeps the screen, so the user reads why and can go back.
    if (duplicateAttachment(typedName()))
        leave(true);
    else if (nameField())
        nameField()->resignFirstResponder();
}

void DuplicateViewController::cancel(QObject*) { leave(); }
