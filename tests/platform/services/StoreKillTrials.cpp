// Durability of the preference store under kill -9: a writer process sets values as fast as it can and
// reports each set once the call has returned; it is killed at a random moment, the store is opened
// again and every value the writer had seen acknowledged must be there (or the one set that was in
// flight when it died). A trial that loses a value, or finds the file moved aside, fails the run. The
// writer's store syncs a few milliseconds after its sets, so kills also land in the middle of its sync
// thread's work (copying the log into the file, starting the log afresh).
//
//   store_kill_trials [--trials N] [--seed S] [--sync-delay-ms D]   (CTest runs a few dozen; thousands
//                                                                     by hand)

#include "platform/services/PreferenceStore.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kKeys = 8;

std::string keyOf(int i) {
    return "key" + std::to_string(i % kKeys);
}

[[noreturn]] void writer(const std::string& path, int ackFd, std::chrono::milliseconds syncDelay) {
    sk::DeviceLog log;
    log.setEcho(false);
    sk::SqlitePreferenceStore store(path, log, sk::SqlitePreferenceStore::kBusyTimeoutMs, syncDelay);
    for (int i = 1;; ++i) {
        if (i % 5 == 0) {
            store.SetString(keyOf(i), "text " + std::to_string(i));
        } else {
            store.SetInt(keyOf(i), i);
        }
        if (::write(ackFd, &i, sizeof i) != sizeof i) {
            std::_Exit(3);
        }
    }
}

/// True when the key of set `i` holds what set `i` wrote.
bool holds(sk::SqlitePreferenceStore& store, int i) {
    if (i % 5 == 0) {
        return store.GetString(keyOf(i)) == "text " + std::to_string(i);
    }
    return store.GetInt(keyOf(i), -1) == i;
}

} // namespace

int main(int argc, char** argv) {
    int trials = 30;
    unsigned seed = std::random_device{}();
    int syncDelayMs = 2;
    for (int a = 1; a + 1 < argc; a += 2) {
        const std::string flag = argv[a];
        if (flag == "--trials") {
            trials = std::atoi(argv[a + 1]);
        } else if (flag == "--seed") {
            seed = static_cast<unsigned>(std::strtoul(argv[a + 1], nullptr, 10));
        } else if (flag == "--sync-delay-ms") {
            syncDelayMs = std::atoi(argv[a + 1]);
        }
    }
    std::mt19937 rng(seed);
    const auto root = std::filesystem::temp_directory_path() / ("skarvel-kill-" + std::to_string(::getpid()));
    long long acknowledged = 0;
    int lost = 0;
    for (int t = 0; t < trials; ++t) {
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        const std::string path = (root / "prefs.sqlite").string();
        std::array<int, 2> pipeFds{};
        if (::pipe(pipeFds.data()) != 0) {
            std::perror("pipe");
            return 2;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFds[0]);
            writer(path, pipeFds[1], std::chrono::milliseconds(syncDelayMs));
        }
        ::close(pipeFds[1]);
        int last = 0;
        int got = 0;
        // The first acknowledgement says the store is open; the kill comes some time after it.
        if (::read(pipeFds[0], &got, sizeof got) == sizeof got) {
            last = got;
        }
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 120000)(rng)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        while (::read(pipeFds[0], &got, sizeof got) == sizeof got) {
            last = got;
        }
        ::close(pipeFds[0]);
        acknowledged += last;

        sk::DeviceLog log;
        log.setEcho(false);
        sk::SqlitePreferenceStore store(path, log);
        if (!store.movedAsidePath().empty()) {
            std::fprintf(stderr, "trial %d: the store was moved aside after the kill\n", t + 1);
            ++lost;
            continue;
        }
        // The newest acknowledged set of each key, and the one set that may have landed unacknowledged.
        for (int i = std::max(1, last - kKeys + 1); i <= last; ++i) {
            const bool inFlightLanded = keyOf(i) == keyOf(last + 1) && holds(store, last + 1);
            if (!holds(store, i) && !inFlightLanded) {
                std::fprintf(stderr, "trial %d: %s lost set %d (last acknowledged set %d)\n", t + 1,
                             keyOf(i).c_str(), i, last);
                ++lost;
            }
        }
    }
    std::filesystem::remove_all(root);
    std::printf("store kill trials: %d trials, %lld acknowledged sets, %d values lost (seed %u)\n", trials,
                acknowledged, lost, seed);
    return lost == 0 ? 0 : 1;
}
