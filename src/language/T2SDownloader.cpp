/*
 * Fetches the audio of one speech chunk over HTTP and reports the outcome to the delegate.
 * startDownload drops an earlier request, builds the address from the stored setting, the code and
 * the text, and gathers the bytes as they arrive; finished then judges the reply and either
 * publishes the audio or goes to fail. m_mp3Connection marks the request under way and is cleared
 * before the delegate is called, so a callback that starts a new download finds no old reply to
 * abort.
 */
#include "language/T2SDownloader.h"

#include "core/SettingsKeysLanguage.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/URLConnection.h"
#include "platform/foundation/UserDefaults.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

T2SDownloader::T2SDownloader(QNetworkAccessManager& network)
    : m_network(network)
{
}

T2SDownloader::~T2SDownloader() { cancelDownload(); }

QUrl T2SDownloader::requestUrl(const QString& address, const QString& code, const QString& text)
{
    QString base = address;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // The "+" is exempt from encoding because it already stands for the space between words:
    // "Hello,+world" becomes "Hello%2C+world".
    const QByteArray query = "tl=" + QUrl::toPercentEncoding(code) + "&q=" + QUrl::toPercentEncoding(text, "+");
    return QUrl::fromEncoded(base.toUtf8() + "/translate_tts?" + query, QUrl::StrictMode);
}

QByteArray T2SDownloader::userAgent()
{
    // The service answers only clients it takes for a desktop web browser.
    return QByteArrayLiteral(
        "Mozilla/5.0 (Macintosh; U; Intel Mac OS X 10.6; en-US; rv:1.9.1.3) Gecko/20090824 Firefox/3.5.3");
}

void T2SDownloader::startDownload()
{
    cancelDownload();
    m_state = Loading;
    m_activeDownload.clear();
    const QString address = foundation::UserDefaults::standardUserDefaults().stringForKey(SettingsKeys::SpeechServiceAddress);
    const QUrl url = requestUrl(address, m_abbrvString, m_translateString);
    // The empty address needs its own test: it would give the relative address
    // "/translate_tts?...", which QUrl accepts as valid.
    if (address.isEmpty() || !url.isValid()) {
        // Told on a later turn, as an answer would be: the caller is still setting up its run.
        QMetaObject::invokeMethod(this, [this] { fail(foundation::localizedString("No speech service address is set.")); },
                                  Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    // A service that stops answering must not hold a run for good.
    request.setTransferTimeout(int(foundation::URLRequest().timeoutInterval.count()));
    m_mp3Connection = m_network.get(request);
    connect(m_mp3Connection, &QNetworkReply::readyRead, this, [this] { m_activeDownload += m_mp3Connection->readAll(); });
    connect(m_mp3Connection, &QNetworkReply::finished, this, &T2SDownloader::finished);
}

void T2SDownloader::cancelDownload()
{
    if (QNetworkReply* reply = m_mp3Connection) {
        // The order matters: abort() emits finished at once, so the reply is forgotten and
        // disconnected first, or a cancelled request would be reported as failed.
        m_mp3Connection = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    m_activeDownload.clear();
}

void T2SDownloader::finished()
{
    QNetworkReply* reply = m_mp3Connection;
    if (!reply)
        return;
    // Takes the bytes that no readyRead has handed over yet.
    m_activeDownload += reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    m_mp3Connection = nullptr;
    reply->deleteLater();
    // Tested before the network error, since Qt also sets an error for statuses such as 404, and
    // the status with its phrase tells more. trimmed() drops the space left by an empty phrase.
    if (status != 0 && (status < 200 || status > 299)) {
        fail(foundation::localizedString("The speech service answered: %1 %2").arg(status).arg(reason).trimmed());
        return;
    }
    // Status 0 means that no HTTP answer came. An error beside a 200 is a transfer that broke off,
    // so its partial audio is not published.
    if (error != QNetworkReply::NoError || status == 0) {
        fail(foundation::localizedString("The speech service could not be reached: %1").arg(errorText));
        return;
    }
    // The audio and the state are set before the call, so the delegate can read both from the
    // downloader.
    m_appRecord = m_activeDownload;
    m_activeDownload.clear();
    m_state = Loaded;
    if (m_delegate)
        m_delegate->appT2SDidLoad(*this);
}

void T2SDownloader::fail(const QString& reason)
{
    // The state is not touched here: after a failure it still reads Loading, and the delegate's
    // call is what tells the failure.
    m_activeDownload.clear();
    if (m_delegate)
        m_delegate->appT2SDidFail(*this, reason);
}
