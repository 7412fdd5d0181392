/*
 * Translates a text by trying each of the user's languages in order and returning the text itself
 * when no table holds it. localizedString asks languages() for the order and table() for each JSON
 * file, which readTable parses on first use. Language list, directory and tables live in one
 * Localizer behind a shared mutex; environment and files are read with the lock released.
 * startOver empties that state and raises the generation, which tells a load still in progress
 * that its result is out of date.
 */
#include "platform/foundation/Localization.h"

#include <algorithm>

#include "platform/foundation/Paths.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace foundation {
namespace {

using Table = QHash<QString, QString>;

const QString kBuiltInDirectory = QStringLiteral(":/strings");
const QString kDefaultTable = QStringLiteral("Localizable");
const QString kEnglish = QStringLiteral("en");

// Looked up for every label of every screen, so reads share the lock and tables stay cached,
// missing ones included.
struct Localizer {
    std::shared_mutex mutex;
    QString directory = kBuiltInDirectory;
    // Unset until the first lookup works the list out, and unset again by startOver, so a changed
    // language is picked up after a reset.
    std::optional<QStringList> languages;
    QHash<QString, std::shared_ptr<const Table>> tables; // "<language>/<table>"; null: no such table
    quint64 generation = 0; // bumped whenever the cache is dropped, so a late load is not kept
};

Localizer& localizer()
{
    static Localizer instance;
    return instance;
}

// The language names a folder: only a plain language tag may do that.
bool isLanguageTag(const QString& s)
{
    // "pt_BR" and "zh-Hans" match; "../x" does not, since neither dots nor slashes are allowed, so
    // the value cannot lead out of the table directory. "C", the name of the plain C locale, is
    // too short and leaves English alone.
    static const QRegularExpression tag(QStringLiteral("^[A-Za-z]{2,3}([_-][A-Za-z0-9]{1,8})*$"));
    return tag.match(s).hasMatch();
}

QStringList preferredLanguages()
{
    QString chosen = qEnvironmentVariable("TESSADRIVE_LANGUAGE");
    if (chosen.isEmpty())
        chosen = QLocale::system().name();
    // Folder names use the underscore form: "pt-BR" becomes "pt_BR", and the list is then pt_BR,
    // pt, en.
    chosen.replace(u'-', u'_');
    QStringList languages;
    if (isLanguageTag(chosen)) {
        languages.append(chosen);
        const QString base = chosen.section(u'_', 0, 0);
        // Without a separator the section is the whole string, so "de" is not listed twice.
        if (base != chosen)
            languages.append(base);
    }
    if (!languages.contains(kEnglish))
        languages.append(kEnglish);
    return languages;
}

std::shared_ptr<const Table> readTable(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // An unreadable table returns null just as an absent file does, so the lookup moves on to the
    // next language.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qWarning("tessadrive: the string table %s cannot be read (%s); its texts show in English",
                 qPrintable(path), qPrintable(error.error != QJsonParseError::NoError ? error.errorString()
                                                                                      : QStringLiteral("not an object")));
        return nullptr;
    }
    auto table = std::make_shared<Table>();
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.value().isString())
            table->insert(it.key(), it.value().toString());
    return table;
}

// Drops every table read so far and the language chosen, reading from `directory` from now on.
void startOver(const QString& directory)
{
    Localizer& l = localizer();
    std::unique_lock lock(l.mutex);
    l.directory = directory;
    l.languages.reset();
    l.tables.clear();
    ++l.generation;
}

void dropCache() { startOver(kBuiltInDirectory); }

void registerResetOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { registerSharedStateReset(&dropCache); });
}

QStringList languages()
{
    Localizer& l = localizer();
    {
        std::shared_lock lock(l.mutex);
        if (l.languages)
            return *l.languages;
    }
    // Worked out with no lock held, so two threads may both get here; the first to store wins and
    // both return the stored list.
    const QStringList found = preferredLanguages();
    std::unique_lock lock(l.mutex);
    if (!l.languages)
        l.languages = found;
    return *l.languages;
}

std::shared_ptr<const Table> table(const QString& language, const QString& name)
{
    Localizer& l = localizer();
    const QString key = language + u'/' + name;
    QString directory;
    quint64 generation = 0;
    {
        std::shared_lock lock(l.mutex);
        // A hit may hold a null pointer, which is the remembered answer that the file is not there
        // and saves opening it again.
        if (auto it = l.tables.constFind(key); it != l.tables.cend())
            return *it;
        directory = l.directory;
        generation = l.generation;
    }
    // Reading outside the lock lets other lookups go on meanwhile. Two threads may read the same
    // file at once, and the later insert then replaces the earlier.
    auto loaded = readTable(directory + u'/' + key + QStringLiteral(".json"));
    std::unique_lock lock(l.mutex);
    // If startOver ran during the read, this table may come from the former directory: the caller
    // still gets it, but the cache does not.
    if (l.generation == generation)
        l.tables.insert(key, loaded);
    return loaded;
}

} // namespace

QString filledFormat(const QString& format, std::initializer_list<QString> values)
{
    QString text;
    qsizetype from = 0;
    // Markers are searched for in the format alone, past the last one used. "%d of %@" with "3"
    // and "%@" gives "3 of %@". Surplus values are ignored, and surplus markers stay in the text.
    for (const QString& value : values) {
        const qsizetype number = format.indexOf(QLatin1String("%d"), from);
        const qsizetype object = format.indexOf(QLatin1String("%@"), from);
        // The nearer marker wins, and -1 means that kind is absent: in "%@ has %d" the positions
        // are 0 and 7, so the first value goes to 0.
        const qsizetype at = number < 0 ? object : (object < 0 ? number : std::min(number, object));
        if (at < 0)
            break;
        text += QStringView(format).mid(from, at - from);
        text += value;
        from = at + 2;
    }
    text += QStringView(format).mid(from);
    return text;
}

QString localizedString(const QString& english, const QString& tableName)
{
    registerResetOnce();
    const QString name = tableName.isEmpty() ? kDefaultTable : tableName;
    for (const QString& language : languages()) {
        // Holding the shared pointer keeps the table alive for this lookup even if another thread
        // empties the cache.
        if (const auto t = table(language, name)) {
            if (auto it = t->constFind(english); it != t->cend())
                return *it;
        }
    }
    return english;
}

void setLocalizationDirectory(const QString& dir)
{
    registerResetOnce();
    startOver(dir.isEmpty() ? kBuiltInDirectory : dir);
}

} // namespace foundation
