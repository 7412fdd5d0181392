#include "browser/GMailWebModel.h"

#include "browser/GoogleWebModel.h"

namespace browser {

namespace {

bool isMailPage(const QString& text, const QString& host)
{
    const QString path = host.toLower() + QStringLiteral("/mail/");
    // The engine gives the scheme and host in lower case; a link written otherwise is the same page.
    const auto under = [&](QLatin1String scheme) {
        return text.startsWith(scheme + path, Qt::CaseInsensitive)
               && text.mid(scheme.size() + host.size()).startsWith(QLatin1String("/mail/"));
    };
    return !host.isEmpty() && (under(QLatin1String("http://")) || under(QLatin1String("https://")));
}

} // namespace

QUrl webMailStartAddress(const QString& host) { return QUrl(QStringLiteral("https://") + host + QStringLiteral("/mail/")); }

bool isAttachmentDownload(const QUrl& url, ui::WebViewNavigationType type, bool isPreview, const QString& host)
{
    if (type != ui::WebViewNavigationType::LinkClicked || isPreview)
        return false;
    const QString text = addressText(url);
    return isMailPage(text, host) && text.contains(QLatin1String("/?view=att"));
}

bool mayFollowDownloadTo(const QUrl& url, const QString& host)
{
    if (isMailPage(addressText(url), host))
        return true;
    // The site's own pages outside the mail are its sign-in, shown once the session has lapsed;
    // elsewhere, over https only, is where a site may keep its attachments' files.
    const QString authority = url.port() < 0 ? url.host() : url.host() + u':' + QString::number(url.port());
    return authority.compare(host, Qt::CaseInsensitive) != 0 && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

} // namespace browser
