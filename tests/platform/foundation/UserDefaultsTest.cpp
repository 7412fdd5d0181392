/*
 * Exercises the shared settings store from its typed setters to the JSON file on disk and back. A
 * written value sits in memory until synchronize(), a turn of the event loop or the closing of the
 * store puts it in the file; relaunch() then drops the store, so the next read has to come from
 * that file. Registered values lie beneath the written ones and are lost at a relaunch. The
 * helpers look at the file without going through the store, which lets a test tell memory from
 * disk.
 */
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <gtest/gtest.h>
#include <limits>
#include <thread>
#include <vector>

using foundation::FloatTriple;
using foundation::UserDefaults;

namespace {

// Looked up afresh on each call, because relaunch() ends the store that an older reference would
// point to.
UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

QString settingsPath() { return foundation::preferencesDirectory() + QStringLiteral("/Tessadrive.json"); }

// Gives an empty object if the file is absent, does not parse or holds something other than an
// object, so a missing key alone does not prove that the file was read.
QJsonObject fileContents()
{
    QFile file(settingsPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

void relaunch() { foundation::resetSharedState(); }

// WriteOnly truncates what was there, and the destructor of file flushes the bytes on return. A
// caller relaunches afterwards so that the store loads them.
void writeFile(const QByteArray& bytes)
{
    QDir().mkpath(foundation::preferencesDirectory());
    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A Qt message handler is a plain function that cannot capture anything, hence the global. The
// message type is ignored, so debug output would count here as well as warnings.
QStringList g_warnings;
void collectWarnings(QtMsgType, const QMessageLogContext&, const QString& message) { g_warnings.append(message); }

} // namespace

TEST(UserDefaultsTest, RegisteredValueAnswersUntilAValueIsWrittenAndAfterItIsRemoved)
{
    defaults().registerDefaults({{"LockAttempts", 5}, {"kFontNameKey", "Courier"}});
    EXPECT_EQ(defaults().objectForKey("LockAttempts"), QVariant(5));
    EXPECT_FALSE(defaults().hasPersistentValue("LockAttempts"));
    EXPECT_FALSE(defaults().objectForKey("NeverRegistered").isValid());

    defaults().setInteger(9, "LockAttempts");
    EXPECT_EQ(defaults().integerForKey("LockAttempts"), 9);
    EXPECT_TRUE(defaults().hasPersistentValue("LockAttempts"));

    // Removal uncovers the registered 5, not the 0 that a key without a value reads as.
    defaults().removeObjectForKey("LockAttempts");
    EXPECT_EQ(defaults().integerForKey("LockAttempts"), 5);

    defaults().setString("Helvetica", "kFontNameKey");
    defaults().setObject(QVariant(), "kFontNameKey"); // writing nothing removes the value
    EXPECT_EQ(defaults().stringForKey("kFontNameKey"), "Courier");
}

TEST(UserDefaultsTest, WrittenValuesSurviveARelaunchAndRegisteredOnesNeverReachTheFile)
{
    defaults().registerDefaults({{"FirstLaunchKey", 0}, {"CurrentThemeKey", 5}});
    defaults().setInteger(49, "FirstLaunchKey");
    ASSERT_TRUE(defaults().synchronize());

    const QJsonObject file = fileContents();
    EXPECT_TRUE(file.contains("FirstLaunchKey"));
    EXPECT_FALSE(file.contains("CurrentThemeKey"));

    relaunch();
    EXPECT_EQ(defaults().integerForKey("FirstLaunchKey"), 49);
    EXPECT_FALSE(defaults().objectForKey("CurrentThemeKey").isValid()); // registration is per launch
}

TEST(UserDefaultsTest, AWriteReachesTheFileOnTheNextEventLoopTurnOrWhenTheStoreCloses)
{
    defaults().setString("http://example.org/", "HttpAddressKey");
    EXPECT_FALSE(QFile::exists(settingsPath())) << "written at once instead of once per turn";
    QCoreApplication::processEvents();
    EXPECT_EQ(fileContents().value("HttpAddressKey").toString(), "http://example.org/");

    defaults().setString("ftp://", "HttpAddressKey");
    relaunch(); // the closing store writes what the loop never got to
    EXPECT_EQ(defaults().stringForKey("HttpAddressKey"), "ftp://");
}

TEST(UserDefaultsTest, EveryKindOfValueRoundTripsThroughTheFile)
{
    // Neither of these two would survive as a JSON number held in a double. Near 2^60 doubles are
    // 256 apart, so -(2^60) - 7 would come back as -(2^60), and 2^64 - 1 would round up to 2^64.
    constexpr quint64 u64max = std::numeric_limits<quint64>::max();
    const qint64 bigSigned = -(qint64(1) << 60) - 7;
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1304427909123, Qt::UTC);
    const FloatTriple colour{0.2f, 0.4f, 1.0f};
    const QVariantMap dictionary{{"date", "not a date, just a key named so"}, {"n", 3}};

    defaults().setUnsignedLongLong(u64max, "CurrentMusicItem");
    defaults().setUnsignedLongLong(12, "SmallMusicItem");
    defaults().setObject(QVariant::fromValue(bigSigned), "BigSigned");
    defaults().setDate(date, "LockTillDate");
    defaults().setFloatTriple(colour, "CustomText2Color");
    defaults().setFloat(0.8f, "CompressionSlider");
    defaults().setDouble(0.1, "Fraction");
    defaults().setBool(true, "IsLockEnabled");
    defaults().setString(QString::fromUtf8("Grüße \"quoted\"\n"), "LockHints");
    // The length must be given, as a plain C string would end at the leading zero byte. The 0xff
    // is not valid UTF-8, so these bytes cannot be kept as ordinary text.
    defaults().setObject(QByteArray("\x00\xff", 2), "Bytes");
    defaults().setObject(dictionary, "Dictionary");
    defaults().setObject(QVariantList{1, "two", QVariantList{3.5}}, "Nested");
    relaunch();

    EXPECT_EQ(defaults().unsignedLongLongForKey("CurrentMusicItem"), u64max);
    EXPECT_EQ(defaults().unsignedLongLongForKey("SmallMusicItem"), 12u);
    EXPECT_EQ(defaults().objectForKey("BigSigned").toLongLong(), bigSigned);
    EXPECT_EQ(defaults().dateForKey("LockTillDate"), date);
    EXPECT_EQ(defaults().floatTripleForKey("CustomText2Color"), colour);
    EXPECT_EQ(defaults().floatForKey("CompressionSlider"), 0.8f);
    EXPECT_EQ(defaults().doubleForKey("Fraction"), 0.1);
    EXPECT_TRUE(defaults().boolForKey("IsLockEnabled"));
    EXPECT_EQ(defaults().stringForKey("LockHints"), QString::fromUtf8("Grüße \"quoted\"\n"));
    EXPECT_EQ(defaults().objectForKey("Bytes").toByteArray(), QByteArray("\x00\xff", 2));
    // The 3 may come back as another numeric type; QVariant compares numbers by value, so the maps
    // are still equal.
    EXPECT_EQ(defaults().objectForKey("Dictionary").toMap(), dictionary);
    EXPECT_EQ(defaults().objectForKey("Nested"), (QVariantList{1, "two", QVariantList{3.5}}));
}

TEST(UserDefaultsTest, TypedReadsConvertAsThePlatformDoes)
{
    // One stored value and what the typed reads must make of it. The flag is not simply integer !=
    // 0: "YES" reads as 0 yet is true.
    struct Case {
        const char* what;
        QVariant value;
        int integer;
        bool flag;
        double number;
        QString text;
    };
    const QString null;
    // Text is read as far as it makes sense: "  -3.75kg" skips the blanks and gives -3 or -3.75,
    // while "1e3" is 1 as an integer, which stops at the e, and 1000 as a double. Doubles are cut
    // towards zero, 3.9 to 3, and 1e300 is held at the largest int. A float's text has the digits
    // a float needs, "0.8" and not the longer text of its double.
    const Case cases[] = {
        {"numeric text", "12", 12, true, 12, "12"},
        {"number with trailing text", "  -3.75kg", -3, true, -3.75, "  -3.75kg"},
        {"YES", "YES", 0, true, 0, "YES"},
        {"true", "true", 0, true, 0, "true"},
        {"leading zeros", "007", 7, true, 7, "007"},
        {"zero text", "0", 0, false, 0, "0"},
        {"no", "no", 0, false, 0, "no"},
        {"exponent", "1e3", 1, true, 1000, "1e3"},
        {"bool yes", true, 1, true, 1, "1"},
        {"bool no", false, 0, false, 0, "0"},
        {"double", 3.9, 3, true, 3.9, "3.9"},
        {"float", 0.8f, 0, true, double(0.8f), "0.8"},
        {"huge double", 1e300, std::numeric_limits<int>::max(), true, 1e300, "1e+300"},
        {"date", QDateTime::currentDateTimeUtc(), 0, false, 0, null},
        {"list", QVariantList{1, 2, 3}, 0, false, 0, null},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        defaults().setObject(c.value, "Key");
        EXPECT_EQ(defaults().integerForKey("Key"), c.integer);
        EXPECT_EQ(defaults().boolForKey("Key"), c.flag);
        EXPECT_DOUBLE_EQ(defaults().doubleForKey("Key"), c.number);
        EXPECT_EQ(defaults().stringForKey("Key"), c.text);
        // QString treats null and empty as equal, so the line above cannot tell "no text" from
        // empty text.
        EXPECT_EQ(defaults().stringForKey("Key").isNull(), c.text.isNull());
    }

    EXPECT_EQ(defaults().integerForKey("Nothing"), 0);
    EXPECT_FALSE(defaults().boolForKey("Nothing"));
    EXPECT_EQ(defaults().floatForKey("Nothing"), 0.0f);
    EXPECT_EQ(defaults().unsignedLongLongForKey("Nothing"), 0u);
    EXPECT_TRUE(defaults().stringForKey("Nothing").isNull());
    EXPECT_EQ(defaults().dateForKey("Nothing"), std::nullopt);

    // 2^64 - 1 is beyond qint64 and not exact as a double, so the text has to be parsed as an
    // unsigned integer.
    defaults().setString("18446744073709551615", "Big");
    EXPECT_EQ(defaults().unsignedLongLongForKey("Big"), std::numeric_limits<quint64>::max());
}

TEST(UserDefaultsTest, AFloatTripleIsExactlyThreeNumbers)
{
    defaults().registerDefaults({{"CustomBackgroundColor", QVariantList{1.0, 1.0, 1.0}}});
    EXPECT_EQ(defaults().floatTripleForKey("CustomBackgroundColor"), (FloatTriple{1, 1, 1}));

    // Too few, too many, a number given as text, and no list at all. The result is empty rather
    // than the registered 1, 1, 1: a written value of the wrong shape still hides the default.
    for (const QVariant& bad : {QVariant(QVariantList{0.5, 0.5}), QVariant(QVariantList{0.5, 0.5, 0.5, 0.5}),
                                QVariant(QVariantList{0.5, "0.5", 0.5}), QVariant(0.5)}) {
        defaults().setObject(bad, "CustomBackgroundColor");
        EXPECT_EQ(defaults().floatTripleForKey("CustomBackgroundColor"), std::nullopt) << bad.toString().toStdString();
    }
}

TEST(UserDefaultsTest, AFileThatDoesNotHoldSettingsIsMovedAsideAndTheDefaultsApply)
{
    for (const QByteArray& bad : {QByteArray("{\"FirstLaunchKey\": 49,"), QByteArray("[1, 2, 3]")}) {
        SCOPED_TRACE(bad.toStdString());
        writeFile(bad);
        g_warnings.clear();
        // Installed before the relaunch so that a warning given while loading is caught, and put
        // back before the first ASSERT, whose early return would otherwise leave the handler in
        // place.
        const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
        relaunch();
        defaults().registerDefaults({{"FirstLaunchKey", 0}});
        const int firstLaunch = defaults().integerForKey("FirstLaunchKey");
        qInstallMessageHandler(previous);

        EXPECT_EQ(firstLaunch, 0);
        EXPECT_FALSE(defaults().hasPersistentValue("FirstLaunchKey"));
        // The suffix varies, hence the pattern; QDir::Time lists the newest first, so first() is
        // the file just moved.
        const QStringList aside = QDir(foundation::preferencesDirectory())
                                      .entryList({"Tessadrive.json.corrupt-*"}, QDir::Files, QDir::Time);
        ASSERT_FALSE(aside.isEmpty());
        QFile kept(foundation::preferencesDirectory() + u'/' + aside.first());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), bad);
        ASSERT_EQ(g_warnings.size(), 1);
        EXPECT_TRUE(g_warnings.first().contains(settingsPath()));
        EXPECT_TRUE(g_warnings.first().contains(kept.fileName()));
        // Kept for the program to tell the user, who never sees a warning on a terminal.
        ASSERT_TRUE(defaults().loadProblem());
        EXPECT_EQ(defaults().loadProblem()->movedTo, kept.fileName());
        EXPECT_FALSE(defaults().loadProblem()->reason.isEmpty());

        defaults().setInteger(49, "FirstLaunchKey");
        // Besides showing that saving works again, this leaves nothing pending that the closing
        // store could write over the bad bytes of the next pass.
        ASSERT_TRUE(defaults().synchronize());
        EXPECT_EQ(fileContents().value("FirstLaunchKey").toInt(), 49);
        QFile::remove(kept.fileName());
    }
}

