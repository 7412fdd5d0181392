#pragma once
// Where a page of the share has its forms post: the address with the form token, read from the
// page as a browser reads it.
#include <QByteArray>
#include <QRegularExpression>
#include <QString>

namespace sharetest {

// The action of the first form of `page` (a page at "/"), as a browser resolves it; null when
// the page has no form.
inline QString formActionOf(const QByteArray& page)
{
    static const QRegularExpression action(QStringLiteral("<form [^>]*action=\"([^\"]*)\""),
                                           QRegularExpression::CaseInsensitiveOption);
    const auto match = action.match(QString::fromUtf8(page));
    if (!match.hasMatch())
        return {};
    const QString given = match.captured(1).replace(QLatin1String("&amp;"), QLatin1String("&"));
    return given.isEmpty() ? QStringLiteral("/") : given;
}

} // namespace sharetest
