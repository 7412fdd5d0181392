/*
 * Sends a phrase over HTTP and turns the reply into plain text. main() builds the request from the
 * settings, cuts and percent-encodes the phrase for the body, waits in a nested event loop, then
 * unpacks the JSON and decodes its character references before posting the outcome to the
 * receiver. A reply that cannot be unpacked becomes an empty optional, so the action learns that
 * there is no translation but not why. serviceNotConfiguredMessage() stands apart: main() does not
 * consult it.
 */
#include "language/TranslateOperation.h"

#include "core/RegisteredSettings.h"
#include "core/SettingsKeysLanguage.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/URLConnection.h"
#include "platform/foundation/UserDefaults.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QUrl>

#include <libxml/HTMLparser.h>

#include <algorithm>
#include <memory>

namespace translation {

QString cutPhrase(const QString& phrase)
{
    if (phrase.size() <= kMaxPhraseLength)
        return phrase;
    qsizetype length = kMaxPhraseLength;
    // Both at() calls are in range, since the phrase is longer than the limit here. With 4001
    // units and a surrogate pair at 3999 and 4000, the cut falls to 3999 units, because half a
    // pair has no valid UTF-8 form.
    if (phrase.at(length - 1).isHighSurrogate() && phrase.at(length).isLowSurrogate())
        --length;
    return phrase.left(length);
}

QByteArray requestBody(const QString& phrase)
{
    // QUrl's percent-encoding leaves exactly the unreserved characters and writes upper-case hex.
    return "q=" + QUrl::toPercentEncoding(phrase);
}

namespace {

// The character of one reference's body (between "&" and ";"), if it names one.
std::optional<char32_t> referencedCharacter(QStringView body)
{
    // By number: "#65" and "#x41" both give 65, the letter A. A lone "#" or "#x" leaves no digits
    // and is refused below.
    if (body.startsWith(u'#')) {
        const bool hex = body.size() > 1 && (body.at(1) == u'x' || body.at(1) == u'X');
        const QStringView digits = body.mid(hex ? 2 : 1);
        bool ok = false;
        const uint value = digits.toUInt(&ok, hex ? 16 : 10);
        // toUInt() by itself would also accept a sign or a 0x prefix, so the characters are
        // checked too.
        const bool digitsOnly = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [hex](QChar c) {
            return c.isDigit() || (hex && QStringLiteral("abcdefABCDEF").contains(c));
        });
        if (!ok || !digitsOnly || value == 0 || value > 0x10FFFF || QChar::isSurrogate(value))
            return std::nullopt;
        return char32_t(value);
    }
    // toLatin1() replaces what it cannot represent, so comparing the round trip refuses such a
    // name instead of looking up an altered one. The lookup is case-sensitive: "Auml" and "auml"
    // are different letters.
    const QByteArray name = body.toLatin1();
    if (name.isEmpty() || body.toString() != QString::fromLatin1(name))
        return std::nullopt;
    const htmlEntityDesc* entity = htmlEntityLookup(reinterpret_cast<const xmlChar*>(name.constData()));
    if (!entity)
        return std::nullopt;
    return char32_t(entity->value);
}

} // namespace

// Works in one pass from left to right and does not look again at what it has written, so a doubly
// escaped text loses one level only: "&amp;lt;" becomes "&lt;", not "<".
QString decodeCharacterReferences(const QString& text)
{
    // The longest body worth a look: the longest entity names have eight letters, a reference
    // by number at most "#x10FFFF".
    constexpr qsizetype kLongestBody = 10;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype amp = text.indexOf(u'&', i);
        if (amp < 0)
            break;
        out += QStringView(text).mid(i, amp - i);
        const qsizetype semicolon = text.indexOf(u';', amp + 1);
        const auto character = semicolon > amp && semicolon - amp - 1 <= kLongestBody
            ? referencedCharacter(QStringView(text).mid(amp + 1, semicolon - amp - 1))
            : std::nullopt;
        if (character) {
            out += QString::fromUcs4(&*character, 1);
            i = semicolon + 1;
        } else {
            // Only the ampersand is passed over, so a real reference inside the refused body is
            // still found. In "a & b &lt; c" the first ampersand pairs with the semicolon at 9,
            // its body " b &lt" names nothing, and the search resumes at 3 to decode the second.
            out += u'&';
            i = amp + 1;
        }
    }
    out += QStringView(text).mid(i);
    return out;
}

