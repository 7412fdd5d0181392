#pragma once
// The bytes of a transfer, counted on a backend's worker and reported on the main thread: as
// often as the main thread takes the reports, the bytes that arrive meanwhile riding with the
// one on its way, and never the same count twice.
#include "platform/foundation/Background.h"
#include "remote/RemoteBackend.h"

#include <atomic>
#include <memory>
#include <utility>

namespace remote {

struct TransferProgress {
    // Main thread only.
    Progress progress;
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{-1};
    // A report is on its way to the main thread.
    std::atomic<bool> reportPending{false};
    // Main thread only: the count last reported. A report and the bytes that follow it can meet
    // on the main thread, so a second report may find nothing new to say.
    qint64 reported = -1;

    // From the worker, once `done` has moved on.
    static void postReport(const std::shared_ptr<TransferProgress>& self, const foundation::Receiver& receiver)
    {
        if (self->reportPending.exchange(true))
            return;
        receiver.post([self] {
            self->reportPending = false;
            const qint64 now = self->done.load();
            if (self->progress && now != std::exchange(self->reported, now))
                self->progress(now, self->total.load());
        });
    }
};

} // namespace remote
