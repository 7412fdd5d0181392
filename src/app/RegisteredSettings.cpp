#include "app/RegisteredSettings.h"
namespace RegisteredSettings {
void registerDefaults() {}
}
