#pragma once
// A few worker threads that run one piece of work over bands of rows at once: the caller runs band 0
// itself and returns when every band is done. Made for drawing a frame, so a call does no allocation
// and takes no lock while the bands run; starting one costs a wake-up of each worker.
//
// Where the program cannot start threads (the browser build without shared memory) every band runs on
// the calling thread, in order.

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

    /// Threads this machine can run at once (at least 1).
    static int hardwareThreads();
    /// Whether worker threads can be started at all in this build.
    static bool threadsAvailable();

private:
    void workerLoop(int band);

    int m_bands;
    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_start, m_done;
    void (*m_work)(void*, int) = nullptr;
    void* m_context = nullptr;
    int m_count = 0;
    uint64_t m_generation = 0;
    int m_pending = 0;
    bool m_quit = false;
};

} // namespace sk
