#pragma once
// The small picture of one 4shared file, for a row of the 4shared browser: "getPreviewLink" of
// the file, then a GET of the address it answers, both on the main thread (the client's calls
// belong to the thread with the event loop). The operation goes on the application's serial
// queue all the same, and keeps the queue's one slot until it has ended, so that the pictures
// of a long folder load one after another in the order they were asked for, and never beside
// the queue's other loads.
//
// A failed call, or a preview address the service does not give, ends the operation quietly:
// the target hears nothing. Bytes that are no picture give the target an empty result, so it
// knows not to ask again.
#include "fourshared/ForSharedClient.h"
#include "platform/foundation/Background.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/graphics/Image.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace fourshared {

// Without an image it is empty: neither the image nor the url is set.
struct ForSharedImageLoadingResult {
    graphics::Image image;
    // The imageURL the operation was made with (the entry's download link): the cache's key,
    // not the preview's address.
    QUrl url;
    bool isEmpty() const { return image.isNull(); }
};

using ForSharedImageLoadingAction = std::function<void(const ForSharedImageLoadingResult&)>;

class ForSharedImageLoadingOperation : public foundation::Operation {
public:
    // The client of the account's login and password, going where the settings say.
    ForSharedImageLoadingOperation(QUrl imageURL, foundation::Receiver target, QString login, QString password,
                                   qint64 fileId, ForSharedImageLoadingAction action);
    ForSharedImageLoadingOperation(QUrl imageURL, foundation::Receiver target, ForSharedClient client, qint64 fileId,
                                   ForSharedImageLoadingAction action);
    ~ForSharedImageLoadingOperation() override;

    // From any thread. Off the main thread it hands itself to the main thread and returns at
    // once; there it asks for the preview's address. Only the first start counts.
    void start();
    // The queue's: start(), then the wait until the operation has ended. A cancel (the queue
    // cancelled or destroyed) ends the wait within a few milliseconds; the calls still on the
    // main thread are then dropped there, unanswered. The main thread must not wait for the
    // queue (waitUntilAllOperationsAreFinished) while one of these is in it: the work it would
    // wait for is its own.
    void main() override;

    // True from the moment start runs on the main thread until the operation has ended.
    bool isExecuting() const;
    // True once the operation has ended, with or without a result.
    bool isCompleted() const;

    const QUrl& imageURL() const;
    qint64 fileId() const;

private:
    struct Work;
    std::shared_ptr<Work> m_work;
};

} // namespace fourshared
