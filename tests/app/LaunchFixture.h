#pragma once
// Starts of the program in one home, with what the user is told on the screen, and the
// sqlite3 command as a peer that prepares and reads store files behind the store's back.
#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/RegisteredSettings.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/PersistentStore.h"
#include "platform/ui/AlertView.h"
#include "support/QtPrinters.h"
#include "support/TestHome.h"
#include "support/Touch.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace launchtest {

inline QString storePath() { return foundation::applicationSupportDirectory() + QStringLiteral("/Tessadrive.sqlite"); }

inline QString settingsPath() { return foundation::preferencesDirectory() + QStringLiteral("/Tessadrive.json"); }

inline foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The store file and its log, as a reader of the disk sees them.
inline QByteArray storeBytes() { return readAll(storePath()) + readAll(storePath() + QStringLiteral("-wal")); }

// The sqlite3 command's answer, one row a line, columns split by "|".
inline QString peer(const QString& sql)
{
    QDir().mkpath(foundation::applicationSupportDirectory());
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {storePath(), sql});
    process.waitForFinished(30000);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

inline QList<ui::AlertView*> alertsOnScreen()
{
    QList<ui::AlertView*> shown;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* alert = qobject_cast<ui::AlertView*>(w); alert && alert->isVisible())
            shown.append(alert);
    return shown;
}

// Everything the alerts on the screen say, one alert a paragraph.
inline QString toldOnScreen()
{
    QStringList told;
    for (ui::AlertView* alert : alertsOnScreen())
        told << alert->title() + QLatin1Char('\n') + alert->message();
    return told.join(QStringLiteral("\n\n"));
}

class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::View::setAnimationsInstant(true);
        quit();
    }
    void TearDown() override
    {
        quit();
        ui::View::setAnimationsInstant(false);
    }
    // The program ends: its alerts go, the store closes, the settings reach the disk.
    void quit()
    {
        for (ui::AlertView* alert : alertsOnScreen())
            alert->dismissWithClickedButtonIndex(-1, false);
        delegate.reset();
        testsupport::processEvents();
        foundation::resetSharedState();
    }
    // A new process in the same home, through its launch.
    void launch()
    {
        quit();
        RegisteredSettings::registerDefaults();
        delegate = std::make_unique<TessadriveAppDelegate>();
        delegate->applicationDidFinishLaunching();
    }
    template <class T>
    QList<T*> all(const QString& sortKey)
    {
        auto list = delegate->managedObjectContext()->executeFetchRequestAs<T>(
            {QString::fromLatin1(T::kEntityName), std::nullopt, {{sortKey, true}}});
        return list ? *list : QList<T*>();
    }
    QList<Accounts*> accounts() { return all<Accounts>(QStringLiteral("orderedBy")); }
    int manuals()
    {
        int count = 0;
        for (Attachment* a : all<Attachment>(QStringLiteral("created")))
            count += a->name() == QLatin1String("Tessadrive Manual");
        return count;
    }

    std::unique_ptr<TessadriveAppDelegate> delegate;
};

} // namespace launchtest
