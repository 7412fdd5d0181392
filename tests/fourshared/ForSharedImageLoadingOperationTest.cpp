// The 4shared thumbnail operation on a serial queue against the fake service: the preview's
// address, then its picture, handed back under the download link; failures that end without a
// word; one request pair at a time in the order queued; the work on the main thread whatever
// thread starts it; and a queue that gives up on a waiting operation without hanging, with what
// was on its way dropped on the main thread.
#include "fourshared/ForSharedImageLoadingOperation.h"
#include "fourshared/ForSharedFakeAccount.h"
#include "platform/foundation/Background.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/OperationQueue.h"
#include "support/EventLoop.h"
#include "support/FakeForShared.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace fourshared;
using namespace fourshared::testing;
using testsupport::FakeForShared;
using testsupport::waitUntil;

namespace {

// What reached the action, and where.
struct Delivered {
    QList<ForSharedImageLoadingResult> results;
    bool allOnMainThread = true;
    ForSharedImageLoadingAction action()
    {
        return [this](const ForSharedImageLoadingResult& result) {
            allOnMainThread = allOnMainThread && foundation::isMainThread();
            results.append(result);
        };
    }
};

// The warnings Qt prints while it lives: an object of the client destroyed off its thread says
// so there.
class QtWarnings {
public:
    QtWarnings()
    {
        s_seen = &m_seen;
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type != QtDebugMsg && type != QtInfoMsg) {
                std::lock_guard lock(s_mutex);
                s_seen->append(text);
            }
        });
    }
    ~QtWarnings()
    {
        qInstallMessageHandler(m_previous);
        s_seen = nullptr;
    }
    QStringList seen() const
    {
        std::lock_guard lock(s_mutex);
        return m_seen;
    }

private:
    static inline std::mutex s_mutex;
    static inline QStringList* s_seen = nullptr;
    QStringList m_seen;
    QtMessageHandler m_previous = nullptr;
};

class ForSharedImageLoadingOperationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.isRunning());
        ASSERT_TRUE(folder.isValid());
        root = fake.rootId();
        picture = folder.filePath(QStringLiteral("preview.png"));
        ASSERT_TRUE(writePicture(picture, QSize(40, 30)));
    }

    void TearDown() override { expectNoBrokenRules(fake); }

    // A picture file whose preview is `preview` (none: the service has no preview of it); its id.
    qint64 addFile(const QString& name, const QString& preview)
    {
        const qint64 id = fake.addFile(root, {.name = name, .size = 2048, .link = linkOf(name), .id = std::nullopt});
        if (!preview.isEmpty())
            fake.setContent(id, preview, preview);
        return id;
    }
    static QString linkOf(const QString& name) { return QStringLiteral("http://127.0.0.1/file/") + name; }

    std::shared_ptr<ForSharedImageLoadingOperation> operation(const QString& name, qint64 id, Delivered& delivered)
    {
        return std::make_shared<ForSharedImageLoadingOperation>(QUrl(linkOf(name)), guard, clientOf(fake), id,
                                                                delivered.action());
    }

    // The requests logged, as "getPreviewLink <id>" and "GET <path>".
    QStringList exchanges() const
    {
        QStringList out;
        for (const FakeForShared::Request& r : fake.requests())
            out << (r.method == u"GET" ? QStringLiteral("GET ") + r.path
                                       : r.method + QLatin1Char(' ') + r.params.value(2));
        return out;
    }

    FakeForShared fake{5000000000LL};
    QTemporaryDir folder;
    QString picture;
    qint64 root = 0;
    foundation::ReceiverGuard guard;
};

TEST_F(ForSharedImageLoadingOperationTest, ThePreviewsPictureComesBackUnderTheDownloadLink)
{
    const qint64 id = addFile(QStringLiteral("beach.jpg"), picture);
    Delivered delivered;
    foundation::OperationQueue queue;
    const auto op = operation(QStringLiteral("beach.jpg"), id, delivered);
    queue.addOperation(op);
    ASSERT_TRUE(waitUntil([&] { return !delivered.results.isEmpty(); }));

    ASSERT_EQ(delivered.results.size(), 1);
    const ForSharedImageLoadingResult& result = delivered.results.first();
    EXPECT_EQ(result.url, QUrl(linkOf(QStringLiteral("beach.jpg"))));
    EXPECT_EQ(result.image.bitmap().size(), QSize(40, 30));
    EXPECT_TRUE(delivered.allOnMainThread);
    EXPECT_EQ(exchanges(),
              (QStringList{QStringLiteral("getPreviewLink %1").arg(id), QStringLiteral("GET /p/%1").arg(id)}));
    EXPECT_EQ(fake.requests().first().params.mid(0, 2), (QStringList{FakeForShared::kLogin, "***"}));
    EXPECT_TRUE(waitUntil([&] { return op->isFinished(); }));
    EXPECT_TRUE(op->isCompleted());
    EXPECT_FALSE(op->isExecuting());
}

