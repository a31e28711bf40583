/*
 * Boils the running game down to numbers that a recording and its replay can compare. worldHash()
 * covers the non-persistent objects with score and fuel, frameDigestBit() squeezes one frame into
 * a bit, and movingObjectDigests() gives a byte per object to narrow a difference down. All three
 * hash positions through the same helpers, so changing those makes earlier recordings mismatch.
 * Score, fuel and two flags are static members of gameplay classes, which carriedState() reads and
 * setCarriedState() puts back.
 */
#include "replay/RunDigest.h"

#include "gameplay/PlayerCarController.h"
#include "gameplay/ScoreIndicater.h"
#include "replay/ReplayFile.h"

#include <bit>
#include <string_view>

namespace sk::replay {

namespace {

std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::uint64_t nameHash(std::string_view s) {
    std::uint64_t h = 1469598103934665603ULL;
    for (char c : s) {
        // The cast makes bytes above 127 hash alike whether char is signed or not on the platform.
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    return h;
}

std::uint64_t positionHash(std::uint64_t h, Vec3 p) {
    // Hashes the float's bits, so positions match only when exactly equal; even 0.0 and -0.0
    // differ.
    h = mix(h ^ std::bit_cast<std::uint32_t>(p.x));
    h = mix(h ^ std::bit_cast<std::uint32_t>(p.y));
    return mix(h ^ std::bit_cast<std::uint32_t>(p.z));
}

bool isMoving(const SceneObject& o) {
    constexpr std::string_view clone = "(Clone)";
    const std::string& n = o.name();
    return n == "PlayerCar" ||
           (n.size() >= clone.size() && n.compare(n.size() - clone.size(), clone.size(), clone) == 0);
}

} // namespace

std::int32_t runScore() {
    return ScoreIndicater::ScoreCount;
}

std::int32_t runFuel() {
    return ScoreIndicater::FuelCount;
}

void carriedState(std::int32_t& score, std::int32_t& fuel, std::uint32_t& flags) {
    score = ScoreIndicater::ScoreCount;
    fuel = ScoreIndicater::FuelCount;
    flags = (PlayerCarController::isDead ? kCarriedWrecked : 0) |
            (ScoreIndicater::isScoreCount ? kCarriedCounting : 0);
}

void setCarriedState(std::int32_t score, std::int32_t fuel, std::uint32_t flags) {
    ScoreIndicater::ScoreCount = score;
    ScoreIndicater::FuelCount = fuel;
    PlayerCarController::isDead = (flags & kCarriedWrecked) != 0;
    ScoreIndicater::isScoreCount = (flags & kCarriedCounting) != 0;
}

std::uint64_t worldHash(const Runtime& rt) {
    std::uint64_t sum = 0;
    // Objects kept across scene loads (the ad layer, the shell's overlay) belong to the app, not the run.
    rt.forEachObject([&](const SceneObject& o) {
        if (!o.persistent()) {
            // A sum does not depend on the order of the visit, and two identical objects do not
            // cancel out as they would with xor.
            sum += positionHash(nameHash(o.name()), o.transform().position());
        }
    });
    // The cast to 32 bits keeps a negative score from sign-extending into the upper half, where
    // fuel sits: score 5 and fuel 2 give 0x200000005.
    return mix(sum ^ mix(static_cast<std::uint32_t>(runScore()) |
                         (static_cast<std::uint64_t>(static_cast<std::uint32_t>(runFuel())) << 32)));
}

bool frameDigestBit(Runtime& rt, const ObjectRef& car) {
    std::uint64_t h = mix(static_cast<std::uint32_t>(runScore()) ^
                          (static_cast<std::uint64_t>(static_cast<std::uint32_t>(runFuel())) << 32));
    h = mix(h ^ (PlayerCarController::isDead ? 1u : 0u));
    for (std::uint32_t s : rt.random().state()) {
        h = mix(h ^ s);
    }
    if (const SceneObject* o = car.tryGet()) {
        h = positionHash(h, o->transform().position());
    }
    // One bit misses a difference about half the time, so a lasting one slips past ten frames in a
    // row about once in 1024.
    return (h >> 63) != 0; // the top bit of a well-mixed hash
}

void movingObjectDigests(const Runtime& rt, std::vector<std::uint8_t>& out, std::vector<std::string>* names) {
    out.clear();
    if (names) {
        names->clear();
    }
    for (const Component* c : rt.components()) {
        if (!c) {
            continue;
        }
        const SceneObject& o = c->object();
        // Once per object: at its first component.
        if (o.isTemplate() || o.destroyed() || o.components().empty() || o.components().front().get() != c ||
            !isMoving(o)) {
            continue;
        }
        // Keeps the low byte only, so a changed position goes unnoticed about once in 256. When
        // names is given, its entries match those of out index for index.
        out.push_back(static_cast<std::uint8_t>(positionHash(nameHash(o.name()), o.transform().position())));
        if (names) {
            names->push_back(o.name());
        }
    }
}

} // namespace sk::replay