std::optional<QString> translatedTextOfReply(int status, const QByteArray& body)
{
    if (status != 200 || body.isEmpty())
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(body);
    // Checked after the conversion, which is what sets it: malformed bytes would otherwise pass as
    // replacement characters inside the translation.
    if (decoder.hasError())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    // toObject() on a value of another type gives an empty object, so the chain can run to its end
    // and the shape is tested afterwards. {"data":{"translations":[{"translatedText":"salt &amp;
    // pepper"}]}} yields "salt & pepper"; an empty string there still counts as a translation.
    const QJsonValue data = document.object().value(QLatin1String("data"));
    const QJsonValue translations = data.toObject().value(QLatin1String("translations"));
    if (!data.isObject() || !translations.isArray() || translations.toArray().isEmpty())
        return std::nullopt;
    const QJsonValue translated = translations.toArray().first().toObject().value(QLatin1String("translatedText"));
    if (!translated.isString())
        return std::nullopt;
    return decodeCharacterReferences(translated.toString());
}

std::optional<QString> serviceNotConfiguredMessage()
{
    using foundation::localizedString;
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    // Both settings are checked before returning, so one message can name both gaps.
    QStringList missing;
    const QString address = defaults.stringForKey(SettingsKeys::TranslationServiceAddress).trimmed();
    const QUrl url(address, QUrl::StrictMode);
    if (address.isEmpty())
        missing << localizedString(QStringLiteral("its address (TranslationServiceAddress) is not set"));
    else if (!url.isValid() || url.host().isEmpty() || (url.scheme() != u"https" && url.scheme() != u"http"))
        missing << localizedString(QStringLiteral("its address (TranslationServiceAddress) is not an http or https address"));
    if (RegisteredSettings::secretForKey(SettingsKeys::TranslationApiKey).trimmed().isEmpty())
        missing << localizedString(QStringLiteral("its key (TranslationApiKey) is not set"));
    if (missing.isEmpty())
        return std::nullopt;
    // The running program keeps its settings in memory and writes them back: an edit made
    // meanwhile would be lost.
    return localizedString(QStringLiteral("The translation service is not configured: %1. The settings are kept "
                                          "in the file %2; change it while Tessadrive is not running."))
        .arg(missing.join(localizedString(QStringLiteral(" and "))), defaults.filePath());
}

} // namespace translation

namespace {

struct Reply {
    int status = 0;
    QByteArray body;
};

// Blocks the calling thread (the queue's) until the exchange ends, with an event loop of its own.
Reply postAndWait(const QNetworkRequest& request, const QByteArray& body)
{
    QNetworkAccessManager manager;
    QEventLoop loop;
    // finished() arrives through the event loop, which does not run until exec(), so connecting
    // after post() misses nothing. The reply is declared after the manager and is therefore
    // destroyed before it.
    const std::unique_ptr<QNetworkReply> reply(manager.post(request, body));
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Without an HTTP answer the attribute is invalid and toInt() gives 0, which
    // translatedTextOfReply() refuses like any status but 200.
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

QNetworkRequest translationRequest(const QList<QSslCertificate>& trusted)
{
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    const QString address = defaults.stringForKey(SettingsKeys::TranslationServiceAddress);
    const QString key = RegisteredSettings::secretForKey(SettingsKeys::TranslationApiKey);
    // The codes go in as they are: the table's codes need no escaping.
    const QString query = QStringLiteral("?key=%1&source=%2&target=%3")
                              .arg(key, defaults.stringForKey(SettingsKeys::SourceLang),
                                   defaults.stringForKey(SettingsKeys::TargetLang));
    QNetworkRequest request(QUrl(address + QStringLiteral("/language/translate/v2") + query));
    request.setRawHeader("X-HTTP-Method-Override", "GET");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    // The program's HTTP client gives up after its usual time, so that a service that never
    // answers does not hold the queue (and the thumbnails behind it) for good.
    request.setTransferTimeout(int(std::chrono::milliseconds(foundation::URLRequest().timeoutInterval).count()));
    if (!trusted.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(trusted);
        request.setSslConfiguration(tls);
    }
    return request;
}

} // namespace

TranslateOperation::TranslateOperation(QString phrase, foundation::Receiver target, Action action,
                                       QList<QSslCertificate> trustedCertificates)
    : m_phraseToTranslate(std::move(phrase))
    , m_target(std::move(target))
    , m_action(std::move(action))
    , m_trustedCertificates(std::move(trustedCertificates))
{
}

void TranslateOperation::main()
{
    const QNetworkRequest request = translationRequest(m_trustedCertificates);
    const Reply reply = postAndWait(request, translation::requestBody(translation::cutPhrase(m_phraseToTranslate)));
    // The reply is unpacked here, on the queue's thread; only the action runs at the target. The
    // closure holds its own action and result and does not capture this, so it does not depend on
    // the operation still existing.
    m_target.post([action = m_action, result = translation::translatedTextOfReply(reply.status, reply.body)] {
        action(result);
    });
}
