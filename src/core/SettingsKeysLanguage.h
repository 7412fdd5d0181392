#pragma once
// The settings keys of one subsystem; their texts are stored in users' settings files.
// Languages, translation, dictionaries and speech.
#include <QString>

namespace SettingsKeys {

inline const QString SourceLang = QStringLiteral("SourceLang");
inline const QString TargetLang = QStringLiteral("TargetLang");
inline const QString RecentLang = QStringLiteral("RecentLang");
inline const QString SpeechLang = QStringLiteral("SpeechLang");
inline const QString SpeechLang1 = QStringLiteral("SpeechLang1");
inline const QString SpeechLang2 = QStringLiteral("SpeechLang2");
inline const QString GoogleDict = QStringLiteral("GoogleDict");
inline const QString GoogleTranslate = QStringLiteral("GoogleTranslate");
// The web translation service that translates selected phrases: its address (scheme and host)
// and the API key the deployment provides (the program holds none of its own).
inline const QString TranslationServiceAddress = QStringLiteral("TranslationServiceAddress");
inline const QString TranslationApiKey = QStringLiteral("TranslationApiKey"); // secret
// The web speech service that speaks chunks of text: its address (scheme, host and port).
inline const QString SpeechServiceAddress = QStringLiteral("SpeechServiceAddress");

} // namespace SettingsKeys
