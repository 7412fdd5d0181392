#pragma once
// The one way to the application's store context for code that is not handed one. Screens are
// given theirs (or a StoreContextSource) by whoever makes them; this is what that maker reaches
// for.
#include <functional>

namespace store {
class ManagedObjectContext;
}

// The delegate's context; nullptr when there is no delegate yet or no store could be opened.
store::ManagedObjectContext* applicationContext();

// A context asked for when it is needed rather than when the screen is made: the store opens
// after the first screens exist, and a test may open another in the same process.
using StoreContextSource = std::function<store::ManagedObjectContext*()>;

// What `source` gives; nullptr for no source.
inline store::ManagedObjectContext* contextOf(const StoreContextSource& source)
{
    return source ? source() : nullptr;
}
