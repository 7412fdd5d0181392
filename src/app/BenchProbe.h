#pragma once
// Start-up and responsiveness figures for the launch benchmark, written to standard error only
// when TESSADRIVE_BENCH_PROBE is set:
//   probe first-frame-ms <n>      once, when the first frame of a shown window has been painted,
//                                 in milliseconds since the process started;
//   probe activated               each time the application comes to the front after that;
//   probe longest-stretch-ms <n>  each time the main thread was blocked longer than before
//                                 (the maximum starts again at each activation).
// Depends on Qt Widgets alone, so that a plain Qt program can measure itself the same way.

namespace bench_probe {

// Call once the QApplication exists; does nothing without the variable.
void installIfAsked();

} // namespace bench_probe