TEST(UserDefaultsTest, OnlyItsOwnerCanReadTheFile)
{
    const auto othersMayRead = [] {
        return (QFile::permissions(settingsPath()) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther))
            != 0;
    };
    defaults().setString("mine", "Server");
    ASSERT_TRUE(defaults().synchronize());
    EXPECT_FALSE(othersMayRead());

    // A file an earlier version left open to all is closed at the next start.
    ASSERT_TRUE(QFile::setPermissions(settingsPath(), QFile::permissions(settingsPath()) | QFile::ReadGroup | QFile::ReadOther));
    relaunch();
    EXPECT_EQ(defaults().stringForKey("Server"), "mine");
    EXPECT_FALSE(othersMayRead());
    EXPECT_FALSE(defaults().loadProblem());
}

TEST(UserDefaultsTest, ThreadsReadAndWriteAtOnce)
{
    defaults().registerDefaults({{"Shared", 0}});
    std::atomic<bool> sawBadValue{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &sawBadValue] {
            const QString own = QStringLiteral("Thread%1").arg(t);
            for (int i = 0; i < 2000; ++i) {
                // No other thread writes this key, so it must read back as i at once. The shared
                // key may hold another thread's number by then, so its read is there for the
                // contention alone.
                defaults().setInteger(i, own);
                defaults().setInteger(i, "Shared");
                if (defaults().integerForKey(own) != i)
                    sawBadValue = true;
                (void)defaults().stringForKey("Shared");
                if (i % 500 == 0)
                    (void)defaults().synchronize();
            }
        });
    }
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    // Joined before relaunch(), which would otherwise end the store while threads still use it.
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(sawBadValue);
    relaunch();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(defaults().integerForKey(QStringLiteral("Thread%1").arg(t)), 1999);
    // Whichever thread finishes last, its last write is 1999.
    EXPECT_EQ(defaults().integerForKey("Shared"), 1999);
}
