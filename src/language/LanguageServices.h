#pragma once
// The language layer's part in the application delegate, which lives beneath it and cannot
// call it: how a phrase is translated. main() installs it once at start-up, before any screen
// asks; the tests install it with the certificate of their own translation service.
#include <QList>
#include <QSslCertificate>

// translatePhrase then queues a TranslateOperation on the delegate's serial queue, whose result
// comes back through didFinishTranslatePhraseWithResult. `trustedCertificates` are trusted by
// those requests besides the system's authorities; the program passes none. addTranslatedPhrase
// files the pair as a card of the present pair's set.
void installLanguageServices(QList<QSslCertificate> trustedCertificates = {});
