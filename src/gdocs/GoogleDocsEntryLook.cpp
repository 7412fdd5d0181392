/*
 * Turns an entry into what a table cell shows and hands an account's sign-in to the service.
 * showEntryLines fills the labels with the help of starText and entryDateText, while
 * entryKindImage returns the picture for its caller to place.
 */
#include "gdocs/GoogleDocsEntryLook.h"

#include "core/Entities.h"
#include "core/ImageResources.h"
#include "core/MyStringsExpFileTypes.h"
#include "core/UIColorHSVAdditions.h"
#include "gdocs/GoogleDocsTableViewCell.h"
#include "platform/ui/Label.h"

#include <QHash>
#include <QLocale>

namespace gdocs {

// U+2605 is the filled star, U+2606 the outlined one.
QString starText(bool starred) { return QString(QChar(starred ? 0x2605 : 0x2606)); }

QString entryDateText(const GoogleDocsEntry& entry)
{
    // Shown in the user's time zone and locale; an entry without a date gives an empty text.
    return entry.updated ? QLocale().toString(entry.updated->toLocalTime(), QLocale::ShortFormat) : QString();
}

graphics::Image entryKindImage(const GoogleDocsEntry& entry)
{
    if (entry.isFolder)
        return Operations::iphoneIpadImageNamed(QStringLiteral("folder"));
    // Built on the first call and reused. A kind not listed here falls through to the title's
    // extension.
    static const QHash<QString, QString> byKind = {{QStringLiteral("document"), QStringLiteral("doc_large")},
                                                   {QStringLiteral("presentation"), QStringLiteral("pres_large")},
                                                   {QStringLiteral("spreadsheet"), QStringLiteral("spread_large")},
                                                   {QStringLiteral("pdf"), QStringLiteral("pdf_large")}};
    if (const auto it = byKind.constFind(entry.kind); it != byKind.cend())
        return Operations::iphoneIpadImageNamed(*it);
    // "report.final.txt" gives "txt". A title without a dot, or with its only dot in front as in
    // ".profile", gives an empty extension.
    const qsizetype dot = entry.title.lastIndexOf(QLatin1Char('.'));
    return MyStringsExp::getImageForExt(dot > 0 ? entry.title.mid(dot + 1) : QString());
}

void showEntryLines(GoogleDocsTableViewCell& cell, const GoogleDocsEntry& entry)
{
    const QColor second = UIColor_HSVAdditions::getCurrentGoogleThemeText1Color();
    cell.m_docStarLabel()->setText(starText(entry.starred));
    cell.m_docNameLabel()->setText(entry.title);
    cell.m_docNameLabel()->setTextColor(UIColor_HSVAdditions::getCurrentGoogleThemeTextColor());
    cell.m_docTypeLabel()->setText(entry.kind);
    cell.m_docTypeLabel()->setTextColor(second);
    cell.m_docCreatedLabel()->setText(entryDateText(entry));
    cell.m_docCreatedLabel()->setTextColor(second);
}

DocListService& signedInService(DocListService& service, const Accounts* account)
{
    const QString login = account ? account->login() : QString();
    const QString password = account ? account->password() : QString();
    // Half a sign-in counts as none: with no account, or with login or password empty, both are
    // cleared, so earlier credentials do not stay in the service.
    if (login.isEmpty() || password.isEmpty())
        service.setUserCredentials(QString(), QString());
    else
        service.setUserCredentials(login, password);
    return service;
}

} // namespace gdocs
