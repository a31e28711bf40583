#pragma once
// Writes analytics batches with group commit: the request threads hand their batches to one writer
// thread, which stores everything waiting in one transaction, so many small batches cost one commit
// (and one flush to disk) between them. Each caller waits for its own batch's outcome. Should a group
// fail, its batches are tried again one by one, so one bad batch never fails the others.

#include "service/Storage.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace sk::service {

class EventWriter {
public:
    /// `maxEventsPerCommit` bounds a group (a batch larger than it still goes alone).
    explicit EventWriter(Storage& storage, std::size_t maxEventsPerCommit = 50'000);
    ~EventWriter();
    EventWriter(const EventWriter&) = delete;
    EventWriter& operator=(const EventWriter&) = delete;

    /// Stores one batch and waits until it is committed. Throws StorageError when it cannot be.
    EventBatchOutcome store(const EventBatch& batch);

private:
    struct Pending {
        const EventBatch* batch = nullptr;
        bool done = false;
        EventBatchOutcome outcome;
        std::exception_ptr error;
    };
    void run();
    void write(std::vector<Pending*>& group);

    Storage& m_storage;
    std::size_t m_maxEvents;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_done;
    std::deque<Pending*> m_queue;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace sk::service
