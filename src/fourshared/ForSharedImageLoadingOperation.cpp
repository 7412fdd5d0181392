#include "fourshared/ForSharedImageLoadingOperation.h"

#include "platform/foundation/MainThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace fourshared {

namespace {

// How often the queue's thread looks whether the queue has given up on it while the main thread
// works. A queue destroyed on the main thread waits at most about this long for it.
constexpr auto kCancelCheck = std::chrono::milliseconds(10);

} // namespace

// What the main thread works with. Shared with the operation, which the queue may drop on its
// own thread as soon as the wait has ended: the calls in it are made and destroyed on the main
// thread only, and the last hold on it after a given-up wait is a call posted to the main thread.
struct ForSharedImageLoadingOperation::Work : std::enable_shared_from_this<Work> {
    Work(QUrl url, foundation::Receiver receiver, ForSharedClient forSharedClient, qint64 id,
         ForSharedImageLoadingAction done)
        : imageURL(std::move(url))
        , target(std::move(receiver))
        , client(std::move(forSharedClient))
        , fileId(id)
        , action(std::move(done))
    {
    }

    // Main thread.
    void begin()
    {
        TD_ASSERT_MAIN_THREAD();
        if (begun)
            return;
        begun = true;
        if (hasBeenGivenUp())
            return;
        executing = true;
        // The callbacks run only while `call` holds the call that answers.
        call = client.startGetPreviewLink(fileId, [this](ForSharedResult<QUrl> link) {
            if (!link || !link->isValid() || link->isEmpty() || hasBeenGivenUp())
                return complete(std::nullopt);
            call = client.startFetchImage(*link, [this](ForSharedResult<QByteArray> bytes) {
                if (!bytes)
                    return complete(std::nullopt);
                ForSharedImageLoadingResult result;
                result.image = graphics::Image::imageWithData(*bytes);
                if (!result.image.isNull())
                    result.url = imageURL;
                complete(std::move(result));
            });
        });
    }

    // Nothing more is asked of the service for a queue that has stopped waiting.
    bool hasBeenGivenUp()
    {
        std::lock_guard lock(mutex);
        return abandoned;
    }

    // Main thread, from inside the callback of the call that answered last.
    void complete(std::optional<ForSharedImageLoadingResult> result)
    {
        // The queue's thread may let go of the operation the moment it hears; this stays whole
        // until the function has returned, the answered call included.
        const auto keep = shared_from_this();
        const std::unique_ptr<ForSharedCall> answered = std::move(call);
        std::lock_guard lock(mutex);
        if (result && !abandoned && action)
            target.post([action = action, result = std::move(*result)] { action(result); });
        executing = false;
        completed = true;
        changed.notify_all();
    }

    // Main thread, once the queue's thread has given up waiting: whatever is on its way is
    // dropped here, where it was made.
    void abandon()
    {
        TD_ASSERT_MAIN_THREAD();
        call.reset();
        executing = false;
    }

    const QUrl imageURL;
    const foundation::Receiver target;
    const ForSharedClient client;
    const qint64 fileId;
    const ForSharedImageLoadingAction action;

    // Main thread only.
    std::unique_ptr<ForSharedCall> call;
    bool begun = false;

    std::atomic<bool> executing{false};
    std::mutex mutex;
    std::condition_variable changed;
    bool completed = false; // under mutex
    bool abandoned = false; // under mutex: the queue's thread stopped waiting first
};

ForSharedImageLoadingOperation::ForSharedImageLoadingOperation(QUrl imageURL, foundation::Receiver target,
                                                               QString login, QString password, qint64 fileId,
                                                               ForSharedImageLoadingAction action)
    : ForSharedImageLoadingOperation(std::move(imageURL), std::move(target),
                                     ForSharedClient(std::move(login), std::move(password)), fileId, std::move(action))
{
}

ForSharedImageLoadingOperation::ForSharedImageLoadingOperation(QUrl imageURL, foundation::Receiver target,
                                                               ForSharedClient client, qint64 fileId,
                                                               ForSharedImageLoadingAction action)
    : m_work(
        std::make_shared<Work>(std::move(imageURL), std::move(target), std::move(client), fileId, std::move(action)))
{
}

ForSharedImageLoadingOperation::~ForSharedImageLoadingOperation() = default;

void ForSharedImageLoadingOperation::start()
{
    if (!foundation::isMainThread())
        return foundation::performOnMainThread([work = m_work] { work->begin(); }, false);
    m_work->begin();
}

void ForSharedImageLoadingOperation::main()
{
    start();
    // On the main thread nothing could answer while this waited.
    if (foundation::isMainThread())
        return;
    std::unique_lock lock(m_work->mutex);
    while (!m_work->completed) {
        if (isCancelled()) {
            m_work->abandoned = true;
            lock.unlock();
            foundation::performOnMainThread([work = m_work] { work->abandon(); }, false);
            return;
        }
        m_work->changed.wait_for(lock, kCancelCheck);
    }
}

bool ForSharedImageLoadingOperation::isExecuting() const { return m_work->executing; }

bool ForSharedImageLoadingOperation::isCompleted() const
{
    std::lock_guard lock(m_work->mutex);
    return m_work->completed;
}

const QUrl& ForSharedImageLoadingOperation::imageURL() const { return m_work->imageURL; }

qint64 ForSharedImageLoadingOperation::fileId() const { return m_work->fileId; }

} // namespace fourshared
