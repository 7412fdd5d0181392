#pragma once
// The Google Docs browser has run its queue out and its busy alert is down.
#include "app/TessadriveAlert.h"
#include "gdocs/ImportGoogleDocsViewController.h"
#include "support/EventLoop.h"

#include <QPointer>

namespace gdocstest {

inline bool settled(const QPointer<ImportGoogleDocsViewController>& screen)
{
    return testsupport::waitUntil([&] {
        return screen && screen->model() && !screen->model()->isBusy() &&
               TessadriveAlert::sharedTessadriveAlert().shouldAutorotate();
    });
}

} // namespace gdocstest
