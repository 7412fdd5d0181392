#pragma once
// Dates as HTTP heads carry them.
#include <QDateTime>
#include <QString>

namespace httpserver {

// The RFC 1123 form in GMT with English day and month names whatever the locale, e.g.
// "Fri, 22 Jan 2010 18:00:14 GMT".
QString httpDate(const QDateTime& date);

} // namespace httpserver
