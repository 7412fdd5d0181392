#pragma once
// Localised strings: the English text is the key, and a text without a translation shows as
// it stands.
#include <QString>

#include <initializer_list>

namespace foundation {

// The translation of `english` in the string table `table` ("Localizable" when none is named)
// for the user's language ($TESSADRIVE_LANGUAGE, else the system's), falling back to the
// English table and then to `english` itself. Safe from any thread.
QString localizedString(const QString& english, const QString& table = QString());

// A format of the string tables with its "%d" and "%@" markers filled by `values` in the order
// the markers stand; a value is never read as a marker, so a name holding "%@" stays as it is.
QString filledFormat(const QString& format, std::initializer_list<QString> values);

// Reads string tables from `dir` (laid out <language>/<table>.json, each file a JSON object of
// English text to translation) instead of the built-in ones; an empty `dir` goes back to the
// built-in tables. Drops the tables read so far and reads the user's language again.
void setLocalizationDirectory(const QString& dir);

} // namespace foundation
