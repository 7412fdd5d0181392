// The one rule from an address to its service, and the table's requests for forms and browsers.
#include "hub/ServiceTable.h"

#include "core/BuildSettings.h"

#include <gtest/gtest.h>

namespace {

// Exercises plain lookups with no screen, account store or network: an address yields a service
// name, a name yields a table row, and a row yields the request that opens its form or browser.
// The presets stored in the table are also fed back through the address rule, which ties the two
// together, so a changed preset needs a matching prefix. Requests are compared field by field and
// never carried out.
struct AddressCase {
    QString address;
    const char* serviceName;
};

QString root(const char* host) { return QStringLiteral("https://") + QString::fromLatin1(host) + QLatin1Char('/'); }

TEST(ServiceNameRule, KnowsEachServiceByTheWholeExactPrefix)
{
    const AddressCase cases[] = {
        {root("idisk.me.com"), "mobileme (iDisk)"},
        {root("idisk.me.com") + "user/docs", "mobileme (iDisk)"},
        {QStringLiteral("/"), "Dropbox"},
        {QStringLiteral("/Photos"), "Dropbox"},
        {QStringLiteral("ftp://example.org"), "FTP"},
        {QStringLiteral("sftp://example.org"), "SFTP"},
        {root("idisk.icloud.com"), "iCloud"},
        // The iCloud preset is the secure one; its plain form is no longer the preset.
        {QStringLiteral("http://idisk.icloud.com/"), "Other WebDAV"},
        {root("www.swissdisk.com"), "SwissDisk"},
        {root("mydisk.se") + "someone/", "myDisk"},
        {root("webdav.mydrive.ch"), "myDrive"},
        {QStringLiteral("https://"), "Other WebDAV"},
        {QStringLiteral("https://webdav.example.org/"), "Other WebDAV"},
        // The trailing "/" is part of the prefix, and case counts.
        {QStringLiteral("https://mydisk.se"), "Other WebDAV"},
        {QStringLiteral("https://MyDisk.se/"), "Other WebDAV"},
        {QStringLiteral("FTP://example.org"), "Other WebDAV"},
        {QString(), "Other WebDAV"},
    };
    for (const AddressCase& c : cases)
        EXPECT_EQ(hub::serviceNameForAddress(c.address), QString::fromLatin1(c.serviceName)) << c.address.toStdString();
}

TEST(ServiceNameRule, EveryPresetIsSecureAndNamesItsOwnService)
{
    for (const hub::ServiceEntry& service : hub::serviceTable()) {
        // Without a preset there is nothing to trace back: the rule would call an empty address
        // "Other WebDAV", whichever service the row is for.
        if (!service.presetAddress || service.presetAddress->isEmpty())
            continue;
        const QString preset = *service.presetAddress;
        // Only rows edited in the general account form must use https. The "/" is exempt because
        // it is a path, with no scheme to check.
        if (service.editor == LibraryScreen::AddEditAccountViewController && preset != QLatin1String("/")) {
            EXPECT_TRUE(preset.startsWith(QLatin1String("https://"))) << preset.toStdString();
        }
        // Two services sharing one preset would fail here, since the rule gives one name for each
        // address.
        EXPECT_EQ(hub::serviceNameForAddress(preset), service.serviceName) << preset.toStdString();
    }
}

TEST(ServiceTable, LooksServicesUpExactly)
{
    // Adding or removing a service means changing this count.
    ASSERT_EQ(hub::serviceTable().size(), 13);
    ASSERT_NE(hub::serviceEntry(QStringLiteral("myDrive")), nullptr);
    EXPECT_EQ(hub::serviceEntry(QStringLiteral("myDrive"))->hubIcon, QStringLiteral("iDisk"));
    EXPECT_EQ(hub::serviceEntry(QStringLiteral("myDrive"))->chooserIcon, QStringLiteral("mydrive"));
    // Case counts in the lookup, and an unknown name gives a null pointer that callers must test
    // before use.
    EXPECT_EQ(hub::serviceEntry(QStringLiteral("dropbox")), nullptr);
    EXPECT_EQ(hub::serviceEntry(QStringLiteral("Gopher")), nullptr);
}

// A null account asks for a new one, and any other pointer for an edit.
TEST(ServiceTable, NewAccountFormsGetThePresetAndEditsDoNot)
{
    const hub::ServiceEntry& boxNet = *hub::serviceEntry(QStringLiteral("Box.net"));
    const ScreenRequest fresh = hub::editorRequest(boxNet, nullptr, 3);
    EXPECT_EQ(fresh.screen, LibraryScreen::AddEditBoxNetAccountViewController);
    EXPECT_EQ(fresh.numberOfAccounts, 3);
    // An empty preset and no preset are different answers: Box.net passes on an empty string,
    // Picasa no address at all.
    EXPECT_EQ(fresh.addressString, std::optional<QString>(QString("")));
    const ScreenRequest picasa = hub::editorRequest(*hub::serviceEntry(QStringLiteral("Picasa")), nullptr, 2);
    EXPECT_EQ(picasa.screen, LibraryScreen::AddGoogleServiceViewController);
    EXPECT_TRUE(picasa.isPicasa);
    EXPECT_FALSE(picasa.addressString.has_value());
    // Points at no real object, which works only while the request code tests or copies the
    // pointer without reading through it.
    auto* someRecord = reinterpret_cast<Accounts*>(0x10);
    EXPECT_FALSE(hub::editorRequest(*hub::serviceEntry(QStringLiteral("FTP")), someRecord, 0).addressString);
}

TEST(ServiceTable, BrowsersOpenInTheRequestedMode)
{
    auto* record = reinterpret_cast<Accounts*>(0x10);
    auto* folder = reinterpret_cast<Folder*>(0x20);
    const ScreenRequest browse =
        hub::browserRequest(*hub::serviceEntry(QStringLiteral("iCloud")), record, folder, hub::BrowserMode::Browse);
    EXPECT_EQ(browse.screen, LibraryScreen::WebDavListViewController);
    // The pointers must come back unchanged; like the record above, they are made from numbers and
    // may only be compared.
    EXPECT_EQ(browse.account, record);
    EXPECT_EQ(browse.folder, folder);
    EXPECT_FALSE(browse.isUploadAvailable);
    EXPECT_TRUE(hub::browserRequest(*hub::serviceEntry(QStringLiteral("Dropbox")), record, folder,
                                    hub::BrowserMode::Upload)
                    .isUploadAvailable);
    const ScreenRequest docs = hub::browserRequest(*hub::serviceEntry(QStringLiteral("Google Docs")), record, folder,
                                                   hub::BrowserMode::Browse);
    EXPECT_EQ(docs.screen, LibraryScreen::ImportGoogleDocsViewController);
    // Plain browsing must set neither of the special modes this screen has, text recognition and
    // upload only.
    EXPECT_FALSE(docs.biIsOCR);
    EXPECT_FALSE(docs.biIsUploadOnly);
}

} // namespace
