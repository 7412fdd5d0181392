#pragma once
// Localised strings: the English text is the key, and a text without a translation shows as
// it stands.
#include <QString>

namespace foundation {

// The translation of `english` in the string table `table` ("Localizable" when none is named)
// for the user's language ($TESSADRIVE_LANGUAGE, else the system's), falling back to the
// English table and then to `english` itself. Safe from any thread.
QString localizedString(const QString& english, const QString& table = QString());

// Reads string tables from `dir` (laid out <language>/<table>.json, each file a JSON object of
// English text to translation) instead of the built-in ones; an empty `dir` goes back to the
// built-in tables. Drops the tables read so far and reads the user's language again.
void setLocalizationDirectory(const QString& dir);

} // namespace foundation
