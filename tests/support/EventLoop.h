#pragma once
// Turning the main loop in tests, under any kind of Qt application.
#include <chrono>
#include <functional>

namespace testsupport {

// Runs what is queued on the main loop (posted calls, zero timers), several turns deep.
void processEvents(int turns = 3);
// Turns the main loop until `done` holds or `timeout` has passed; answers `done` at the end.
// The default is only a guard against what never comes: a busy two-core machine running many
// tests at once can take seconds over what takes milliseconds alone.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(60));

} // namespace testsupport
