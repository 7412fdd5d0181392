#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/Notifications.h"
#include "core/RegisteredSettings.h"
#include "core/ThumbnailCaches.h"
#include "language/LanguageServices.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include "core/SettingsKeysLanguage.h"
#include "support/EventLoop.h"
#include "support/FakeTranslationService.h"
#include "support/TestHome.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

namespace {

const QString kKey = QStringLiteral("AIzaTestKey0123456789abcdefghijklmnopqr"); // 39 characters

class TranslationServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        RegisteredSettings::registerDefaults();
        defaults().setObject(service.address(), SettingsKeys::TranslationServiceAddress);
        ASSERT_TRUE(RegisteredSettings::setSecret(kKey, SettingsKeys::TranslationApiKey));
        delegate = std::make_unique<TessadriveAppDelegate>();
        installLanguageServices(service.certificates());
        foundation::NotificationCenter::defaultCenter().observe(&observer, kTranslateNotification,
                                                                [this](const TranslationResult& r) {
                                                                    events << QStringLiteral("translated ") + r.phrase;
                                                                    results << r;
                                                                });
    }
    void TearDown() override
    {
        service.release();
        delegate.reset(); // waits for the queue's running operation
        testsupport::processEvents();
        TessadriveAppDelegate::installTranslatePhrase({});
        TessadriveAppDelegate::installAddTranslatedPhrase({});
    }
    static foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }
    bool waitForResults(int count)
    {
        return testsupport::waitUntil([&] { return results.size() >= count; });
    }

    testsupport::FakeTranslationService service{kKey};
    std::unique_ptr<TessadriveAppDelegate> delegate;
    QObject observer;
    QStringList events;
    QList<TranslationResult> results;
};

} // namespace

TEST_F(TranslationServiceTest, TheRequestIsExactAndTheResultComesBackWithItsPhrase)
{
    const QString phrase = QStringLiteral("Fish & chips + tea = 5 %\ngr\u00fcn");
    ASSERT_TRUE(delegate->translatePhrase(phrase));
    ASSERT_TRUE(waitForResults(1));

    ASSERT_EQ(service.requests().size(), 1);
    const auto request = service.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/language/translate/v2?key=" + kKey.toLatin1() + "&source=en&target=de");
    EXPECT_EQ(request.header("X-HTTP-Method-Override"), "GET");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.body, "q=Fish%20%26%20chips%20%2B%20tea%20%3D%205%20%25%0Agr%C3%BCn");
    EXPECT_TRUE(service.refusals().isEmpty()) << service.refusals().join(QStringLiteral("; ")).toStdString();

    EXPECT_EQ(results.first().phrase, phrase);
    EXPECT_EQ(results.first().translation, QStringLiteral("de:") + phrase);
}

TEST_F(TranslationServiceTest, StatusesOtherThan200GiveNoResultWhateverTheBody)
{
    for (int status : {201, 400, 403})
        service.queueAnswer({status, testsupport::FakeTranslationService::replyBody(QStringLiteral("Hallo"))});
    for (const char* phrase : {"one", "two", "three"})
        ASSERT_TRUE(delegate->translatePhrase(QString::fromLatin1(phrase)));
    ASSERT_TRUE(waitForResults(3));
    ASSERT_EQ(results.size(), 3);
    for (const auto& r : results)
        EXPECT_EQ(r.translation, std::nullopt) << r.phrase.toStdString();
    EXPECT_EQ(events, QStringList({"translated one", "translated two", "translated three"}));
}

TEST_F(TranslationServiceTest, AResultReachesEveryObserver)
{
    QObject second;
    QList<TranslationResult> seenBySecond;
    foundation::NotificationCenter::defaultCenter().observe(
        &second, kTranslateNotification, [&](const TranslationResult& r) { seenBySecond << r; });
    ASSERT_TRUE(delegate->translatePhrase(QStringLiteral("Hello")));
    ASSERT_TRUE(waitForResults(1));
    testsupport::processEvents();
    ASSERT_EQ(seenBySecond.size(), 1);
    EXPECT_EQ(seenBySecond.first().translation, QStringLiteral("de:Hello"));
    EXPECT_EQ(results.size(), 1);
}

