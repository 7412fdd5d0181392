/*
 * Adapts the shared account form to Google accounts. Loading the view themes the form, hides the
 * address and adds the sign-up button; a save then goes through writeServiceFields for the record
 * itself and, for a new account, through didSaveNewAccount for its Picasa twin. Whether account()
 * is set decides between editing and creating throughout.
 */
#include "gdocs/AddGoogleServiceViewController.h"

#include "app/ThemedScreen.h"
#include "platform/ui/ScrollView.h"
#include "core/Entities.h"
#include "core/StoreFailure.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/TextField.h"

using foundation::localizedString;

AddGoogleServiceViewController::AddGoogleServiceViewController() = default;
AddGoogleServiceViewController::~AddGoogleServiceViewController() = default;

void AddGoogleServiceViewController::getGoogleAccount(QObject*) { openGoogleSignUpPage(); }

void AddGoogleServiceViewController::viewDidLoad()
{
    AccountFormViewController::viewDidLoad();
    applyGoogleTheme(screen(), localizedString(m_isPicasa ? "Picasa Account" : "Google Account"));
    // An edited record's address stays in the hidden field, so the save writes it back as it was.
    form().address->setHidden(true);
    m_signUp = addGoogleSignUpButton(*form().scroll);
    // The placeholders below are set for a new account, where there is no record to fill the
    // fields.
    showAccountOrPreset();
    if (!account()) {
        form().alias->setPlaceholder(localizedString("<alias>"));
        form().password->setPlaceholder(localizedString("<password>"));
        form().login->setPlaceholder(localizedString("<login>"));
    }
}

void AddGoogleServiceViewController::writeServiceFields(Accounts& record)
{
    // An edited record keeps its service: editing a "Picasa" row leaves it a Picasa account.
    if (account())
        return;
    record.setServiceName(QStringLiteral("Google Docs"));
    record.setAddress(QString(""));
}

void AddGoogleServiceViewController::didSaveNewAccount(store::ManagedObjectContext& context, const Accounts& docs)
{
    // The twin copies what was typed and takes the next position: a first record ordered at 3 puts
    // this one at 4. It needs a save of its own, because the first record was saved before this
    // call.
    auto* picasa = context.insertNewObject<Accounts>();
    picasa->setAlias(docs.alias());
    picasa->setLogin(docs.login());
    picasa->setOrderedBy(docs.orderedBy() + 1);
    picasa->setPassword(docs.password());
    picasa->setSelected(0);
    picasa->setServiceName(QStringLiteral("Picasa"));
    picasa->setAddress(QString(""));
    saveOrExit(context);
}
