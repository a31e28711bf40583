/*
 * Groups batches from many threads into shared transactions. A caller of store queues a pointer to
 * an entry on its own stack and sleeps; the writer thread takes a group from the queue, stores it
 * and wakes the callers. One mutex guards the queue, the stop flag and the done flags, and it is
 * released during the storage call so that the next group can gather. Batches queued before the
 * stop are still written.
 */
#include "service/EventWriter.h"

namespace sk::service {

// A limit of 0 becomes 1. The thread is the last member declared, so everything run() uses is
// built before it starts.
EventWriter::EventWriter(Storage& storage, std::size_t maxEventsPerCommit)
    : m_storage(storage), m_maxEvents(maxEventsPerCommit ? maxEventsPerCommit : 1),
      m_thread([this] { run(); }) {}

EventWriter::~EventWriter() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_work.notify_all();
    m_thread.join();
}

EventBatchOutcome EventWriter::store(const EventBatch& batch) {
    Pending p;
    p.batch = &batch;
    std::unique_lock lock(m_mutex);
    if (m_stop) {
        throw StorageError("the service is stopping");
    }
    m_queue.push_back(&p);
    m_work.notify_one();
    m_done.wait(lock, [&] { return p.done; });
    if (p.error) {
        std::rethrow_exception(p.error);
    }
    return p.outcome;
}

void EventWriter::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [&] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty()) {
            return; // stopping, and nobody waits
        }
        std::vector<Pending*> group;
        std::size_t events = 0;
        // With a limit of 50,000, waiting batches of 30,000, 15,000 and 10,000 events give a group
        // of the first two (45,000); the third would make 55,000 and waits.
        while (!m_queue.empty() &&
               (group.empty() || events + m_queue.front()->batch->events.size() <= m_maxEvents)) {
            events += m_queue.front()->batch->events.size();
            group.push_back(m_queue.front());
            m_queue.pop_front();
        }
        lock.unlock();
        write(group);
        lock.lock();
        // Set under the lock: a caller that sees done returns and its entry is gone, so no entry
        // may be touched after this lock is released again.
        for (Pending* p : group) {
            p->done = true;
        }
        m_done.notify_all();
    }
}

void EventWriter::write(std::vector<Pending*>& group) {
    std::vector<const EventBatch*> batches;
    batches.reserve(group.size());
    for (Pending* p : group) {
        batches.push_back(p->batch);
    }
    try {
        const auto outcomes = m_storage.storeEventBatches(batches, nowMillis());
        for (std::size_t i = 0; i < group.size(); ++i) {
            group[i]->outcome = outcomes[i];
        }
        return;
    } catch (...) {
        // A group of one is not tried a second time; its caller gets this error.
        if (group.size() == 1) {
            group[0]->error = std::current_exception();
            return;
        }
    }
    for (Pending* p : group) {
        try {
            const EventBatch* one[] = {p->batch};
            p->outcome = m_storage.storeEventBatches(one, nowMillis()).front();
        } catch (...) {
            p->error = std::current_exception();
        }
    }
}

} // namespace sk::service