TEST_F(TranslationServiceTest, TheLanguagesAreThoseOfWhenTheRequestStarts)
{
    service.hold();
    ASSERT_TRUE(delegate->translatePhrase(QStringLiteral("first")));
    ASSERT_TRUE(delegate->translatePhrase(QStringLiteral("second")));
    // The first is on its way; the second waits behind it in the queue.
    ASSERT_TRUE(testsupport::waitUntil([&] { return service.requests().size() == 1; }));
    defaults().setObject(QStringLiteral("fr"), SettingsKeys::TargetLang);
    service.release();
    ASSERT_TRUE(waitForResults(2));
    EXPECT_EQ(results[0].translation, QStringLiteral("de:first"));
    EXPECT_EQ(results[1].translation, QStringLiteral("fr:second"));
}

// The serial queue is shared with the thumbnails: a slow service holds back only what was
// queued after the request, and nothing queued before it.
TEST_F(TranslationServiceTest, ASlowAnswerHoldsBackOnlyTheThumbnailsQueuedBehindIt)
{
    const QDir home(testsupport::currentHome());
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString before = home.filePath(QStringLiteral("before.png"));
    const QString after = home.filePath(QStringLiteral("after.png"));
    ASSERT_TRUE(picture.save(before));
    ASSERT_TRUE(picture.save(after));
    ThumbnailCaches& caches = delegate->thumbnailCaches();
    const auto loaded = [&caches](const QString& path) {
        return std::holds_alternative<graphics::Image>(caches.cachedImages().value(path, LoadingPlaceholder));
    };
    QStringList seenLoaded;
    foundation::NotificationCenter::defaultCenter().observe(&observer, kTableUpdateDataNotification, [&] {
        for (const QString& path : {before, after})
            if (loaded(path) && !seenLoaded.contains(path)) {
                seenLoaded << path;
                events << QStringLiteral("thumbnail ") + QFileInfo(path).baseName();
            }
    });

    service.hold();
    caches.cachedImageForFile(before);
    ASSERT_TRUE(delegate->translatePhrase(QStringLiteral("slow")));
    caches.cachedImageForFile(after);
    ASSERT_TRUE(delegate->translatePhrase(QStringLiteral("next")));

    ASSERT_TRUE(testsupport::waitUntil([&] { return service.requests().size() == 1 && loaded(before); }));
    testsupport::processEvents();
    EXPECT_EQ(events, QStringList({"thumbnail before"}));
    EXPECT_FALSE(loaded(after));

    service.release();
    ASSERT_TRUE(waitForResults(2));
    EXPECT_EQ(events, QStringList({"thumbnail before", "translated slow", "thumbnail after", "translated next"}));
}

// What the panel's Add keeps goes through the delegate into the set of the present pair.
TEST_F(TranslationServiceTest, AKeptTranslationBecomesACardOfThePairsSet)
{
    ASSERT_TRUE(delegate->addTranslatedPhrase(QStringLiteral("Haus"), QStringLiteral("house")));
    const auto sets = delegate->managedObjectContext()->executeFetchRequestAs<AllCardsSet>(
        {QString::fromLatin1(AllCardsSet::kEntityName)});
    ASSERT_TRUE(sets);
    ASSERT_EQ(sets->size(), 1);
    EXPECT_EQ(sets->first()->cardssets().size(), 1);
}

TEST_F(TranslationServiceTest, AServiceWhoseCertificateIsNotTrustedGivesNoResult)
{
    installLanguageServices(); // as the program: the system's authorities only
    ASSERT_TRUE(delegate->translatePhrase(QStringLiteral("Hello")));
    ASSERT_TRUE(waitForResults(1));
    EXPECT_EQ(results.first().translation, std::nullopt);
    EXPECT_TRUE(service.phrases().isEmpty());
}
