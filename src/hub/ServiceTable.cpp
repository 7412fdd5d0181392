/*
 * Builds one fixed table of account services and turns its entries into requests for screens.
 * makeTable fills it through small helpers, each presetting more fields than the one below it:
 * namedWebDav calls webDav, which calls entry. Callers find an entry with serviceEntry and pass it
 * to editorRequest for the account form or to browserRequest for the account's files. The table is
 * built on first use and not changed afterwards, so pointers into it can be kept.
 */
#include "hub/ServiceTable.h"

namespace hub {

namespace {

// The upload rows name the service as people call it, not always as the record does.
QString uploadTitleFor(const char* name)
{
    static const QList<std::pair<QString, QString>> spoken{{"mobileme (iDisk)", "iDisk"},
                                                           {"Google Docs", "Google"},
                                                           {"Other WebDAV", "WebDAV"}};
    QString shown = QString::fromLatin1(name);
    // Exact match; a name without a pair passes through, so "Dropbox" gives "Upload to Dropbox"
    // and "Google Docs" gives "Upload to Google". The replaced text is compared with the remaining
    // pairs too, which is harmless as long as no spoken name is also a stored one.
    for (const auto& [stored, said] : spoken)
        if (shown == stored)
            shown = said;
    return QStringLiteral("Upload to ") + shown;
}

ServiceEntry entry(const char* name, const char* hubIcon, const char* chooserIcon, LibraryScreen editor,
                   std::optional<QString> preset, LibraryScreen browser,
                   BrowserFields fields = BrowserFields::Transfer)
{
    // Filled by position, in the order ServiceEntry declares its fields, so a field added or moved
    // there must be matched here. The literal false is editorIsPicasa.
    return ServiceEntry{QString::fromLatin1(name), QString::fromLatin1(hubIcon), QString::fromLatin1(chooserIcon),
                        editor, false, std::move(preset), browser, fields, uploadTitleFor(name)};
}

ServiceEntry webDav(const char* name, const char* hubIcon, const char* chooserIcon, const QString& preset)
{
    return entry(name, hubIcon, chooserIcon, LibraryScreen::AddEditAccountViewController, preset,
                 LibraryScreen::WebDavListViewController);
}

// The address is looked up with the same string that becomes serviceName, so a rename must be made
// in AccountServiceRule as well.
ServiceEntry namedWebDav(const char* name, const char* hubIcon, const char* chooserIcon)
{
    return webDav(name, hubIcon, chooserIcon, AccountServiceRule::presetAddress(QString::fromLatin1(name)));
}

QList<ServiceEntry> makeTable()
{
    using S = LibraryScreen;
    // Picasa and Google Docs open the same editor; this flag, set for Picasa alone, is what tells
    // the form which of the two it serves.
    ServiceEntry picasa = entry("Picasa", "Picasa", "Picasa", S::AddGoogleServiceViewController, std::nullopt,
                                S::PicasaViewController, BrowserFields::Photos);
    picasa.editorIsPicasa = true;
    // The order of these rows is the order of the chooser. An entry given std::nullopt has a form
    // without an address.
    return {
        namedWebDav("mobileme (iDisk)", "webdav_drive", "webdav_drive"),
        entry("Dropbox", "dropbox", "dropbox", S::AddEditAccountViewController, QStringLiteral("/"),
              S::DropBoxListViewController),
        entry("FTP", "FTP", "FTP", S::AddEditFtpAccountViewController, QStringLiteral("ftp://"), S::ListController),
        entry("SFTP", "SFTP", "SFTP", S::AddEditSftpAccountViewController, QStringLiteral("sftp://"),
              S::SftpListViewController),
        entry("Google Docs", "GDocs", "GDocs", S::AddGoogleServiceViewController, std::nullopt,
              S::ImportGoogleDocsViewController, BrowserFields::GoogleDocs),
        picasa,
        entry("Box.net", "box_net", "box_net", S::AddEditBoxNetAccountViewController, QString(""),
              S::BoxNetListViewController),
        entry("4Shared", "4Shared", "4Shared", S::Add4SharedServiceViewController, std::nullopt,
              S::ForSharedListViewController),
        namedWebDav("iCloud", "icloud", "icloud"),
        namedWebDav("SwissDisk", "SwissDisk", "SwissDisk"),
        namedWebDav("myDisk", "mydisk", "mydisk"),
        namedWebDav("myDrive", "iDisk", "mydrive"),
        webDav(AccountServiceRule::kOtherWebDav, "iDisk", "iDisk", QStringLiteral("https://")),
    };
}

} // namespace

const QList<ServiceEntry>& serviceTable()
{
    static const QList<ServiceEntry> table = makeTable();
    return table;
}

// The result points into the static table: it stays valid, and the caller must not delete it.
const ServiceEntry* serviceEntry(const QString& serviceName)
{
    for (const ServiceEntry& e : serviceTable())
        if (e.serviceName == serviceName)
            return &e;
    return nullptr;
}

ScreenRequest editorRequest(const ServiceEntry& service, Accounts* account, int numberOfAccounts)
{
    ScreenRequest request(service.editor);
    request.account = account;
    request.numberOfAccounts = numberOfAccounts;
    request.isPicasa = service.editorIsPicasa;
    // An edited record keeps its own address; only a new one starts from the preset.
    if (!account)
        request.addressString = service.presetAddress;
    return request;
}

// The mode lands in one of two flags, depending on the browser. Upload sets biIsUploadOnly for
// Google Docs and isUploadAvailable for the others; the flag of the other kind keeps the request's
// default.
ScreenRequest browserRequest(const ServiceEntry& service, Accounts* account, Folder* folder, BrowserMode mode)
{
    ScreenRequest request(service.browser);
    request.account = account;
    request.folder = folder;
    if (service.browserFields == BrowserFields::GoogleDocs) {
        request.biIsOCR = false;
        request.biIsUploadOnly = mode == BrowserMode::Upload;
    } else {
        request.isUploadAvailable = mode == BrowserMode::Upload;
    }
    return request;
}

} // namespace hub
