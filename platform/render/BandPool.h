#pragma once
// A few worker threads that run one piece of work over bands of rows at once: the caller runs band 0
// itself and returns when every band is done. Made for drawing a frame, so a call does no allocation
// and takes no lock while the bands run.
//
// Waking a sleeping thread costs a system call and, on a busy machine, often longer than drawing a band,
// so the workers wait for work spinning for a short while before they sleep: after each run, and after
// wake(), which the owner calls when it begins the work that leads to the next run (recording a frame's
// draws), so that the workers are awake when the bands are handed out. A run finds them spinning and
// starts them with one store; only sleeping workers are woken through the lock. A band is taken by
// whichever thread gets to it first, so a worker that is late (its core busy with another program) has
// its band drawn by the caller or another worker instead of holding up the frame.
//
// Where the program cannot start threads (the browser build without shared memory) every band runs on
// the calling thread, in order.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace sk {

class BandPool {
public:
    /// `bands` pieces of work in every run, bands - 1 of them on worker threads (at least one band).
    explicit BandPool(int bands);
    ~BandPool();
    BandPool(const BandPool&) = delete;
    BandPool& operator=(const BandPool&) = delete;

    int bands() const { return m_bands; }
    /// Runs work(k) for k in [0, count) (count at most bands()), band 0 on this thread; returns when all
    /// are done. Work must not throw.
    template <class Work> void run(int count, Work& work) {
        run(
            count, [](void* w, int k) { (*static_cast<Work*>(w))(k); }, &work);
    }
    void run(int count, void (*work)(void*, int), void* context);
    /// A run is coming soon: sleeping workers wake and wait for it spinning (for at most kWakeSpin).
    void wake();

    /// How long a worker spins for the next run before it sleeps: after wake(), and after a run.
    static constexpr std::chrono::microseconds kWakeSpin{2000};
    static constexpr std::chrono::microseconds kRunSpin{300};

    /// Threads this machine can run at once (at least 1).
    static int hardwareThreads();
    /// Whether worker threads can be started at all in this build.
    static bool threadsAvailable();

private:
    void workerLoop(int band);
    /// Takes band `band` of run `run` for this thread: false when another took it or the run is over.
    bool claim(uint64_t run, int band);
    /// Draws band `first`, then any band of the run left untaken, each once it is claimed.
    void runClaimed(uint64_t run, int first);

    int m_bands;
    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_start, m_done;
    void (*m_work)(void*, int) = nullptr;
    void* m_context = nullptr;
    /// The run's number (from bit 24), its band count (bits 16 to 23) and which bands were taken (one bit
    /// each), in one word: a band is taken only in the run it belongs to.
    std::atomic<uint64_t> m_run{0};
    std::atomic<uint64_t> m_wakes{0};
    std::atomic<int> m_pending{0};
    std::atomic<int> m_sleepers{0};
    std::atomic<bool> m_quit{false};
};

} // namespace sk
