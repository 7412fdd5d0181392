/*
 * Publishes the newest source; destroying an older one leaves that pointer alone.
 */
#include "core/ShareSource.h"

namespace {
ShareSource* g_source = nullptr;
}

ShareSource* ShareSource::sharedSource() { return g_source; }

ShareSource::ShareSource() { g_source = this; }

ShareSource::~ShareSource()
{
    if (g_source == this)
        g_source = nullptr;
}
