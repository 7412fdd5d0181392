/*
 * Adds the port and the service name that an SFTP account needs to the shared account form. Once
 * the base class has loaded the view, the screen shows either the stored port or the placeholders
 * of a new account. On saving, the port field's text goes through sftpPortFromText, which gives an
 * int for whatever was typed.
 */
#include "SFTP/AddEditSftpAccountViewController.h"

#include "app/ThemedScreen.h"
#include "core/Entities.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/TextField.h"

#include <algorithm>
#include <climits>

using foundation::localizedString;

int sftpPortFromText(const QString& text)
{
    if (text.isEmpty())
        return 22;
    qsizetype i = 0;
    // The blanks C's isspace knows, and no others: a port typed after some other space is 0.
    while (i < text.size() && QStringView(u" \t\n\v\f\r").contains(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    // Held in 64 bits so that a value past an int's range is seen before it is clamped:
    // "99999999999" stops at 9999999999 and becomes 2147483647. The loop's limit is INT_MAX + 1
    // because that is the magnitude of INT_MIN.
    qint64 value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > qint64(INT_MAX) + 1)
            break; // held at the limit below; the rest of the digits cannot bring it back
    }
    if (negative)
        return int(std::max(-value, qint64(INT_MIN)));
    return int(std::min(value, qint64(INT_MAX)));
}

AddEditSftpAccountViewController::AddEditSftpAccountViewController()
    : AccountFormViewController(PortField::With)
{
}

ui::TextField* AddEditSftpAccountViewController::portTextField() const { return form().port; }

void AddEditSftpAccountViewController::viewDidLoad()
{
    // Has to run first, since the form's fields are null until the view is loaded.
    AccountFormViewController::viewDidLoad();
    applyGoogleTheme(screen(), localizedString("SFTP Account"));
    showAccountOrPreset();
    if (const Accounts* record = account()) {
        form().port->setText(QString::number(record->port()));
    } else {
        form().alias->setPlaceholder(localizedString("<alias>"));
        form().password->setPlaceholder(localizedString("<password>"));
        form().login->setPlaceholder(localizedString("<login>"));
        form().port->setPlaceholder(localizedString("port"));
    }
}

void AddEditSftpAccountViewController::writeServiceFields(Accounts& record)
{
    record.setPort(sftpPortFromText(form().port->text()));
    record.setServiceName(QStringLiteral("SFTP"));
}
