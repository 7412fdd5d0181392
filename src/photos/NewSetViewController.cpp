/*
 * Supplies the starting texts for a set form and forwards the finished entry to a weakly held
 * delegate, together with the photo id kept in the form. The delegate is looked up at the moment
 * of delivery, so an entry is dropped silently if none is left.
 */
#include "photos/NewSetViewController.h"

#include "platform/foundation/Localization.h"
#include "remote/RemoteActionsViewController.h"
#include "remote/RemoteNavigation.h"

#include <QDateTime>
#include <QLocale>

using foundation::localizedString;

struct NewSetViewController::Delegate {
    WeakRemoteDelegate<NewSetViewControllerDelegate> weak;
};

NewSetViewController::NewSetViewController()
    : m_delegate(std::make_unique<Delegate>())
{
}

// Defined here because destroying the unique_ptr needs the complete Delegate type.
NewSetViewController::~NewSetViewController() = default;

NewSetViewControllerDelegate* NewSetViewController::delegate() const { return m_delegate->weak.get(); }
void NewSetViewController::setDelegate(NewSetViewControllerDelegate* delegate) { m_delegate->weak.set(delegate); }

FlickrSetForm::Start NewSetViewController::start() const
{
    // The time is read on each call, in the short format of the default locale.
    const QString now = QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    return {localizedString(QStringLiteral("New Set")), localizedString(QStringLiteral("New Set")),
            foundation::filledFormat(QStringLiteral("Created %@"), {now})};
}

void NewSetViewController::deliver(const QString& name, const QString& description)
{
    if (NewSetViewControllerDelegate* target = delegate())
        target->createPhotoSet(m_photoIdString, name, description);
}

// The photo's details go too: the browser shows the set being made.
void NewSetViewController::leaveAfterSaving() { remote::returnBeneathOpener(*this); }
