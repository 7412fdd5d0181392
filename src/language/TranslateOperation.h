#pragma once
// One phrase sent to the web translation service, on the application delegate's serial queue.
// The request blocks the queue's thread until the service answers or the HTTP client's usual
// time-out passes; the result (the translated text, or nothing on any failure) goes to the
// target on the main thread, without waiting.
//
// The service's address and key are settings (TranslationServiceAddress, TranslationApiKey);
// the languages are SourceLang and TargetLang as they are when the operation starts to run.
// The key is a secret: nothing here prints the request.
#include "platform/foundation/Background.h"
#include "platform/foundation/OperationQueue.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <functional>
#include <optional>

class TranslateOperation : public foundation::Operation {
public:
    using Action = std::function<void(const std::optional<QString>& translation)>;

    // The action runs on the main thread, only while the target lives. `trustedCertificates`
    // are trusted besides the system's authorities, for this request only (the tests' own
    // service); empty in the program.
    TranslateOperation(QString phrase, foundation::Receiver target, Action action,
                       QList<QSslCertificate> trustedCertificates = {});

    void main() override;
    const QString& phraseToTranslate() const { return m_phraseToTranslate; }

private:
    QString m_phraseToTranslate;
    foundation::Receiver m_target;
    Action m_action;
    QList<QSslCertificate> m_trustedCertificates;
};

namespace translation {

// The longest phrase sent, in UTF-16 units.
inline constexpr qsizetype kMaxPhraseLength = 4000;

// The phrase cut to kMaxPhraseLength units, one less where the cut would split a surrogate pair.
QString cutPhrase(const QString& phrase);

// The request's body: "q=" and the phrase's UTF-8 bytes, every byte but the letters, digits and
// "-._~" written as %XX.
QByteArray requestBody(const QString& phrase);

// The translated text of the service's reply: the first translation of a 200 answer whose body
// is UTF-8 JSON of the expected shape, with its character references decoded. Nothing for
// anything else.
std::optional<QString> translatedTextOfReply(int status, const QByteArray& body);

// Why no phrase can be sent: the service's address or key is not set (or the address is not a
// web address), with the settings to set and the file they go in. Nothing when both are there.
std::optional<QString> serviceNotConfiguredMessage();

// Every HTML character reference (named, decimal, hexadecimal) turned into its character; an
// ampersand that begins none stays as it is. The text is never percent-decoded: a "%" in a
// translation is the translation's own.
QString decodeCharacterReferences(const QString& text);

} // namespace translation
