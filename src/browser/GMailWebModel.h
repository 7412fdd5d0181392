#pragma once
// The web-mail page's rules, apart from its views: where the mail site starts, which of its
// links the page fetches itself as attachments, and what a finished download may store.
#include "platform/ui/WebView.h"

#include <QString>
#include <QUrl>

namespace browser {

// The mail pages of the site at `host` ("host" or "host:port"), always over https: the sign-in
// begins there.
QUrl webMailStartAddress(const QString& host);

// A load is an attachment download when the user tapped the link, the page is in download mode,
// the address is one of the mail pages (over http or https) and it asks for an attachment
// ("/?view=att"); anything else loads in the page as usual.
bool isAttachmentDownload(const QUrl& url, ui::WebViewNavigationType type, bool isPreview, const QString& host);

// A download may be sent on to the mail pages, or to another host over https (where a site keeps
// its attachments' files); never to the site's other pages (its sign-in, once the session has
// lapsed), which would be stored as the attachment, nor down to plain http.
bool mayFollowDownloadTo(const QUrl& url, const QString& host);

// Only a 2xx answer holds the attachment; error pages and sign-in pages never do.
constexpr bool isAttachmentStatus(int status) { return status >= 200 && status <= 299; }

} // namespace browser
