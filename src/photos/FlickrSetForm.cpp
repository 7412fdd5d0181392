/*
 * A two-field form for a set's name and description, whose texts and outcome come from start,
 * deliver and leaveAfterSaving. viewDidLoad fills the fields from start; Save and the keyboard's
 * Return both end in saveAfterEditing, which delivers the texts and then leaves, while cancel
 * leaves without delivering.
 */
#include "photos/FlickrSetForm.h"

#include "app/TessadriveAlert.h"
#include "app/ThemedScreen.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

#include <QPointer>

using foundation::localizedString;

struct FlickrSetForm::Views {
    ThemedScreen screen;
    ui::BarButtonItemRef save;
    QPointer<ui::TextField> name;
    QPointer<ui::TextField> description;
};

FlickrSetForm::FlickrSetForm()
    : m_views(std::make_unique<Views>())
{
}

FlickrSetForm::~FlickrSetForm()
{
    // The fields may outlive the form, so they must not keep it as their delegate.
    for (ui::TextField* field : {m_views->name.data(), m_views->description.data()})
        if (field)
            field->setDelegate(nullptr);
}

ui::TextField* FlickrSetForm::albumNameTextField() const { return m_views->name; }
ui::TextField* FlickrSetForm::albumDescriptionTextField() const { return m_views->description; }
ui::ImageView* FlickrSetForm::miv_theme() const { return m_views->screen.theme; }
ui::Label* FlickrSetForm::lbTitle() const { return m_views->screen.title; }
ui::BarButtonItemRef FlickrSetForm::mbBarButtonBack() const { return m_views->screen.back; }
ui::BarButtonItemRef FlickrSetForm::saveButton() const { return m_views->save; }
ui::Toolbar* FlickrSetForm::m_topToolBar() const { return m_views->screen.toolbar; }

void FlickrSetForm::loadView()
{
    Views& v = *m_views;
    v.save = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Save, this, [this](ui::BarButtonItem&) { save(); });
    v.screen = makeThemedScreen(this, [this](ui::BarButtonItem&) { cancel(); }, v.save);
    v.name = addNameField(*v.screen.root, this);
    v.description = addNameField(*v.screen.root, this);
    // Both fields are created with the same call, so the second is moved 44 down to sit below the
    // first.
    v.description->setFrame(v.name->frame().translated(0, 44));
    v.description->setAutocapitalizationType(ui::TextAutocapitalizationType::Sentences);
    setView(v.screen.root);
}

void FlickrSetForm::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    // start is called once and its result kept, so the title and both texts come from the same
    // answer.
    const Start texts = start();
    applyGoogleTheme(m_views->screen, texts.title);
    m_views->name->setText(texts.name);
    m_views->description->setText(texts.description);
    m_views->name->becomeFirstResponder();
}

// At most one field has the keyboard, but either may, so both are tested; before loading both are
// null and nothing happens.
void FlickrSetForm::giveUpKeyboard()
{
    for (ui::TextField* field : {m_views->name.data(), m_views->description.data()})
        if (field && field->isFirstResponder())
            field->resignFirstResponder();
}

void FlickrSetForm::save()
{
    giveUpKeyboard();
    saveAfterEditing();
}

// Return in either field saves at once, so Return in the name field does not move on to the
// description.
bool FlickrSetForm::textFieldShouldReturn(ui::TextField& textField)
{
    textField.resignFirstResponder();
    saveAfterEditing();
    return true;
}

// An empty name shows an alert and keeps the form open with its texts. An empty description is
// accepted and delivered as it is.
void FlickrSetForm::saveAfterEditing()
{
    const QString name = m_views->name ? m_views->name->text() : QString();
    if (name.isEmpty()) {
        TessadriveAlert::sharedTessadriveAlert().alertWithTitle(localizedString(QStringLiteral("Name is empty!")));
        return;
    }
    deliver(name, m_views->description ? m_views->description->text() : QString());
    leaveAfterSaving();
}

void FlickrSetForm::cancel()
{
    giveUpKeyboard();
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
