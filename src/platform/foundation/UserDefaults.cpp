/*
 * Holds settings in memory and keeps a copy of them in a JSON file, reading them back as whatever
 * type the caller asks for. Loading happens once, at construction; after that a lookup tries the
 * stored values, then the registered defaults, and converts what it finds. Each change marks the
 * shared state dirty and, where an application object exists, queues one write on its event loop,
 * so a burst of changes costs one write. A flush copies the values under one lock and writes the
 * copy under another, so readers never wait for the disk. The file lock is taken before the value
 * lock, and code that flushes or reports a change must hold neither.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSaveFile>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>

namespace foundation {
namespace {

// JSON numbers are doubles: integers beyond this lose digits, so they travel as tagged text.
constexpr qint64 kLargestExactInteger = qint64(1) << 53;

// A JSON object in the file is always a tagged value of one of these kinds (the top level
// excepted), so a dictionary whose only key happens to be "date" still reads back as one.
const QString kDateTag = QStringLiteral("date");
const QString kUnsignedTag = QStringLiteral("u64");
const QString kSignedTag = QStringLiteral("i64");
const QString kDataTag = QStringLiteral("data");
const QString kDictionaryTag = QStringLiteral("dict");

bool isSignedInteger(int type)
{
    switch (type) {
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::Short: case QMetaType::Long:
    case QMetaType::SChar: case QMetaType::Char:
        return true;
    default:
        return false;
    }
}

bool isUnsignedInteger(int type)
{
    switch (type) {
    case QMetaType::UInt: case QMetaType::ULongLong: case QMetaType::UShort: case QMetaType::ULong:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isFloating(int type) { return type == QMetaType::Double || type == QMetaType::Float; }

bool isNumber(int type) { return isSignedInteger(type) || isUnsignedInteger(type) || isFloating(type); }

// Drops the fraction and holds the result inside Int, since casting an out-of-range double is
// undefined. For qint64 the maximum rounds up to 2^63 as a double, a value that no longer fits, so
// the comparison must be >= and not >. 3.9 gives 3, NaN gives 0, and -5.0 read as quint64 gives 0.
template <typename Int>
Int clampedFromDouble(double d)
{
    if (std::isnan(d))
        return 0;
    if (d <= double(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    if (d >= double(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    return static_cast<Int>(d);
}

qsizetype skipBlanks(const QString& s)
{
    qsizetype i = 0;
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    return i;
}

// ASCII digits only: the parsers below subtract u'0' from the character, which would give nonsense
// for the digits of other scripts that QChar::isDigit accepts.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Numbers at the start of a text, read as the platform's string-to-number calls do: leading
// blanks skipped, whatever follows the number ignored, 0 when no number stands there.
double leadingDouble(const QString& s)
{
    // Kept at the sign, so that the slice converted at the end includes it.
    const qsizetype start = skipBlanks(s);
    qsizetype i = start;
    if (i < s.size() && (s.at(i) == u'+' || s.at(i) == u'-'))
        ++i;
    // Counts digits on both sides of the point: ".5" and "5." hold a number, while "-" or "."
    // alone gives 0.
    qsizetype digits = 0;
    while (i < s.size() && isDigit(s.at(i)))
        ++i, ++digits;
    if (i < s.size() && s.at(i) == u'.') {
        ++i;
        while (i < s.size() && isDigit(s.at(i)))
            ++i, ++digits;
    }
    if (digits == 0)
        return 0;
    // An exponent counts only when a digit follows it. j looks ahead and i moves up on success, so
    // "2e+" is read as 2 and not rejected whole.
    if (i < s.size() && (s.at(i) == u'e' || s.at(i) == u'E')) {
        qsizetype j = i + 1;
        if (j < s.size() && (s.at(j) == u'+' || s.at(j) == u'-'))
            ++j;
        if (j < s.size() && isDigit(s.at(j))) {
            while (j < s.size() && isDigit(s.at(j)))
                ++j;
            i = j;
        }
    }
    // The C locale keeps the decimal point a dot whatever language the user has set. For "
    // -1.5e2km" the slice is "-1.5e2", giving -150.
    return QLocale::c().toDouble(QStringView(s).mid(start, i - start));
}

// Gathers the digits as an unsigned magnitude and applies the sign last, because the lowest qint64
// has a magnitude one above the highest. Numbers too long for the type stop at the nearest end of
// its range.
qint64 leadingInteger(const QString& s)
{
    qsizetype i = skipBlanks(s);
    bool negative = false;
    if (i < s.size() && (s.at(i) == u'+' || s.at(i) == u'-'))
        negative = s.at(i++) == u'-';
    quint64 magnitude = 0;
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    for (; i < s.size() && isDigit(s.at(i)); ++i) {
        const quint64 digit = s.at(i).unicode() - u'0';
        // The overflow test is turned round so that it cannot overflow itself. With the positive
        // limit 9223372036854775807 and magnitude 922337203685477580, a next digit of 7 still
        // passes, but 8 lowers the quotient to 922337203685477579 and the result becomes the
        // limit.
        if (magnitude > (limit - digit) / 10) {
            magnitude = limit;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    // Negating in unsigned arithmetic wraps harmlessly, so a magnitude of 2^63 becomes the lowest
    // qint64; negating that as a signed number would overflow.
    return negative ? qint64(0 - magnitude) : qint64(magnitude);
}

// Text with a minus sign is read as signed and then wrapped, so "-1" gives 18446744073709551615.
// Positive text that is too large stops at the maximum.
quint64 leadingUnsigned(const QString& s)
{
    qsizetype i = skipBlanks(s);
    if (i < s.size() && s.at(i) == u'-')
        return quint64(leadingInteger(s));
    if (i < s.size() && s.at(i) == u'+')
        ++i;
    quint64 value = 0;
    for (; i < s.size() && isDigit(s.at(i)); ++i) {
        const quint64 digit = s.at(i).unicode() - u'0';
        if (value > (std::numeric_limits<quint64>::max() - digit) / 10)
            return std::numeric_limits<quint64>::max();
        value = value * 10 + digit;
    }
    return value;
}

// The platform's rule for a text read as a flag: after blanks, signs and zeros, a "Y", "T" or a
// digit 1-9 means yes; anything else no.
bool leadingBool(const QString& s)
{
    qsizetype i = skipBlanks(s);
    while (i < s.size() && (s.at(i) == u'+' || s.at(i) == u'-' || s.at(i) == u'0'))
        ++i;
    // Text made up only of blanks, signs and zeros ends here, before s.at(i) would read past the
    // end. Of the rest, "-007" is yes because of its 7, and "0.5" is no because the scan stops at
    // the point.
    if (i == s.size())
        return false;
    const QChar c = s.at(i);
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

// The common route to a whole number. A missing value, a date, a list or any other type not
// handled here gives 0.
qint64 toInt64(const QVariant& v)
{
    const int type = v.typeId();
    if (type == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (isSignedInteger(type) || isUnsignedInteger(type))
        return v.toLongLong(); // a huge unsigned wraps, as the platform's number objects do
    if (isFloating(type))
        return clampedFromDouble<qint64>(v.toDouble());
    if (type == QMetaType::QString)
        return leadingInteger(v.toString());
    return 0;
}

double toDouble(const QVariant& v)
{
    const int type = v.typeId();
    if (type == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (isNumber(type))
        return v.toDouble();
    if (type == QMetaType::QString)
        return leadingDouble(v.toString());
    return 0;
}

// ---- the file format ----

QJsonValue tagged(const QString& tag, const QJsonValue& value) { return QJsonObject{{tag, value}}; }

// Turns a value into the JSON that fromJson() reads back, calling itself for lists and
// dictionaries. Undefined means the value cannot be stored, and writeFile() then leaves that key
// out.
QJsonValue toJson(const QVariant& v)
{
    const int type = v.typeId();
    switch (type) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::QString:
        return v.toString();
    case QMetaType::QDateTime:
        // Written in UTC, so the file names the same moment even if the machine's time zone
        // changes before it is read.
        return tagged(kDateTag, v.toDateTime().toUTC().toString(Qt::ISODateWithMs));
    case QMetaType::QByteArray:
        return tagged(kDataTag, QString::fromLatin1(v.toByteArray().toBase64()));
    // Tagged even when small, so it comes back as quint64; a small signed number goes out as a
    // plain JSON number.
    case QMetaType::ULongLong: case QMetaType::ULong:
        return tagged(kUnsignedTag, QString::number(v.toULongLong()));
    default:
        break;
    }
    if (isSignedInteger(type) || isUnsignedInteger(type)) {
        const qint64 n = v.toLongLong();
        // 2^53 itself still goes out as a number; 9007199254740993, one above it, has no exact
        // double and goes out as text.
        if (n > kLargestExactInteger || n < -kLargestExactInteger)
            return tagged(kSignedTag, QString::number(n));
        return n;
    }
    if (isFloating(type))
        return v.toDouble();
    if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
        QJsonArray array;
        for (const QVariant& item : v.toList())
            array.append(toJson(item));
        return array;
    }
    if (type == QMetaType::QVariantMap || type == QMetaType::QVariantHash) {
        QJsonObject object;
        const QVariantMap map = v.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), toJson(it.value()));
        return tagged(kDictionaryTag, object);
    }
    // Other types that convert to text are stored as that text and come back as a QString, so
    // their own type does not survive a reload.
    if (v.canConvert<QString>())
        return v.toString();
    qWarning("tessadrive: a setting of type %s cannot be stored; it is left out", v.typeName());
    return QJsonValue(QJsonValue::Undefined);
}

// Declared ahead because mapFromJson() and fromJson() call each other for nested values.
QVariant fromJson(const QJsonValue& j);

QVariantMap mapFromJson(const QJsonObject& object)
{
    QVariantMap map;
    for (auto it = object.begin(); it != object.end(); ++it)
        if (QVariant v = fromJson(it.value()); v.isValid())
            map.insert(it.key(), v);
    return map;
}

QVariant fromJson(const QJsonValue& j)
{
    switch (j.type()) {
    case QJsonValue::Bool:
        return j.toBool();
    case QJsonValue::String:
        return j.toString();
    case QJsonValue::Double: {
        const double d = j.toDouble();
        // JSON does not tell 2 from 2.0, so a double of 2.0 comes back as the int 2. The readers
        // below therefore accept every number type and do not insist on the one that was set.
        if (std::trunc(d) == d && std::fabs(d) <= double(kLargestExactInteger)) {
            const auto n = qint64(d);
            if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
                return int(n);
            return n;
        }
        return d;
    }
    case QJsonValue::Array: {
        QVariantList list;
        // Nulls are dropped, so [1, null, 3] comes back as a list of two.
        for (const QJsonValue& item : j.toArray())
            if (QVariant v = fromJson(item); v.isValid())
                list.append(v);
        return list;
    }
    case QJsonValue::Object: {
        const QJsonObject object = j.toObject();
        // A tag counts only as the sole key and with a value of the expected kind: {"date": 5} is
        // no date and falls through to a plain map.
        if (object.size() == 1) {
            const QString tag = object.begin().key();
            const QJsonValue value = object.begin().value();
            if (tag == kDictionaryTag && value.isObject())
                return mapFromJson(value.toObject());
            if (value.isString()) {
                const QString text = value.toString();
                if (tag == kDateTag)
                    return QDateTime::fromString(text, Qt::ISODateWithMs);
                if (tag == kUnsignedTag)
                    return QVariant::fromValue<quint64>(text.toULongLong());
                if (tag == kSignedTag)
                    return QVariant::fromValue<qint64>(text.toLongLong());
                if (tag == kDataTag)
                    return QByteArray::fromBase64(text.toLatin1());
            }
        }
        return mapFromJson(object); // an untagged object, as a hand-edited file may hold
    }
    // A null gives an invalid variant, which callers take as no value at all.
    default:
        return {};
    }
}

// ---- the state shared with the deferred flush ----

struct State {
    QString path;
    mutable std::mutex mutex; // guards the values and flags below, up to fileMutex
    // Defaults live in memory only: they are never written, and must be registered again in each
    // run.
    QHash<QString, QVariant> registered;
    QHash<QString, QVariant> persisted;
    // Set when persisted holds a change that no successful or running write has picked up.
    bool dirty = false;
    // Set while a queued write is waiting, so further changes do not queue another.
    bool flushPosted = false;
    // Off when an unreadable file could not be moved aside: writing would destroy it.
    bool writable = true;
    std::optional<UserDefaults::LoadProblem> problem; // set once, by load()

    std::mutex fileMutex; // one writer at a time, so snapshots reach the disk in order

    bool flush();
};

// Settings name the user's servers and accounts: no one else need read them.
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Works on a snapshot and needs no lock on the values. QSaveFile writes to a temporary file and
// replaces the real one in commit(), so a failure at any step leaves the previous settings in
// place.
bool writeFile(const QString& path, const QHash<QString, QVariant>& values)
{
    QJsonObject root;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (QJsonValue j = toJson(it.value()); !j.isUndefined())
            root.insert(it.key(), j);
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);

    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // The order matters: permissions are narrowed before any setting is written, and a short write
    // fails before commit() can put a truncated file in place.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kOwnerOnly) || file.write(bytes) != bytes.size()
        || !file.commit()) {
        qWarning("tessadrive: the settings could not be written to %s: %s", qPrintable(path),
                 qPrintable(file.errorString()));
        return false;
    }
    return true;
}

// Returns true when the file is up to date, including when there was nothing to write. The caller
// must hold neither mutex.
bool State::flush()
{
    // Held from before the snapshot until the write ends. Otherwise a thread with an older
    // snapshot could write last and undo a newer one.
    std::lock_guard fileLock(fileMutex);
    QHash<QString, QVariant> snapshot;
    {
        std::lock_guard lock(mutex);
        if (!writable)
            return false;
        if (!dirty)
            return true;
        snapshot = persisted;
        // Cleared before the write, not after: a change made while the disk is busy sets it again
        // and is picked up by the next flush.
        dirty = false;
    }
    if (writeFile(path, snapshot))
        return true;
    std::lock_guard lock(mutex);
    // The values are still unsaved. No retry is scheduled here; the next change, synchronize() or
    // the destructor tries again.
    dirty = true;
    return false;
}

QString asideName(const QString& path)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString aside = path + QStringLiteral(".corrupt-") + stamp;
    // Two bad files within the same millisecond would share a name, so the later one gets "-2",
    // "-3" and so on.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".corrupt-") + stamp + u'-' + QString::number(n);
    return aside;
}

// Reads the file; a file that is there but does not hold a settings object is moved aside, so
// the defaults apply and the user's bad file survives for inspection.
void load(State& state)
{
    // Runs from the constructor, before another thread can reach the state, which is why it takes
    // no lock.
    QFile file(state.path);
    // No file is the normal first run: no problem is recorded and saving stays on.
    if (!file.exists())
        return;
    // Qt may report the current user's rights as well as the owner's, so both sets are allowed
    // here; any other bit, such as group read, narrows the file to its owner.
    if (file.permissions() & ~(kOwnerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser))
        file.setPermissions(kOwnerOnly);
    QJsonParseError error{};
    QJsonDocument document;
    QString problem;
    if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
    } else {
        document = QJsonDocument::fromJson(file.readAll(), &error);
        file.close();
        if (error.error != QJsonParseError::NoError)
            problem = error.errorString() + QStringLiteral(" at offset ") + QString::number(error.offset);
        else if (!document.isObject())
            problem = QStringLiteral("the file does not hold an object");
    }
    if (problem.isEmpty()) {
        // Filling persisted directly leaves dirty unset, so merely opening the settings does not
        // rewrite the file.
        const QJsonObject root = document.object();
        for (auto it = root.begin(); it != root.end(); ++it)
            if (QVariant v = fromJson(it.value()); v.isValid())
                state.persisted.insert(it.key(), v);
        return;
    }
    const QString aside = asideName(state.path);
    const bool moved = QFile::rename(state.path, aside);
    // An empty second field tells the caller that the bad file is still at its original path.
    state.problem = UserDefaults::LoadProblem{problem, moved ? aside : QString()};
    if (moved) {
        qWarning("tessadrive: the settings file %s cannot be read (%s); it was moved to %s and the defaults apply",
                 qPrintable(state.path), qPrintable(problem), qPrintable(aside));
    } else {
        // Nothing turns this back on: for the life of this object changes work in memory and every
        // flush returns false.
        state.writable = false;
        qWarning("tessadrive: the settings file %s cannot be read (%s) and could not be moved to %s; "
                 "the defaults apply and changes are not saved",
                 qPrintable(state.path), qPrintable(problem), qPrintable(aside));
    }
}

// ---- the standard instance ----

std::mutex g_standardMutex;
std::unique_ptr<UserDefaults> g_standard;             // guarded by g_standardMutex
std::atomic<UserDefaults*> g_standardPointer{nullptr}; // the lock-free path of every read

// Ends the standard instance; the next standardUserDefaults() builds a new one from the directory
// then in force. No reference handed out earlier may be used after this.
void dropStandard()
{
    std::unique_ptr<UserDefaults> old;
    {
        std::lock_guard lock(g_standardMutex);
        g_standardPointer.store(nullptr, std::memory_order_release);
        // Moved out so that the destructor, which may write to disk, runs after g_standardMutex is
        // released.
        old = std::move(g_standard);
    }
    // The destructor writes pending changes into the home it was opened in.
}

} // namespace

// The state is shared so that a queued write can watch it through a weak pointer and outlive this
// object without touching freed memory.
struct UserDefaults::Impl {
    std::shared_ptr<State> state = std::make_shared<State>();

    QVariant value(const QString& key) const
    {
        std::lock_guard lock(state->mutex);
        if (auto it = state->persisted.constFind(key); it != state->persisted.cend())
            return *it;
        if (auto it = state->registered.constFind(key); it != state->registered.cend())
            return *it;
        return {};
    }

    // Call without holding the state's mutex: it is locked again here and is not recursive. That
    // is why callers close their own locked block first.
    void changed()
    {
        bool post = false;
        {
            std::lock_guard lock(state->mutex);
            state->dirty = true;
            // Without an application object no event loop can run the write: synchronize() or
            // the destructor does it.
            if (!state->flushPosted && QCoreApplication::instance()) {
                state->flushPosted = true;
                post = true;
            }
        }
        if (!post)
            return;
        std::weak_ptr<State> weak = state;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak] {
                // If the owner is gone, its destructor has already flushed and there is nothing to
                // do. Otherwise s keeps the state alive until the write ends.
                if (auto s = weak.lock()) {
                    {
                        std::lock_guard lock(s->mutex);
                        // Cleared before flush(), so a change that misses the snapshot can queue a
                        // write of its own; cleared afterwards, that change could sit unsaved.
                        s->flushPosted = false;
                    }
                    s->flush();
                }
            },
            Qt::QueuedConnection);
    }

    // The old value is not compared, so setting an equal value also causes a write.
    void set(const QString& key, const QVariant& value)
    {
        {
            std::lock_guard lock(state->mutex);
            state->persisted.insert(key, value);
        }
        changed();
    }
};

UserDefaults& UserDefaults::standardUserDefaults()
{
    // The acquire load pairs with the release store below: a thread that sees the pointer also
    // sees the finished object.
    if (UserDefaults* existing = g_standardPointer.load(std::memory_order_acquire))
        return *existing;
    std::lock_guard lock(g_standardMutex);
    // Checked again under the lock, as another thread may have built the instance while this one
    // waited.
    if (!g_standard) {
        registerSharedStateReset(&dropStandard);
        g_standard = std::make_unique<UserDefaults>(preferencesDirectory() + QStringLiteral("/Tessadrive.json"));
        g_standardPointer.store(g_standard.get(), std::memory_order_release);
    }
    return *g_standard;
}

UserDefaults::UserDefaults(const QString& filePath)
    : d(std::make_unique<Impl>())
{
    d->state->path = filePath;
    load(*d->state);
}

// Writes pending changes at once, since a write still in the queue will find the state gone.
UserDefaults::~UserDefaults() { d->state->flush(); }

// Adds to earlier registrations, replacing those with the same key. The state is not marked dirty
// because defaults are not part of the file.
void UserDefaults::registerDefaults(const QVariantMap& defaults)
{
    std::lock_guard lock(d->state->mutex);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        d->state->registered.insert(it.key(), it.value());
}

QVariant UserDefaults::objectForKey(const QString& key) const { return d->value(key); }

bool UserDefaults::hasPersistentValue(const QString& key) const
{
    std::lock_guard lock(d->state->mutex);
    return d->state->persisted.contains(key);
}

void UserDefaults::setObject(const QVariant& value, const QString& key)
{
    // Storing an invalid value would hide the registered default, so it counts as a removal.
    if (!value.isValid()) {
        removeObjectForKey(key);
        return;
    }
    d->set(key, value);
}

// The registered default, if there is one, shows through again afterwards. Removing an absent key
// causes no write.
void UserDefaults::removeObjectForKey(const QString& key)
{
    {
        std::lock_guard lock(d->state->mutex);
        if (!d->state->persisted.remove(key))
            return;
    }
    d->changed();
}

// Values outside int stop at its ends: 3000000000 reads as 2147483647.
int UserDefaults::integerForKey(const QString& key) const
{
    const qint64 n = toInt64(d->value(key));
    return int(std::clamp<qint64>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool UserDefaults::boolForKey(const QString& key) const
{
    const QVariant v = d->value(key);
    const int type = v.typeId();
    if (type == QMetaType::Bool)
        return v.toBool();
    // Compared as a double, before the whole-number case: 0.5 is yes, but cut to an integer it
    // would be no.
    if (isFloating(type))
        return v.toDouble() != 0;
    if (isNumber(type))
        return v.toLongLong() != 0;
    if (type == QMetaType::QString)
        return leadingBool(v.toString());
    return false;
}

float UserDefaults::floatForKey(const QString& key) const { return float(toDouble(d->value(key))); }

double UserDefaults::doubleForKey(const QString& key) const { return toDouble(d->value(key)); }

quint64 UserDefaults::unsignedLongLongForKey(const QString& key) const
{
    const QVariant v = d->value(key);
    const int type = v.typeId();
    if (isUnsignedInteger(type))
        return v.toULongLong();
    if (isFloating(type))
        return clampedFromDouble<quint64>(v.toDouble());
    if (type == QMetaType::QString)
        return leadingUnsigned(v.toString());
    // Signed numbers wrap here, so a stored -1 reads as 18446744073709551615, while a floating
    // -1.0 was held at 0 above.
    return quint64(toInt64(v));
}

QString UserDefaults::stringForKey(const QString& key) const
{
    const QVariant v = d->value(key);
    const int type = v.typeId();
    if (type == QMetaType::QString)
        return v.toString();
    if (type == QMetaType::Bool) // a flag is a number object on the platform: 1 or 0
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (type == QMetaType::Float) { // the shortest text of the float itself: 0.8f shows as "0.8"
        char text[32];
        // to_chars adds no terminating zero, so the length comes from the end it returns.
        const auto end = std::to_chars(text, text + sizeof text, v.toFloat()).ptr;
        return QString::fromLatin1(text, end - text);
    }
    if (isFloating(type))
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (isUnsignedInteger(type))
        return QString::number(v.toULongLong());
    if (isSignedInteger(type))
        return QString::number(v.toLongLong());
    return {};
}

// Only a real date counts: text that looks like one gives nullopt.
std::optional<QDateTime> UserDefaults::dateForKey(const QString& key) const
{
    const QVariant v = d->value(key);
    if (v.typeId() != QMetaType::QDateTime)
        return std::nullopt;
    return v.toDateTime();
}

std::optional<FloatTriple> UserDefaults::floatTripleForKey(const QString& key) const
{
    const QVariant v = d->value(key);
    if (v.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList list = v.toList();
    if (list.size() != 3)
        return std::nullopt;
    FloatTriple triple{};
    for (int i = 0; i < 3; ++i) {
        // Whole numbers must be accepted: 1.0 in a saved triple comes back from the file as an
        // int. Flags and text make the whole triple nullopt.
        if (!isNumber(list.at(i).typeId()))
            return std::nullopt;
        triple[i] = float(list.at(i).toDouble());
    }
    return triple;
}

// In memory a value keeps the type of its setter; after a reload it has the type fromJson() chose,
// so readers must not rely on the setter's type.
void UserDefaults::setInteger(int value, const QString& key) { d->set(key, value); }
void UserDefaults::setBool(bool value, const QString& key) { d->set(key, value); }
void UserDefaults::setFloat(float value, const QString& key) { d->set(key, value); }
void UserDefaults::setDouble(double value, const QString& key) { d->set(key, value); }
void UserDefaults::setUnsignedLongLong(quint64 value, const QString& key) { d->set(key, QVariant::fromValue(value)); }
void UserDefaults::setString(const QString& value, const QString& key) { d->set(key, value); }
void UserDefaults::setDate(const QDateTime& value, const QString& key) { d->set(key, value); }

void UserDefaults::setFloatTriple(const FloatTriple& value, const QString& key)
{
    // A list of doubles is a form toJson() can store, and every finite float fits a double
    // exactly, so the cast back returns the same value.
    d->set(key, QVariantList{double(value[0]), double(value[1]), double(value[2])});
}

// Writes on the calling thread and waits for the disk. A write already queued then finds nothing
// dirty and does no work.
bool UserDefaults::synchronize() { return d->state->flush(); }

// Needs no lock, as the path is set in the constructor and not changed afterwards.
QString UserDefaults::filePath() const { return d->state->path; }

std::optional<UserDefaults::LoadProblem> UserDefaults::loadProblem() const
{
    std::lock_guard lock(d->state->mutex);
    return d->state->problem;
}

} // namespace foundation