TEST_F(ForSharedImageLoadingOperationTest, FailuresEndQuietlyAndBytesThatAreNoPictureGiveAnEmptyResult)
{
    const QString words = folder.filePath(QStringLiteral("words.txt"));
    ASSERT_TRUE(writeWords(words));
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QString preview;
        int requests;
        bool delivered;
    };
    const QList<Case> cases{
        {"an empty preview link", [&] { fake.fault("getPreviewLink", "refuse", ""); }, picture, 1, false},
        {"a preview link that is no web address", [&] { fake.fault("getPreviewLink", "refuse", "file:///etc/passwd"); },
         picture, 1, false},
        {"a SOAP fault", [&] { fake.fault("getPreviewLink", "soap_fault"); }, picture, 1, false},
        {"the picture answered 404", [&] { fake.serveNext("error"); }, picture, 2, false},
        {"bytes that are no picture", [] {}, words, 2, true},
    };
    foundation::OperationQueue queue;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("photo-%1.jpg").arg(++n);
        const qint64 id = addFile(name, c.preview);
        fake.clearLog();
        c.arrange();
        Delivered delivered;
        const auto op = operation(name, id, delivered);
        queue.addOperation(op);
        ASSERT_TRUE(waitUntil([&] { return op->isFinished(); }));
        testsupport::processEvents();
        EXPECT_TRUE(op->isCompleted());
        EXPECT_EQ(fake.requests().size(), c.requests);
        ASSERT_EQ(delivered.results.size(), c.delivered ? 1 : 0);
        if (c.delivered) {
            EXPECT_TRUE(delivered.results.first().isEmpty());
            EXPECT_TRUE(delivered.results.first().url.isEmpty());
        }
    }
}

TEST_F(ForSharedImageLoadingOperationTest, OperationsRunOnePairAtATimeInTheOrderQueuedAndHoldTheQueue)
{
    Delivered delivered;
    QList<qint64> ids;
    QList<std::shared_ptr<ForSharedImageLoadingOperation>> ops;
    for (int i = 0; i < 4; ++i) {
        const QString name = QStringLiteral("pic-%1.png").arg(i);
        ids << addFile(name, picture);
        ops << operation(name, ids.last(), delivered);
    }
    fake.clearLog();
    foundation::OperationQueue queue;
    // The later ones go first: the queue's order counts, not the ids'.
    for (int i = ops.size() - 1; i >= 0; --i)
        queue.addOperation(ops[i]);
    // The queue's next work runs only once every load before it has ended.
    std::atomic<bool> allEndedBefore{false};
    queue.addOperation([&] {
        allEndedBefore = std::all_of(ops.begin(), ops.end(), [](const auto& op) { return op->isCompleted(); });
    });
    ASSERT_TRUE(waitUntil([&] { return queue.operationCount() == 0; }));
    testsupport::processEvents();

    EXPECT_TRUE(allEndedBefore);
    QStringList expected;
    QList<QUrl> order;
    for (int i = ops.size() - 1; i >= 0; --i) {
        expected << QStringLiteral("getPreviewLink %1").arg(ids[i]) << QStringLiteral("GET /p/%1").arg(ids[i]);
        order << ops[i]->imageURL();
    }
    EXPECT_EQ(exchanges(), expected);
    QList<QUrl> delivery;
    for (const auto& result : delivered.results)
        delivery << result.url;
    EXPECT_EQ(delivery, order);
}

TEST_F(ForSharedImageLoadingOperationTest, StartedFromAnotherThreadItReturnsAtOnceAndWorksOnTheMainThread)
{
    const qint64 id = addFile(QStringLiteral("far.png"), picture);
    Delivered delivered;
    const auto op = operation(QStringLiteral("far.png"), id, delivered);
    // The main thread is held in join() here: nothing can have begun when the thread returns.
    std::thread([&] { op->start(); }).join();
    EXPECT_FALSE(op->isExecuting());
    EXPECT_TRUE(fake.requests().isEmpty());

    bool sawExecuting = false;
    ASSERT_TRUE(waitUntil([&] {
        sawExecuting = sawExecuting || op->isExecuting();
        return op->isCompleted();
    }));
    op->start(); // a second start changes nothing
    testsupport::processEvents();
    EXPECT_TRUE(sawExecuting);
    ASSERT_EQ(delivered.results.size(), 1);
    EXPECT_FALSE(delivered.results.first().isEmpty());
    EXPECT_TRUE(delivered.allOnMainThread);
    EXPECT_EQ(fake.requests().size(), 2);
}

TEST_F(ForSharedImageLoadingOperationTest, AQueueThatGivesUpStopsWaitingAndDropsWhatIsOnItsWay)
{
    const qint64 first = addFile(QStringLiteral("one.png"), picture);
    const qint64 second = addFile(QStringLiteral("two.png"), picture);
    QtWarnings warnings;
    Delivered delivered;

    // Cancelled while its request is on its way: nothing is delivered, and the queue takes the
    // next operation.
    foundation::OperationQueue queue;
    const auto cancelled = operation(QStringLiteral("one.png"), first, delivered);
    queue.addOperation(cancelled);
    ASSERT_TRUE(waitUntil([&] { return cancelled->isExecuting(); }));
    queue.cancelAllOperations();
    // Without turning the main loop, so that the answer cannot come before the queue gives up.
    while (queue.operationCount() > 0)
        std::this_thread::yield();
    testsupport::processEvents();
    EXPECT_TRUE(delivered.results.isEmpty());
    const auto next = operation(QStringLiteral("two.png"), second, delivered);
    queue.addOperation(next);
    ASSERT_TRUE(waitUntil([&] { return delivered.results.size() == 1; }));
    EXPECT_EQ(delivered.results.first().url, next->imageURL());

    // Destroyed while the service says nothing: the main thread is not held, and the stalled
    // call goes on the main thread although the queue held the operation's last reference.
    fake.clearLog();
    fake.fault("getPreviewLink", "stall");
    auto doomed = std::make_unique<foundation::OperationQueue>();
    auto held = operation(QStringLiteral("one.png"), first, delivered);
    const std::weak_ptr<ForSharedImageLoadingOperation> stalled = held;
    doomed->addOperation(std::move(held));
    ASSERT_TRUE(waitUntil([&] { return fake.requests().size() == 1; }));
    doomed.reset();
    EXPECT_TRUE(stalled.expired());
    testsupport::processEvents();
    EXPECT_EQ(delivered.results.size(), 1);
    EXPECT_TRUE(warnings.seen().isEmpty()) << warnings.seen().join('\n').toStdString();
}

} // namespace
