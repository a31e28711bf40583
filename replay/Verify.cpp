/*
 * Decides whether a replay's bytes can be played by this build and whether playing them gives the
 * recorded result. openReplay() goes from cheap checks to dear ones: header, simulation version,
 * frame budget, and only then the whole file. verify() steps what passed through a simulation of
 * its own and returns the player's verdict, or the refusal when nothing was played.
 */
#include "replay/Replay.h"
#include "replay/ReplayFile.h"
#include "replay/Simulation.h"

#include <cstdio>

namespace sk::replay {

#ifndef SKARVEL_SIMULATION_SOURCE_HASH
#error "the build sets SKARVEL_SIMULATION_SOURCE_HASH (replay/CMakeLists.txt)"
#endif

// The recorder stores this number in each run and openReplay() compares it, so a build with
// another hash refuses the replay.
std::uint32_t simulationVersion() {
    return static_cast<std::uint32_t>(SKARVEL_SIMULATION_SOURCE_HASH);
}

namespace {

ReplayHeader publicHeader(const FileHeader& h) {
    ReplayHeader r;
    r.formatVersion = h.formatVersion;
    r.simulationVersion = h.simulationVersion;
    r.runId = hexRunId(h.runId);
    r.score = h.score;
    r.fuel = h.fuel;
    r.frames = h.frames;
    r.leadIn = h.leadIn;
    r.worldHash = h.worldHash;
    r.screenW = h.screenW;
    r.screenH = h.screenH;
    r.frameTime = h.frameTime;
    return r;
}

VerifyResult refused(VerifyResult::Status status, const std::string& why) {
    VerifyResult r;
    r.status = status;
    r.message = "replay: " + why;
    return r;
}

} // namespace

// Leaves the simulation version unchecked, so the header of a replay from another build can still
// be shown.
std::optional<ReplayHeader> readHeader(std::span<const std::uint8_t> bytes, std::string* error) {
    ReadError kind = ReadError::None;
    std::string why;
    std::optional<FileHeader> h = parseHeader(bytes, kind, why);
    if (!h) {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    }
    return publicHeader(*h);
}

std::optional<ReplayData> openReplay(std::span<const std::uint8_t> bytes, std::uint64_t frameBudget,
                                     VerifyResult& refusal) {
    ReadError kind = ReadError::None;
    std::string why;
    std::optional<FileHeader> h = parseHeader(bytes, kind, why);
    if (!h) {
        refusal = refused(kind == ReadError::WrongVersion ? VerifyResult::Status::WrongVersion
                                                          : VerifyResult::Status::BadFile,
                          "bad file: " + why);
        return std::nullopt;
    }
    if (h->simulationVersion != simulationVersion()) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "simulation version %08x, this build plays %08x", h->simulationVersion,
                      simulationVersion());
        refusal =
            refused(VerifyResult::Status::WrongVersion, std::string("recorded by another build: ") + buf);
        return std::nullopt;
    }
    // Added in 64 bits, since two large 32-bit counts could wrap to a small sum and pass. A run
    // that needs exactly the budget is accepted.
    const std::uint64_t needed = static_cast<std::uint64_t>(h->leadIn) + h->frames;
    if (needed > frameBudget) {
        refusal = refused(VerifyResult::Status::OverBudget,
                          "over the frame budget: the run needs " + std::to_string(needed) +
                              " frames, the budget is " + std::to_string(frameBudget));
        // The score the file states; nothing has been played to confirm it.
        refusal.score = h->score;
        return std::nullopt;
    }
    std::optional<ReplayData> data = readFile(bytes, kind, why);
    if (!data) {
        refusal = refused(VerifyResult::Status::BadFile, "bad file: " + why);
    }
    return data;
}

VerifyResult verify(std::span<const std::uint8_t> bytes, std::uint64_t frameBudget) {
    VerifyResult refusal;
    std::optional<ReplayData> data = openReplay(bytes, frameBudget, refusal);
    if (!data) {
        return refusal;
    }
    // The header is read before the data is moved into the player. The runtime is declared first
    // so that it is destroyed last, as the player's destructor still uses it.
    std::unique_ptr<Runtime> rt = makeSimulation(data->header);
    ReplayPlayer player(std::move(*data));
    player.attach(*rt);
    // The length bounds the loop as well, so it ends even if no verdict is reached.
    while (!player.done() && player.stepped() < player.length()) {
        rt->step(player.frameTime());
    }
    rt->setInputSource(nullptr);
    return player.result();
}

} // namespace sk::replay
