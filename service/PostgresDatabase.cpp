// The PostgreSQL engine over libpq: each connection prepares the program's statements on first use and
// runs them with bound parameters; results come in binary form (integers as 8, 4 or 2 big-endian bytes).
#include "service/Database.h"

#include <libpq-fe.h>

#include <unordered_set>

namespace sk::service {

namespace {

// Columns of these four types are decoded to integers in run(); cells of other types keep their
// raw bytes.
constexpr unsigned kBoolOid = 16;
constexpr unsigned kInt8Oid = 20;
constexpr unsigned kInt2Oid = 21;
constexpr unsigned kInt4Oid = 23;

// Builds the value from the highest byte down. Short negative values need their upper bits filled:
// the two bytes FF FE read as 65534, and the fill turns that into -2. Eight bytes already fill the
// value, and shifting by 64 bits would be undefined.
std::int64_t readBigEndian(const char* p, int len) {
    std::uint64_t v = 0;
    for (int i = 0; i < len; ++i) {
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    }
    if (len < 8 && len > 0 && (static_cast<unsigned char>(p[0]) & 0x80)) {
        v |= ~std::uint64_t{0} << (8 * len); // sign-extend
    }
    return static_cast<std::int64_t>(v);
}

// Owns one libpq result, so it is freed also when check() throws. Copying is off because two
// owners would clear the same result twice.
class PgResult {
public:
    explicit PgResult(PGresult* r) : m_r(r) {}
    ~PgResult() { PQclear(m_r); }
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;
    PGresult* get() const { return m_r; }

private:
    PGresult* m_r;
};

// One server session together with the ids of the statements prepared in it. Prepared statements
// live only as long as their session, so the set belongs to the connection and starts empty with
// each new one.
class PostgresConnection final : public SqlConnection {
public:
    explicit PostgresConnection(const std::string& address) {
        m_conn = PQconnectdb(address.c_str());
        if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
            std::string why = m_conn ? PQerrorMessage(m_conn) : "out of memory";
            // The message belongs to the connection, so it is copied before this call. The
            // destructor does not run when a constructor throws, so the connection has to be
            // closed here.
            PQfinish(m_conn);
            m_conn = nullptr;
            while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) {
                why.pop_back();
            }
            throw StorageError("cannot connect to PostgreSQL: " + why, false, true);
        }
        PgResult r(PQexec(m_conn, "SET client_min_messages = warning"));
    }
    ~PostgresConnection() override { PQfinish(m_conn); }

    Dialect dialect() const override { return Dialect::Postgres; }
    bool healthy() const override { return PQstatus(m_conn) == CONNECTION_OK; }

    SqlRows run(const SqlStatement& statement, std::span<const SqlValue> params) override {
        const std::string name = "s" + std::to_string(statement.id);
        // A statement is known by its id alone, so one id must always stand for the same SQL. The
        // id is stored only after check() passes, so a failed prepare is tried again on the next
        // run.
        if (!m_prepared.count(statement.id)) {
            PgResult r(PQprepare(m_conn, name.c_str(), statement.sql, 0, nullptr));
            check(r.get(), "prepare");
            m_prepared.insert(statement.id);
        }
        // Sized once up front, because values keeps pointers into these strings and growing the
        // vector could move them. Lengths and formats start at 0, which means text format, where
        // libpq ignores the length.
        std::vector<std::string> text(params.size());
        std::vector<const char*> values(params.size());
        std::vector<int> lengths(params.size());
        std::vector<int> formats(params.size());
        for (std::size_t i = 0; i < params.size(); ++i) {
            const SqlValue& v = params[i];
            switch (v.kind) {
            case SqlValue::Kind::Null:
                values[i] = nullptr;
                break;
            case SqlValue::Kind::Integer:
                text[i] = std::to_string(v.integer);
                values[i] = text[i].c_str();
                break;
            case SqlValue::Kind::Text:
                values[i] = v.bytes.c_str();
                break;
            case SqlValue::Kind::Blob:
                // Sent in binary format with an explicit length, since a blob may hold zero bytes
                // that would end a text value early.
                values[i] = v.bytes.data();
                lengths[i] = static_cast<int>(v.bytes.size());
                formats[i] = 1;
                break;
            }
        }
        // The last argument asks for binary results, which readBigEndian() depends on.
        PgResult r(PQexecPrepared(m_conn, name.c_str(), static_cast<int>(params.size()), values.data(),
                                  lengths.data(), formats.data(), 1));
        check(r.get(), "run");
        SqlRows rows;
        const int n = PQntuples(r.get());
        const int cols = PQnfields(r.get());
        rows.m_rows.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            auto& row = rows.m_rows[static_cast<std::size_t>(i)];
            row.resize(static_cast<std::size_t>(cols));
            for (int c = 0; c < cols; ++c) {
                auto& cell = row[static_cast<std::size_t>(c)];
                if (PQgetisnull(r.get(), i, c)) {
                    continue;
                }
                cell.null = false;
                const char* data = PQgetvalue(r.get(), i, c);
                const int len = PQgetlength(r.get(), i, c);
                const unsigned type = PQftype(r.get(), c);
                if (type == kInt8Oid || type == kInt4Oid || type == kInt2Oid || type == kBoolOid) {
                    cell.isInteger = true;
                    cell.integer = readBigEndian(data, len);
                } else {
                    cell.bytes.assign(data, static_cast<std::size_t>(len));
                }
            }
        }
        const char* affected = PQcmdTuples(r.get());
        // libpq gives an empty string for commands that have no row count, and stoll would throw
        // on it. For a SELECT the count is the number of rows returned.
        rows.changes = affected && *affected ? std::stoll(affected) : 0;
        return rows;
    }

    void runScript(std::string_view sql) override {
        // PQexec needs a zero-terminated string, which a string_view does not promise.
        const std::string text(sql);
        PgResult r(PQexec(m_conn, text.c_str()));
        check(r.get(), "script");
    }

    void begin(bool) override { runScript("BEGIN"); }
    void commit() override { runScript("COMMIT"); }
    void rollback() override {
        // With no transaction open, for instance when BEGIN itself failed, there is nothing to
        // undo and no command is sent.
        if (PQtransactionStatus(m_conn) != PQTRANS_IDLE) {
            runScript("ROLLBACK");
        }
    }

private:
    // Returns only for a completed command or a row set; anything else, a null result included,
    // becomes a StorageError. The caller's PgResult must still be alive, as the state and message
    // are read from it.
    void check(PGresult* r, const char* what) {
        const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            return;
        }
        // Null when the server sent no error state, as for errors raised inside libpq; the code
        // then stays empty.
        const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        const std::string code = state ? state : "";
        // 40001 serialization failure, 40P01 deadlock: the transaction may run again as it is.
        const bool retryable = code == "40001" || code == "40P01";
        // A lost connection is also reported as retryable, but with its own flag, so the two cases
        // can be told apart.
        const bool lost = PQstatus(m_conn) != CONNECTION_OK;
        std::string why = r ? PQresultErrorMessage(r) : PQerrorMessage(m_conn);
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) {
            why.pop_back();
        }
        throw StorageError(std::string("postgresql ") + what + " [" + code + "]: " + why, retryable || lost,
                           lost);
    }

    PGconn* m_conn = nullptr;
    std::unordered_set<int> m_prepared;
};

} // namespace

std::unique_ptr<SqlConnection> openPostgres(const std::string& address) {
    return std::make_unique<PostgresConnection>(address);
}

} // namespace sk::service
