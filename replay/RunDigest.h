#pragma once
// What a replay checks of a run while it plays: the same functions at recording and at verification,
// so both sides see the same numbers for the same run.

#include "platform/scene/Runtime.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sk::replay {

/// A hash of the name and world position of every object of the scene (not those kept across loads, which
/// belong to the app), with the score and fuel; independent of the order objects lie in memory, which
/// depends on what the runtime ran before the run.
std::uint64_t worldHash(const Runtime& rt);

/// One bit of a quick digest of the run's state after a frame (score, fuel, the generator and the
/// player's car): a frame that plays differently shows within a frame or two.
bool frameDigestBit(Runtime& rt, const ObjectRef& car);

/// A byte per moving object of the run (the player's car and every copy made in the run), in creation
/// order; `names` receives their names when given.
void movingObjectDigests(const Runtime& rt, std::vector<std::uint8_t>& out,
                         std::vector<std::string>* names = nullptr);

/// The run's score and fuel counters.
std::int32_t runScore();
std::int32_t runFuel();
/// The class-wide run state (score, fuel and the flags of ReplayFile.h), and putting it back.
void carriedState(std::int32_t& score, std::int32_t& fuel, std::uint32_t& flags);
void setCarriedState(std::int32_t score, std::int32_t fuel, std::uint32_t flags);

} // namespace sk::replay
