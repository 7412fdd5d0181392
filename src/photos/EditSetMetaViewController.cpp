/*
 * Fills in the parts of the set form that concern an existing set: the texts it starts with, the
 * receiver of the edited ones and the way out. All of it works from the set record, which is read
 * but not changed here.
 */
#include "photos/EditSetMetaViewController.h"

#include "photos/FlickrBrowserModel.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/NavigationController.h"
#include "remote/RemoteActionsViewController.h"

using foundation::localizedString;

// Defined here because the header only declares it, which is also why the destructor is defaulted
// in this file: unique_ptr needs the complete type to delete it.
struct EditSetMetaViewController::Delegate {
    WeakRemoteDelegate<EditSetMetaViewControllerDelegate> weak;
};

EditSetMetaViewController::EditSetMetaViewController()
    : m_delegate(std::make_unique<Delegate>())
{
}

EditSetMetaViewController::~EditSetMetaViewController() = default;

EditSetMetaViewControllerDelegate* EditSetMetaViewController::delegate() const { return m_delegate->weak.get(); }
void EditSetMetaViewController::setDelegate(EditSetMetaViewControllerDelegate* delegate) { m_delegate->weak.set(delegate); }

FlickrSetForm::Start EditSetMetaViewController::start() const
{
    return {localizedString(QStringLiteral("Edit Set")),
            photos::FlickrBrowserModel::setText(m_photoSetEntry, QStringLiteral("title")),
            photos::FlickrBrowserModel::setText(m_photoSetEntry, QStringLiteral("description"))};
}

void EditSetMetaViewController::deliver(const QString& name, const QString& description)
{
    // The id comes from the record and is an empty string if the record has none. With no delegate
    // left, the edit is dropped.
    if (EditSetMetaViewControllerDelegate* target = delegate())
        target->updatePhotoSet(m_photoSetEntry.value(QStringLiteral("id")).toString(), name, description);
}

void EditSetMetaViewController::leaveAfterSaving()
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
