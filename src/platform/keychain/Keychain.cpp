// Placeholder until the backends land.
#include "platform/keychain/Keychain.h"
