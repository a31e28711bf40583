#pragma once
// The service's storage engines behind one small interface: a connection runs prepared statements (SQL
// text fixed in the program, values always bound as parameters, never written into the text) and
// transactions. Two engines: SQLite (one file, write-ahead log; the default, nothing to set up) and
// PostgreSQL (libpq), picked by the address: "sqlite:PATH" or "postgresql://...".
//
// Statement text is written once with PostgreSQL's $1..$N placeholders; the SQLite engine reads them as
// its own numbered ?N parameters.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sk::service {

/// A storage failure. `retryable` marks the ones a transaction may simply run again (a deadlock, a
/// serialization failure, a busy database); `lostConnection` the ones after which the connection is
/// dropped from its pool.
class StorageError : public std::runtime_error {
public:
    explicit StorageError(const std::string& what, bool retryable = false, bool lostConnection = false)
        : std::runtime_error(what), m_retryable(retryable), m_lost(lostConnection) {}
    bool retryable() const { return m_retryable; }
    bool lostConnection() const { return m_lost; }

private:
    bool m_retryable;
    bool m_lost;
};

enum class Dialect { Sqlite, Postgres };

/// One bound parameter.
struct SqlValue {
    enum class Kind { Null, Integer, Text, Blob } kind = Kind::Null;
    std::int64_t integer = 0;
    std::string bytes; ///< text (UTF-8) or blob bytes

    static SqlValue null() { return {}; }
    static SqlValue of(std::int64_t v) { return {Kind::Integer, v, {}}; }
    static SqlValue text(std::string_view s) { return {Kind::Text, 0, std::string(s)}; }
    static SqlValue blob(std::span<const std::uint8_t> b) {
        return {Kind::Blob, 0, std::string(reinterpret_cast<const char*>(b.data()), b.size())};
    }
};

/// The rows a statement gave. Columns are read by position as the statement lists them.
class SqlRows {
public:
    struct Cell {
        bool null = true;
        bool isInteger = false;
        std::int64_t integer = 0;
        std::string bytes;
    };
    std::size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    bool isNull(std::size_t row, std::size_t col) const { return cell(row, col).null; }
    std::int64_t integer(std::size_t row, std::size_t col) const;
    std::string text(std::size_t row, std::size_t col) const { return cell(row, col).bytes; }
    std::vector<std::uint8_t> blob(std::size_t row, std::size_t col) const;
    /// Rows changed by an INSERT, UPDATE or DELETE without RETURNING.
    std::int64_t changes = 0;

    // Filled by the engines.
    std::vector<std::vector<Cell>> m_rows;

private:
    const Cell& cell(std::size_t row, std::size_t col) const;
};

/// A statement of the program: a fixed id (each connection prepares it once, on first use) and its text.
struct SqlStatement {
    int id;
    const char* sql;
};

class SqlConnection {
public:
    virtual ~SqlConnection() = default;
    virtual Dialect dialect() const = 0;
    /// Runs a prepared statement with its parameters.
    virtual SqlRows run(const SqlStatement& statement, std::span<const SqlValue> params) = 0;
    /// Runs fixed schema text (the migrations), which takes no parameters.
    virtual void runScript(std::string_view sql) = 0;
    /// `write` takes the write lock at once where the engine has one (SQLite), so two writers never
    /// deadlock upgrading a read.
    virtual void begin(bool write) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    /// False once the connection is known to be broken.
    virtual bool healthy() const { return true; }

    SqlRows run(const SqlStatement& statement, std::initializer_list<SqlValue> params) {
        return run(statement, std::span<const SqlValue>(params.begin(), params.size()));
    }
};

/// Opens engines' connections on demand, up to a maximum, and lends them to one thread at a time.
class SqlPool {
public:
    using Factory = std::function<std::unique_ptr<SqlConnection>()>;
    SqlPool(Factory factory, std::size_t maxConnections, Dialect dialect);

    class Lease {
    public:
        Lease(SqlPool* pool, std::unique_ptr<SqlConnection> c) : m_pool(pool), m_conn(std::move(c)) {}
        Lease(Lease&&) = default;
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        SqlConnection* operator->() const { return m_conn.get(); }
        SqlConnection& operator*() const { return *m_conn; }

    private:
        SqlPool* m_pool;
        std::unique_ptr<SqlConnection> m_conn;
    };

    Lease lease();
    Dialect dialect() const { return m_dialect; }

    /// Runs `work` in a transaction on a lent connection, again (up to a few times) when it fails in a
    /// way the engine says a new try can mend.
    void transaction(bool write, const std::function<void(SqlConnection&)>& work);

private:
    void giveBack(std::unique_ptr<SqlConnection> c);
    Factory m_factory;
    std::size_t m_max;
    Dialect m_dialect;
    std::mutex m_mutex;
    std::condition_variable m_freed;
    std::vector<std::unique_ptr<SqlConnection>> m_idle;
    std::size_t m_open = 0;
};

/// "sqlite:PATH", "postgresql://..." or "postgres://...". Throws StorageError on another form or when
/// the first connection cannot be made.
std::unique_ptr<SqlPool> openDatabase(const std::string& address, std::size_t maxConnections);

std::unique_ptr<SqlConnection> openSqlite(const std::string& path);
std::unique_ptr<SqlConnection> openPostgres(const std::string& address);

} // namespace sk::service
