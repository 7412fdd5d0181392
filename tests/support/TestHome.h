#pragma once
// Every test case runs in its own temporary application home; the test main makes it.
#include <QString>

namespace testsupport {

// The home of the running test case.
QString currentHome();

// Gives the running test case a new empty home. To test a relaunch in the same home,
// call foundation::resetSharedState() instead: the shared objects reopen their files.
void useFreshHome();

} // namespace testsupport
