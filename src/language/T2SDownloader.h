#pragma once
// The audio of one speech chunk, fetched from the web speech service: a plain GET of
// /translate_tts with the language and the chunk text, answered with MP3 bytes.
//
// The service's address is the setting SpeechServiceAddress (http or https). A chunk whose
// answer has an error status, or whose connection fails, is a failed chunk: the delegate hears
// appT2SDidFail with the reason, never appT2SDidLoad, so a run never waits for it.
#include "language/SpeechChunker.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class T2SDownloader;

// Not owned: the owner of the downloaders, which outlives them.
class T2SDownloaderDelegate {
public:
    virtual ~T2SDownloaderDelegate() = default;
    // The chunk's answer is complete; its audio may be empty.
    virtual void appT2SDidLoad(T2SDownloader& downloader) = 0;
    // The chunk cannot be had; `reason` is a sentence for the user.
    virtual void appT2SDidFail(T2SDownloader& downloader, const QString& reason) = 0;
};

class T2SDownloader : public QObject {
    Q_OBJECT
public:
    enum State : int { New = 0, Loading = 1, Loaded = 2, Playing = 3 };

    explicit T2SDownloader(QNetworkAccessManager& network);
    ~T2SDownloader() override;

    T2SDownloaderDelegate* delegate() const { return m_delegate; }
    void setDelegate(T2SDownloaderDelegate* delegate) { m_delegate = delegate; }
    speech::TextSpan speechRange() const { return m_speechRange; }
    void setSpeechRange(speech::TextSpan range) { m_speechRange = range; }
    // The chunk's audio once loaded; none before.
    const std::optional<QByteArray>& appRecord() const { return m_appRecord; }
    void setAppRecord(std::optional<QByteArray> audio) { m_appRecord = std::move(audio); }
    int state() const { return m_state; }
    void setState(int state) { m_state = state; }
    const QString& translateString() const { return m_translateString; }
    void setTranslateString(const QString& text) { m_translateString = text; }
    const QString& abbrvString() const { return m_abbrvString; }
    void setAbbrvString(const QString& code) { m_abbrvString = code; }

    // Sends the request now; the state becomes Loading.
    void startDownload();
    // Stops the request and drops what arrived; the state stays as it is, and no callback comes.
    void cancelDownload();

    // The request's address: `address`/translate_tts?tl=<code>&q=<text>, the text as UTF-8 with
    // every byte but letters, digits, "-._~" and the joining "+" written as %XX.
    static QUrl requestUrl(const QString& address, const QString& code, const QString& text);
    static QByteArray userAgent();

private:
    void finished();
    void fail(const QString& reason);

    QNetworkAccessManager& m_network;
    T2SDownloaderDelegate* m_delegate = nullptr;
    QByteArray m_activeDownload;
    QPointer<QNetworkReply> m_mp3Connection;
    speech::TextSpan m_speechRange;
    std::optional<QByteArray> m_appRecord;
    int m_state = New;
    QString m_translateString;
    QString m_abbrvString;
};
