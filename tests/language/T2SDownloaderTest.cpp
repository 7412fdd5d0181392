// One chunk's request against the fake speech service: its exact form, and what each kind of
// answer makes of the chunk.
#include "core/SettingsKeysLanguage.h"
#include "language/T2SDownloader.h"

#include "core/RegisteredSettings.h"
#include "platform/foundation/UserDefaults.h"
#include "support/EventLoop.h"
#include "support/FakeSpeechService.h"
#include "support/TestHome.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <gtest/gtest.h>

using testsupport::FakeSpeechService;

namespace {

// Notes both kinds of callback, so a test can also see one that came twice or came as well as the
// other.
struct Outcome : T2SDownloaderDelegate {
    int loads = 0;
    QStringList failures;
    void appT2SDidLoad(T2SDownloader&) override { ++loads; }
    void appT2SDidFail(T2SDownloader&, const QString& reason) override { failures << reason; }
    // True after either callback, so that a wait ends on a failure too and does not run into its
    // time limit.
    bool over() const { return loads + failures.size() > 0; }
};

class T2SDownloaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisteredSettings::registerDefaults();
        // Set after the defaults are registered, and as a stored value, so it takes precedence
        // over them and sends the requests to the fake service.
        foundation::UserDefaults::standardUserDefaults().setString(service.address(), SettingsKeys::SpeechServiceAddress);
    }
    // Fetches one chunk and waits for its callback.
    Outcome fetch(const QString& text, const QString& code = QStringLiteral("en"))
    {
        Outcome outcome;
        downloader.setDelegate(&outcome);
        downloader.setTranslateString(text);
        downloader.setAbbrvString(code);
        downloader.startDownload();
        // Read before the event loop has run. It holds even when no address is set: that failure
        // also comes later, through the delegate.
        EXPECT_EQ(downloader.state(), T2SDownloader::Loading);
        EXPECT_TRUE(testsupport::waitUntil([&] { return outcome.over(); }));
        // The outcome is a local, so the downloader must let go of it before it is returned.
        downloader.setDelegate(nullptr);
        return outcome;
    }

    FakeSpeechService service{QDir(testsupport::currentHome()).filePath(QStringLiteral("speech-cache"))};
    QNetworkAccessManager network;
    // Declared after network, which it refers to, and so destroyed before it.
    T2SDownloader downloader{network};
};

} // namespace

// The chunk is sent as UTF-8 with percent escapes: ü becomes %C3%BC, the comma %2C and the
// ampersand %26, which would otherwise end the parameter. The plus signs already stand for spaces
// and go out as they are.
TEST_F(T2SDownloaderTest, SendsTheLanguageTheRawChunkTextAndOnlyTheUserAgent)
{
    const Outcome outcome = fetch(QStringLiteral("Grüße,+aus+Köln&Co."), QStringLiteral("de"));
    EXPECT_EQ(outcome.loads, 1);
    EXPECT_TRUE(service.refusals().isEmpty()) << service.refusals().join(", ").toStdString();
    ASSERT_EQ(service.heard().size(), 1);
    const FakeSpeechService::Heard heard = service.heard()[0];
    EXPECT_EQ(heard.tl, "de");
    EXPECT_EQ(heard.q, "Gr%C3%BC%C3%9Fe%2C+aus+K%C3%B6ln%26Co.");
    EXPECT_EQ(heard.userAgent, T2SDownloader::userAgent());
    EXPECT_EQ(downloader.state(), T2SDownloader::Loaded);
    ASSERT_TRUE(downloader.appRecord().has_value());
    // The fake makes its audio from the text it heard, so equal bytes show that the answer belongs
    // to this request.
    EXPECT_EQ(*downloader.appRecord(), service.mp3For("Gr%C3%BC%C3%9Fe%2C+aus+K%C3%B6ln%26Co."));
}

TEST_F(T2SDownloaderTest, ErrorStatusesAndLostConnectionsFailWhileAnEmptyAnswerLoads)
{
    const struct {
        FakeSpeechService::Answer answer;
        bool loads;
        const char* reasonHas;
    } cases[] = {
        {FakeSpeechService::Answer::Empty, true, ""},
        {FakeSpeechService::Answer::NotFound, false, "404"},
        {FakeSpeechService::Answer::ServerError, false, "500"},
        {FakeSpeechService::Answer::Drop, false, "could not be reached"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reasonHas);
        service.queueAnswer(c.answer);
        // Clears what the last case left, so a record found after a failure can only have come
        // from that failure.
        downloader.setAppRecord(std::nullopt);
        const Outcome outcome = fetch(QStringLiteral("hello"));
        EXPECT_EQ(outcome.loads, c.loads ? 1 : 0);
        ASSERT_EQ(outcome.failures.size(), c.loads ? 0 : 1);
        if (c.loads) {
            // An empty answer gives a record that is present but has no bytes, which is not the
            // same as having no record.
            EXPECT_EQ(downloader.appRecord(), QByteArray());
        } else {
            EXPECT_TRUE(outcome.failures[0].contains(QLatin1String(c.reasonHas))) << outcome.failures[0].toStdString();
            EXPECT_FALSE(downloader.appRecord().has_value()) << "an error page is no audio";
        }
    }
}

TEST_F(T2SDownloaderTest, NoAddressFailsAndACancelledRequestIsNeverTold)
{
    foundation::UserDefaults::standardUserDefaults().setString(QString(), SettingsKeys::SpeechServiceAddress);
    const Outcome outcome = fetch(QStringLiteral("hello"));
    ASSERT_EQ(outcome.failures.size(), 1);
    EXPECT_EQ(outcome.failures[0], "No speech service address is set.");

    foundation::UserDefaults::standardUserDefaults().setString(service.address(), SettingsKeys::SpeechServiceAddress);
    // The fake now keeps its answers back, so the request is certain to be still open when it is
    // cancelled.
    service.hold();
    Outcome silent;
    downloader.setDelegate(&silent);
    // The text and language are still those that fetch() set above.
    downloader.startDownload();
    // Waits until the request has arrived. The count of 1 also shows that the fetch without an
    // address never reached the service.
    ASSERT_TRUE(testsupport::waitUntil([&] { return service.heard().size() == 1; }));
    downloader.cancelDownload();
    service.letGoAll();
    // Gives the released answer time to arrive, since a callback that comes late is what must not
    // happen.
    testsupport::processEvents(20);
    EXPECT_FALSE(silent.over());
    EXPECT_EQ(downloader.state(), T2SDownloader::Loading) << "cancelling leaves the state";
}
