/*
 * Plugs translation into the application delegate through two hooks. The first queues a
 * translation operation for a phrase, and the result later returns to the delegate; the second
 * files a translated pair through the delegate's object context.
 */
#include "language/LanguageServices.h"

#include "app/TessadriveAppDelegate.h"
#include "core/ThumbnailCaches.h"
#include "language/TranslateOperation.h"
#include "language/TranslationSets.h"

void installLanguageServices(QList<QSslCertificate> trustedCertificates)
{
    TessadriveAppDelegate::installTranslatePhrase(
        [trusted = std::move(trustedCertificates)](TessadriveAppDelegate& delegate, const QString& phrase) {
            // The receiver hands the result over only while the delegate lives.
            TessadriveAppDelegate* target = &delegate;
            // The lambda keeps its own copy of the phrase, because the result arrives after this
            // call has returned.
            auto operation = std::make_shared<TranslateOperation>(
                phrase, foundation::Receiver(&delegate),
                [target, phrase](const std::optional<QString>& translation) {
                    target->didFinishTranslatePhraseWithResult(phrase, translation);
                },
                trusted);
            delegate.thumbnailCaches().operationQueue().addOperation(std::move(operation));
            // True means queued, not translated.
            return true;
        });
    TessadriveAppDelegate::installAddTranslatedPhrase(
        [](TessadriveAppDelegate& delegate, const QString& phrase, const QString& translation) {
            store::ManagedObjectContext* context = delegate.managedObjectContext();
            // Without a context nothing is filed and the answer is false.
            return context && addTranslatedPhraseToSets(*context, phrase, translation);
        });
}
