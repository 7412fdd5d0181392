#pragma once
// What opening a store does about secrets that are not where they belong; not for callers.
#include "platform/store/Error.h"

#include <QString>
#include <expected>

namespace store {

class PersistentStore;

struct SecretsMove {
    // Values still in a column in the clear, because the credential store would not take them.
    int leftInClear = 0;
    // Secrets still filed under the last version's keys.
    bool legacyKeysLeft = false;
    QString credentialError;
};

// Files what the last version kept under its keys under the store's own, and moves every
// value an earlier version left in a secret column into the credential store, emptying the
// column once the credential store holds it. A refusal of the credential store leaves that
// value where it was and is reported; only a failure of the file itself is an error.
[[nodiscard]] std::expected<SecretsMove, Error> moveSecretsOutOfTheClear(PersistentStore& store);

} // namespace store
