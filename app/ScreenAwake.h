#pragma once
// Keeping the display on while the game wants it.
//
// The desktop follows the game's screen sleep time-out as a phone does: "never sleep" holds the
// system's screen saver off, anything else gives it back. A browser has no time-out, only a screen
// wake lock, and a lock held on a menu left alone would keep a phone's screen lit for good: the page
// holds it only while a run is in play (the count-down and the drive) and the game asks for the screen
// to stay on, and lets it go on the menu, at game over and when the page is hidden.

#include "platform/scene/Runtime.h"

namespace sk::app {

/// The game's sleep time-out is "never sleep".
bool screenMustStayOn(const Runtime& rt);

/// A run of the game scene is in play: its count-down or the drive, until the game over.
bool runInPlay(const Runtime& rt);

/// What the browser's screen wake lock should be: held while a run is in play and the screen must
/// stay on.
bool wantWakeLock(const Runtime& rt);

} // namespace sk::app
