#pragma once
// The game's sounds in the browser. The page's data file carries them compressed (make-web-assets),
// listed in /assets/sounds.json; the page decodes them with the browser's own decoder after the game
// has started (no sound can play before the first tap anyway) and hands each one over through
// skarvel_sound_arrived. Until then each is a clip of its own length that plays as silence, so a
// source started early plays on from where it is. A sound that cannot be decoded, or arrives with
// another length, is named on the console and made here (skarvel_sound_failed).

#include "scenes/assets/SoundBank.h"

#include <cstdint>
#include <string>

namespace sk::websounds {

/// Fills the bank with the listed sounds, silent until they arrive; false with `why` (no list, a
/// malformed one, or one made for another seed) and the bank left as it was. Every runtime of the page
/// shares the same clips.
bool waitFor(uint32_t seed, SoundBank& bank, std::string& why);

} // namespace sk::websounds
