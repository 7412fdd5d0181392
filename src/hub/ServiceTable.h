#pragma once
// The services an account can belong to, keyed by the record's service name: what the hub,
// the new-account chooser, the account forms and the upload rows of the Actions screen show
// and open for it. One table, so a service added here appears everywhere at once.
#include "app/ScreenRequest.h"
#include "core/AccountServiceRule.h"

#include <QList>
#include <QString>
#include <optional>

class Accounts;
class Folder;

namespace hub {

// Which of the browser's opener fields it reads beyond the folder and the account.
enum class BrowserFields {
    Transfer,   // attachment, photo entry, media item, the selected items, the upload flag
    Photos,     // the same without a media item
    GoogleDocs, // attachment, photo entry and the OCR and upload-only flags; no upload mode here
};

struct ServiceEntry {
    QString serviceName;  // stored in the record, never localised
    QString hubIcon;      // image name of an account row in the hub
    QString chooserIcon;  // image name of the service's row in the chooser
    LibraryScreen editor;
    bool editorIsPicasa = false;
    // The address a new account's form starts from; none when the form has no address.
    std::optional<QString> presetAddress;
    LibraryScreen browser;
    BrowserFields browserFields = BrowserFields::Transfer;
    // The row that sends a document, a photo or a music item to an account of it, with the
    // account row's picture.
    QString uploadTitle;
};

// In the chooser's order.
const QList<ServiceEntry>& serviceTable();
// Exact and case-sensitive; null for a service this version does not know.
const ServiceEntry* serviceEntry(const QString& serviceName);

using AccountServiceRule::serviceNameForAddress;

// The form for a new account (account null) or for editing one.
ScreenRequest editorRequest(const ServiceEntry& service, Accounts* account, int numberOfAccounts);

enum class BrowserMode { Browse, Upload };
// The account's browser, storing into folder; in upload mode it sends what the caller adds to
// the request, or with nothing added the checked documents.
ScreenRequest browserRequest(const ServiceEntry& service, Accounts* account, Folder* folder, BrowserMode mode);

} // namespace hub
