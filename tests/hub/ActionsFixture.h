/*
 * Builds the setting for tests of the Actions screen: a test makes documents, accounts or assets,
 * saves them, opens the screen and taps rows by title. Documents and accounts share one counter
 * for their order, so they sort in the order of making unless a test sets another. The screen
 * reads the store when it opens, so save comes before open. Taps go to the screen opened last.
 * Alerts and the pretended network state are cleared after each test.
 */
#pragma once
// The Actions screen pushed on a real navigation stack over a real store, with documents,
// accounts and album selections made by the test.
#include "hub/OptionsViewController.h"
#include "support/StoreFixtures.h"
#include "platform/media/AssetInternal.h"
#include "platform/system/Reachability.h"
#include "support/EventLoop.h"

#include <QPointer>
#include <memory>

namespace hubtest {

// A photo of the album whose representation's URL ends in "ext=<ext>".
inline media::Asset assetWithExt(const QString& ext)
{
    auto record = std::make_shared<media::detail::AssetRecord>();
    // The hash is cut to at most twelve digits and padded with zeros, so 42 would end in
    // 000000000042. Assets with the same extension share an identifier.
    record->identifier = QStringLiteral("00000000-0000-0000-0000-%1").arg(qHash(ext) % 1000000000000ull, 12, 10, QLatin1Char('0'));
    record->extension = ext;
    return media::Asset(record);
}

inline QStringList titles(const QList<ActionEntry>& rows)
{
    QStringList out;
    for (const ActionEntry& row : rows)
        out << row.name;
    return out;
}

class ActionsScreenTest : public librarytest::ScreenStackTest {
protected:
    void SetUp() override
    {
        RegisteredSettings::registerDefaults();
        ScreenStackTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from there, so without this check the
        // code below would use a context that may not exist.
        if (HasFatalFailure())
            return;
        auto loaded = LibraryNames::load(*context);
        ASSERT_TRUE(loaded.has_value());
        names = std::make_unique<LibraryNames>(*loaded);
        sys::setInternetConnectionStatusForTesting(sys::NetworkStatus::Reachable);
    }
    void TearDown() override
    {
        // Index -1 belongs to no button, so closing an alert left by a failed test does not choose
        // one of its answers.
        for (ui::AlertView* alert : librarytest::alertsOnScreen())
            alert->dismissWithClickedButtonIndex(-1, false);
        testsupport::processEvents();
        sys::setInternetConnectionStatusForTesting(std::nullopt);
        ScreenStackTest::TearDown();
    }

    Attachment* document(const QString& name, const QString& ext, bool checked = false, Folder* folder = nullptr,
                         const QByteArray& bytes = "x")
    {
        Attachment* a = librarytest::makeDocument(*context, *names, name, ext, folder, bytes);
        a->setChecked(checked);
        a->setOrderedBy(++made);
        return a;
    }
    Accounts* account(const QString& serviceName, const QString& alias, const QString& login)
    {
        auto* a = context->insertNewObject<Accounts>();
        a->setServiceName(serviceName);
        a->setAlias(alias);
        a->setLogin(login);
        a->setOrderedBy(++made);
        return a;
    }
    void save() { ASSERT_TRUE(context->save()); }

    // Pushes the screen as the library's opener does.
    OptionsViewController* open(Folder* folder = nullptr, bool album = false, bool media = false,
                                const AlbumSelection* selection = nullptr)
    {
        auto* screen = new OptionsViewController([this] { return context; });
        screen->setFolder(folder);
        screen->setIsPhotoAlbum(album);
        screen->setIsMediaSel(media);
        screen->setArraySelectedPhotos(selection);
        nav->pushViewController(screen, true);
        testsupport::processEvents();
        // A QPointer turns null when the screen is deleted, and tapRow then fails with a message
        // instead of using a dead screen.
        actions = screen;
        return screen;
    }
    // Taps the row titled `title` of the section through the table, as the user does.
    void tapRow(int section, const QString& title)
    {
        ASSERT_TRUE(actions);
        const QList<ActionEntry>& rows = section == 0 ? actions->actionsArray() : actions->networkArray();
        // When several rows have the same title, as with two Dropbox accounts, the first is
        // tapped. A missing title gives -1 and fails on the next line.
        const qsizetype row = titles(rows).indexOf(title);
        ASSERT_GE(row, 0) << title.toStdString() << " is not listed";
        actions->tableViewDidSelectRowAtIndexPath(*actions->tableView(), {section, int(row)});
        testsupport::processEvents();
    }

    std::unique_ptr<LibraryNames> names;
    QPointer<OptionsViewController> actions;
    int made = 0;
};

} // namespace hubtest
