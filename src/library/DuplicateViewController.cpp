#include "library/DuplicateViewController.h"

#include "app/Entities.h"
#include "app/ThemedScreen.h"
#include "library/LibraryCopies.h"
#include "platform/foundation/Localization.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"

#include <QPointer>

struct DuplicateViewController::Private {
    store::RecordRef<Attachment> attachment;
    ThemedScreen screen;
    QPointer<ui::TextField> mtfName;
    ui::BarButtonItemRef doneButton;
};

DuplicateViewController::DuplicateViewController()
    : d(std::make_unique<Private>())
{
}

DuplicateViewController::~DuplicateViewController()
{
    if (d->mtfName)
        d->mtfName->setDelegate(nullptr);
}

Attachment* DuplicateViewController::attachment() const { return d->attachment.get(); }
void DuplicateViewController::setAttachment(Attachment* attachment) { d->attachment.set(attachment); }

ui::TextField* DuplicateViewController::mtfName() const { return d->mtfName; }
ui::ImageView* DuplicateViewController::miv_theme() const { return d->screen.theme; }
ui::Label* DuplicateViewController::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef DuplicateViewController::mbBarButtonBack() const { return d->screen.back; }
ui::Toolbar* DuplicateViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::BarButtonItemRef DuplicateViewController::doneButton() const { return d->doneButton; }

void DuplicateViewController::loadView()
{
    d->doneButton = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done, this,
                                                      [this](ui::BarButtonItem& sender) { done(&sender); });
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem& sender) { cancel(&sender); }, d->doneButton);
    d->mtfName = addNameField(*d->screen.root, this);
    setView(d->screen.root);
}

void DuplicateViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyTheme(d->screen, foundation::localizedString("Duplicate File Name"));
    const Attachment* source = attachment();
    d->mtfName->setText(source ? source->name() + QStringLiteral(" copy") : QString());
    d->mtfName->becomeFirstResponder();
}

bool DuplicateViewController::duplicateAttachment(const QString& name)
{
    const Attachment* source = attachment();
    if (!source)
        return false;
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
    if (d->mtfName)
        d->mtfName->resignFirstResponder();
    // A copy that failed keeps the screen, so the user reads why and can go back.
    if (!duplicateAttachment(d->mtfName ? d->mtfName->text() : QString()))
        return;
    if (ui::NavigationController* navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}

void DuplicateViewController::cancel(QObject*)
{
    if (d->mtfName)
        d->mtfName->resignFirstResponder();
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

bool DuplicateViewController::textFieldShouldReturn(ui::TextField&)
{
    done();
    return true;
}
