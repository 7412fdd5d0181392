/*
 * Keeps one layout idiom for the whole process in an atomic; DeviceIsPad() answers false until Pad
 * is set.
 */
#include "core/CDeviceSupport.h"

#include <atomic>

namespace {
std::atomic<UserInterfaceIdiom> g_idiom{UserInterfaceIdiom::Unspecified};
}

void setUserInterfaceIdiom(UserInterfaceIdiom idiom) { g_idiom.store(idiom, std::memory_order_relaxed); }

UserInterfaceIdiom userInterfaceIdiom() { return g_idiom.load(std::memory_order_relaxed); }

bool DeviceIsPad() { return userInterfaceIdiom() == UserInterfaceIdiom::Pad; }
