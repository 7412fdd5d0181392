#pragma once
// The user-defaults store: a registration domain in memory over values persisted in the
// application home (Library/Preferences/Tessadrive.json, readable by its owner only). Safe
// from any thread.
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <array>
#include <memory>
#include <optional>

namespace foundation {

using FloatTriple = std::array<float, 3>;

class UserDefaults {
public:
    // Opens the settings file of the current application home on first use.
    static UserDefaults& standardUserDefaults();

    explicit UserDefaults(const QString& filePath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // Values answered for keys that hold nothing persisted; never written to disk.
    void registerDefaults(const QVariantMap& defaults);

    // The persisted value, else the registered one, else an invalid QVariant.
    QVariant objectForKey(const QString& key) const;
    bool hasPersistentValue(const QString& key) const;
    void setObject(const QVariant& value, const QString& key);
    void removeObjectForKey(const QString& key);

    // Typed reads convert as the platform does: numbers from numeric strings, 0/false/empty
    // when nothing is there or the value does not convert.
    int integerForKey(const QString& key) const;
    bool boolForKey(const QString& key) const;
    float floatForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    quint64 unsignedLongLongForKey(const QString& key) const;
    // A null QString when the key holds no value (or no text-like value).
    QString stringForKey(const QString& key) const;
    std::optional<QDateTime> dateForKey(const QString& key) const;
    std::optional<FloatTriple> floatTripleForKey(const QString& key) const;

    void setInteger(int value, const QString& key);
    void setBool(bool value, const QString& key);
    void setFloat(float value, const QString& key);
    void setDouble(double value, const QString& key);
    void setUnsignedLongLong(quint64 value, const QString& key);
    void setString(const QString& value, const QString& key);
    void setDate(const QDateTime& value, const QString& key);
    void setFloatTriple(const FloatTriple& value, const QString& key);

    // Writes pending changes to disk; false when the file cannot be written.
    bool synchronize();

    QString filePath() const;

    // A file that was there but could not be read: why, and where it was moved so that the
    // defaults could apply (empty when it could not be moved; then nothing is written back).
    struct LoadProblem {
        QString reason;
        QString movedTo;
    };
    std::optional<LoadProblem> loadProblem() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace foundation
