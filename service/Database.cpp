/*
 * Hands out pooled SQL connections, runs transactions on them with retries, and reads typed cells
 * from results. A transaction takes a lease, whose destructor returns the connection to the pool
 * and wakes a waiting thread. The idle list and the open count are shared under one mutex. Leases
 * point back at their pool, so the pool must outlive them.
 */
#include "service/Database.h"

#include <chrono>
#include <thread>

namespace sk::service {

const SqlRows::Cell& SqlRows::cell(std::size_t row, std::size_t col) const {
    if (row >= m_rows.size() || col >= m_rows[row].size()) {
        throw StorageError("result has no row " + std::to_string(row) + " column " + std::to_string(col));
    }
    return m_rows[row][col];
}

// SQL NULL reads as 0, so a caller that must tell the two apart has to look at the cell.
std::int64_t SqlRows::integer(std::size_t row, std::size_t col) const {
    const Cell& c = cell(row, col);
    if (c.null) {
        return 0;
    }
    if (!c.isInteger) {
        throw StorageError("column " + std::to_string(col) + " is not an integer");
    }
    return c.integer;
}

std::vector<std::uint8_t> SqlRows::blob(std::size_t row, std::size_t col) const {
    const Cell& c = cell(row, col);
    return {c.bytes.begin(), c.bytes.end()};
}

// A maximum of 0 becomes 1, or lease() would wait forever.
SqlPool::SqlPool(Factory factory, std::size_t maxConnections, Dialect dialect)
    : m_factory(std::move(factory)), m_max(maxConnections ? maxConnections : 1), m_dialect(dialect) {}

SqlPool::Lease::~Lease() {
    if (m_pool && m_conn) {
        m_pool->giveBack(std::move(m_conn));
    }
}

SqlPool::Lease SqlPool::lease() {
    std::unique_lock lock(m_mutex);
    m_freed.wait(lock, [&] { return !m_idle.empty() || m_open < m_max; });
    if (!m_idle.empty()) {
        auto c = std::move(m_idle.back());
        m_idle.pop_back();
        return Lease(this, std::move(c));
    }
    // The slot is counted before the lock is dropped, so other threads can't exceed m_max while
    // the factory connects; if the factory throws, the slot is given back.
    ++m_open;
    lock.unlock();
    try {
        return Lease(this, m_factory());
    } catch (...) {
        lock.lock();
        --m_open;
        m_freed.notify_one();
        throw;
    }
}

void SqlPool::giveBack(std::unique_ptr<SqlConnection> c) {
    std::lock_guard lock(m_mutex);
    if (c->healthy()) {
        m_idle.push_back(std::move(c));
    } else {
        // A broken connection is dropped and its slot freed, so the waiter woken below can open a
        // new one.
        --m_open;
    }
    m_freed.notify_one();
}

// The work may run up to five times, each in a new transaction, so its effects outside the
// database must bear repeating. Only a retryable StorageError is tried again; any other exception
// goes to the caller at once.
void SqlPool::transaction(bool write, const std::function<void(SqlConnection&)>& work) {
    constexpr int kTries = 5;
    for (int attempt = 1;; ++attempt) {
        Lease conn = lease();
        try {
            conn->begin(write);
            work(*conn);
            conn->commit();
            return;
        } catch (const StorageError& e) {
            if (!e.lostConnection()) {
                try {
                    // A StorageError from the rollback is swallowed, so the original error decides
                    // what happens next.
                    conn->rollback();
                } catch (const StorageError&) {
                }
            }
            if (!e.retryable() || attempt == kTries) {
                throw;
            }
        } catch (...) {
            try {
                conn->rollback();
            } catch (const StorageError&) {
            }
            throw;
        }
        // The pause grows with each failed try: 2, 4, 6, then 8 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(2 * attempt));
    }
}

std::unique_ptr<SqlPool> openDatabase(const std::string& address, std::size_t maxConnections) {
    if (address.rfind("sqlite:", 0) == 0) {
        std::string path = address.substr(7);
        if (path.empty()) {
            throw StorageError("sqlite: needs a file path");
        }
        // Open (and so create) the file once here, so a bad path fails at start.
        openSqlite(path);
        return std::make_unique<SqlPool>([path] { return openSqlite(path); }, maxConnections,
                                         Dialect::Sqlite);
    }
    if (address.rfind("postgresql://", 0) == 0 || address.rfind("postgres://", 0) == 0) {
        auto first = openPostgres(address);
        auto pool = std::make_unique<SqlPool>([address] { return openPostgres(address); }, maxConnections,
                                              Dialect::Postgres);
        return pool;
    }
    throw StorageError("the database address must start with sqlite: or postgresql://");
}

} // namespace sk::service
