// Placeholder until the implementation lands.
#include "platform/foundation/UserDefaults.h"
