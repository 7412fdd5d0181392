#pragma once
#include <QVariantMap>

namespace RegisteredSettings {
void registerDefaults();
}
