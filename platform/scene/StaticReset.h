#pragma once
// Class-wide fields of the game (run flags, single instances) live for the whole thread: they are
// thread_local, so runtimes on different threads (replays verified side by side) each have their own.
// Each owner registers one function that puts them back to their initial values; every new Runtime runs
// them all on its thread, so tests that start a fresh runtime begin from a clean state without resetting
// anything by hand.
//
//   SK_STATIC_RESET([] { PlayerCarController::isDead = false; });   // at namespace scope in a .cpp

namespace sk {

class StaticReset {
public:
    explicit StaticReset(void (*fn)());
    static void runAll();
};

} // namespace sk

#define SK_STATIC_RESET_CAT2(a, b) a##b
#define SK_STATIC_RESET_CAT(a, b) SK_STATIC_RESET_CAT2(a, b)
#define SK_STATIC_RESET(fn) static const ::sk::StaticReset SK_STATIC_RESET_CAT(skStaticReset_, __LINE__)(fn)
