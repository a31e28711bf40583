/*
 * Runs the PreferenceStore implementations through typed reads and writes, then the SQLite one
 * through reopening, damage, locks, read-only places and a full disk. The EveryStore tests put the
 * SQLite and the memory store through the same calls, so both must give the same answers. The
 * tests built on SqliteStore work on a file in a TempDir and also look at it from outside, through
 * a second connection, a copy of the file, a counting file system layer or a forked process. Many
 * of them close one store in an inner block and open another on the same path, because the second
 * shows what really reached the file. The shared DeviceLog is part of what is checked, so some
 * tests clear it between two phases.
 */
#include "platform/services/PreferenceStore.h"

#include "TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace sk;
using sktest::TempDir;

namespace {

// One implementation under test. It holds a factory and not a store, so that each test starts with
// a store of its own; the name ends up in the test's name.
struct StoreKind {
    const char* name;
    std::function<std::unique_ptr<PreferenceStore>(const std::string& dir, DeviceLog& log)> make;
};

const StoreKind kStores[] = {
    {"sqlite",
     [](const std::string& dir, DeviceLog& log) {
         return std::make_unique<SqlitePreferenceStore>(dir + "/prefs.sqlite", log);
     }},
    {"memory", [](const std::string&, DeviceLog&) { return std::make_unique<MemoryPreferenceStore>(); }},
};

class EveryStore : public ::testing::TestWithParam<StoreKind> {
protected:
    // Echo is switched off before the store is made, so the setting already holds for what opening
    // the store logs.
    void SetUp() override {
        log.setEcho(false);
        store = GetParam().make(dir.path(), log);
    }
    // The order of these members matters: they are destroyed from last to first, so the store is
    // closed while the log it writes to and the folder it lives in still exist.
    TempDir dir;
    DeviceLog log;
    std::unique_ptr<PreferenceStore> store;
};

} // namespace

// An absent key is not an error: the caller's default comes back, or 0 and the empty string where
// none is given.
TEST_P(EveryStore, AbsentKeysReadAsDefaults) {
    EXPECT_FALSE(store->HasKey("bestScore"));
    EXPECT_EQ(store->GetInt("bestScore"), 0);
    EXPECT_EQ(store->GetInt("bestScore", 42), 42);
    EXPECT_EQ(store->GetString("language_select"), "");
}

TEST_P(EveryStore, ValuesAreTypedAndOverwritten) {
    store->SetInt("number", 3);
    // The second set of a key replaces the first, and the negative number shows that the sign is
    // kept.
    store->SetInt("number", -7);
    store->SetString("language_select", "German");
    EXPECT_TRUE(store->HasKey("number"));
    EXPECT_EQ(store->GetInt("number"), -7);
    // The default of 99 must be ignored here, as the key exists with the right type.
    EXPECT_EQ(store->GetInt("number", 99), -7);
    EXPECT_EQ(store->GetString("language_select"), "German");
    // A read of the other type gives the default, as a typed store does.
    EXPECT_EQ(store->GetString("number"), "");
    EXPECT_EQ(store->GetInt("language_select", 5), 5);
    // Writing the other type replaces the value.
    store->SetString("number", "x");
    // The key now holds a string only: the earlier -7 must not shine through the integer read,
    // which gives 0.
    EXPECT_EQ(store->GetString("number"), "x");
    EXPECT_EQ(store->GetInt("number"), 0);
    // Both ends of the 32-bit range have to come back exactly, with no narrowing or rounding on
    // the way.
    store->SetInt("min", INT32_MIN);
    store->SetInt("max", INT32_MAX);
    EXPECT_EQ(store->GetInt("min"), INT32_MIN);
    EXPECT_EQ(store->GetInt("max"), INT32_MAX);
}

// Keys of both types are deleted, and a set afterwards must work without making the store anew.
TEST_P(EveryStore, DeleteAllRemovesEveryKey) {
    store->SetInt("bestScore", 10);
    store->SetInt("Total_money", 300);
    store->SetString("language_select", "English");
    store->DeleteAll();
    EXPECT_FALSE(store->HasKey("bestScore"));
    EXPECT_FALSE(store->HasKey("Total_money"));
    EXPECT_FALSE(store->HasKey("language_select"));
    EXPECT_EQ(store->GetInt("bestScore", 0), 0);
    store->SetInt("number", 1); // the store stays usable
    EXPECT_EQ(store->GetInt("number"), 1);
}

TEST_P(EveryStore, KeysAndValuesWithMetacharactersAreVerbatim) {
    // Each text is used as a key and inside a value. Quotes and SQL text would break a statement
    // pasted together from strings, and % and _ are wildcards of LIKE. The text with a NUL is
    // given its length, 3 + 1 + 6 = 10, since a plain literal would end at the NUL; a store that
    // treats keys as C strings would cut it there too.
    const std::string texts[] = {
        "it's",
        "say \"hi\"",
        "x'); DROP TABLE prefs; --",
        "100% _match_ *",
        std::string("nul\0inside", 10),
        // One text in two literals, as a hex escape cannot be followed by the letter e.
        "Gr\xC3\xB6\xC3\x9F" // NOLINT(bugprone-suspicious-missing-comma)
        "e \xE2\x9C\x93",
        "\xFF\xFE not utf-8",
        "",
        "line\nbreak\ttab",
    };
    int n = 0;
    // Everything is written before anything is read back, so two keys that a store confuses show
    // up as an overwritten value. The integers tell the keys apart as well: the first text gets 0
    // and the ninth gets 8.
    for (const std::string& t : texts) {
        store->SetString(t, t + "|value");
        store->SetInt(t + "#int", n++);
    }
    // The counter starts again at 0 because the second loop expects the numbers in the order in
    // which the first handed them out.
    n = 0;
    for (const std::string& t : texts) {
        EXPECT_TRUE(store->HasKey(t)) << t;
        EXPECT_EQ(store->GetString(t), t + "|value");
        EXPECT_EQ(store->GetInt(t + "#int"), n++);
    }
    EXPECT_FALSE(store->HasKey("it"));   // no pattern matching on keys
    EXPECT_FALSE(store->HasKey("IT'S")); // keys are case-sensitive
}

// The last argument names each case after its row, as in
// Stores/EveryStore.AbsentKeysReadAsDefaults/sqlite, so a failure tells which implementation it
// concerns.
INSTANTIATE_TEST_SUITE_P(Stores, EveryStore, ::testing::ValuesIn(kStores),
                         [](const auto& info) { return std::string(info.param.name); });

// SQLite only -------------------------------------------------------------------------------------

class SqliteStore : public ::testing::Test {
protected:
    void SetUp() override { log.setEcho(false); }
    // The path stays the same throughout a test, so a store opened later meets what the earlier
    // one left there.
    std::string path() const { return dir.file("prefs.sqlite"); }
    TempDir dir;
    DeviceLog log;
};

TEST_F(SqliteStore, ValuesSurviveReopen) {
    {
        // The block closes this store before the next one opens, so the values below can only come
        // from the file.
        SqlitePreferenceStore store(path(), log);
        store.SetInt("bestScore", 1234);
        store.SetString("language_select", "Spanish");
        // This key is deleted and not set again, while the other two are. After the reopen it must
        // be absent, which shows that the deletion reached the file as well as the sets after it.
        store.SetInt("gone", 1);
        store.DeleteAll();
        store.SetInt("bestScore", 1234);
        store.SetString("language_select", "Spanish");
    }
    SqlitePreferenceStore again(path(), log);
    EXPECT_TRUE(again.onDisk());
    EXPECT_EQ(again.GetInt("bestScore", 0), 1234);
    EXPECT_EQ(again.GetString("language_select"), "Spanish");
    EXPECT_FALSE(again.HasKey("gone"));
    // An ordinary reopen is not a recovery: nothing is moved aside and nothing is logged.
    EXPECT_TRUE(again.movedAsidePath().empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SqliteStore, EverySetIsInTheFileWhenTheCallReturns) {
    SqlitePreferenceStore store(path(), log);
    store.SetInt("bestScore", 77);
    store.SetString("language_select", "Korean");
    // A second, independent connection sees the values while the store is still open: nothing waits
    // in a cache or an open transaction.
    sqlite3* db = nullptr;
    // Opened for reading only, so this connection cannot change what it is there to observe.
    ASSERT_EQ(sqlite3_open_v2(path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = 'bestScore'", -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 77);
    sqlite3_finalize(st);
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // Write-ahead logging is recorded in the database file itself, so this connection reports it
    // without having asked for it.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
    sqlite3_finalize(st);
    sqlite3_close(db);
    EXPECT_TRUE(store.syncsInBackground());
}

namespace {

/// Counts the disk syncs SQLite asks for, on the test's thread and on any other, by standing in for the
/// default file system layer and passing every call on to it.
class SyncCounter {
public:
    // Copies the default layer, changes its name, file size and open function, and registers the
    // copy as the new default. Connections opened from then on without naming a layer pass through
    // it, so the counter has to exist before the store is opened.
    SyncCounter() {
        s_self = this;
        m_real = sqlite3_vfs_find(nullptr);
        m_vfs = *m_real;
        m_vfs.zName = "sync-counter";
        // SQLite allocates this many bytes for each open file: room for our File in front and for
        // the real layer's own file object right behind it.
        m_vfs.szOsFile = static_cast<int>(sizeof(File)) + m_real->szOsFile;
        m_vfs.xOpen = &open;
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~SyncCounter() {
        // The real layer becomes the default again before the copy goes away. Connections opened
        // through the counter must be closed by then, since their files still use its static table
        // and s_self.
        sqlite3_vfs_register(m_real, 1);
        sqlite3_vfs_unregister(&m_vfs);
        s_self = nullptr;
    }
    SyncCounter(const SyncCounter&) = delete;
    SyncCounter& operator=(const SyncCounter&) = delete;

    int onThisThread() const { return m_here; }
    int elsewhere() const { return m_elsewhere; }

private:
    // What SQLite takes for its file object. The base has to come first, because SQLite hands back
    // a pointer to it that is cast to File; the other member points at the real file object behind
    // this struct.
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
    };
    static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    // Opens the real file in the tail of the memory SQLite provided. SQLite closes a file whose
    // pMethods is set even when opening failed, so ours is set only where the real layer set its
    // own.
    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
        File* file = reinterpret_cast<File*>(f);
        file->real = reinterpret_cast<sqlite3_file*>(file + 1);
        const int rc = s_self->m_real->xOpen(s_self->m_real, name, file->real, flags, outFlags);
        file->base.pMethods = file->real->pMethods ? &s_methods : nullptr;
        return rc;
    }
    // Adds to one of two counts, depending on whether the calling thread is the one that made the
    // counter, and then performs the real sync, so files stay as durable as without the counter.
    static int sync(sqlite3_file* f, int flags) {
        ++(std::this_thread::get_id() == s_self->m_thread ? s_self->m_here : s_self->m_elsewhere);
        return real(f)->pMethods->xSync(real(f), flags);
    }

    // The callbacks are plain C functions and get no counter passed in, so they find it here. This
    // allows one counter at a time.
    static inline SyncCounter* s_self = nullptr;
    static const sqlite3_io_methods s_methods;
    sqlite3_vfs* m_real = nullptr;
    sqlite3_vfs m_vfs{};
    // Taken at construction, so the counter has to be made on the thread whose syncs count as the
    // caller's.
    std::thread::id m_thread = std::this_thread::get_id();
    // The counts are atomic because a sync thread may add to them while the test reads them.
    std::atomic<int> m_here{0};
    std::atomic<int> m_elsewhere{0};
};

// The entries go by position, in the order of sqlite3_io_methods. Version 3 promises the shared
// memory calls, which write-ahead logging uses, and the fetch calls for mapped files. The real
// layer is not asked for its version, so it has to offer the same set. The sync entry is the one
// that does more than pass the call on.
const sqlite3_io_methods SyncCounter::s_methods = {
    3,
    [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); },
    [](sqlite3_file* f, void* p, int n, sqlite3_int64 o) {
        return real(f)->pMethods->xRead(real(f), p, n, o);
    },
    [](sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
        return real(f)->pMethods->xWrite(real(f), p, n, o);
    },
    [](sqlite3_file* f, sqlite3_int64 n) { return real(f)->pMethods->xTruncate(real(f), n); },
    &SyncCounter::sync,
    [](sqlite3_file* f, sqlite3_int64* n) { return real(f)->pMethods->xFileSize(real(f), n); },
    [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); },
    [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); },
    [](sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); },
    [](sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); },
    [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
    [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
    [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
        return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
    },
    [](sqlite3_file* f, int offset, int n, int flags) {
        return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
    },
    [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); },
    [](sqlite3_file* f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); },
    [](sqlite3_file* f, sqlite3_int64 o, int n, void** out) {
        return real(f)->pMethods->xFetch(real(f), o, n, out);
    },
    [](sqlite3_file* f, sqlite3_int64 o, void* p) { return real(f)->pMethods->xUnfetch(real(f), o, p); },
};

/// How many times the log was started afresh: the checkpoint sequence number in its header.
uint32_t logRestarts(const std::string& path) {
    // The number is in bytes 12 to 15 of the log's header, so the first 16 bytes are enough. A
    // shorter log counts as 0 restarts.
    const std::string header = sktest::readFile(path + "-wal").substr(0, 16);
    if (header.size() < 16) {
        return 0;
    }
    uint32_t n = 0;
    for (int i = 12; i < 16; ++i) {
        // The bytes are big-endian: 00 00 01 02 gives 1 * 256 + 2 = 258. Without the cast a byte
        // of 0x80 or more could turn negative and set all the higher bits.
        n = n << 8 | static_cast<unsigned char>(header[static_cast<size_t>(i)]);
    }
    return n;
}

/// The store's file as it stands without its log: what a copy of the database file alone holds.
std::string fileAloneHolds(const std::string& path, const std::string& copy, const char* key) {
    // The copy may be taken while a checkpoint is still writing, so a caller has to be ready to
    // try again. If the copy cannot be opened or queried, or lacks the key, the result is an empty
    // string, which a polling caller takes as not yet.
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    // An earlier call may have left these beside the copy. With them gone, the answer can only
    // come from the database file itself.
    std::filesystem::remove(copy + "-wal");
    std::filesystem::remove(copy + "-shm");
    sqlite3* db = nullptr;
    std::string value;
    if (sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        // The cast lets one query serve both kinds of value: an integer 7 comes back as the text
        // 7, and a string stored as a blob comes back as text.
        if (sqlite3_prepare_v2(db, "SELECT CAST(value AS TEXT) FROM prefs WHERE key = ?1", -1, &st,
                               nullptr) == SQLITE_OK) {
            // SQLITE_STATIC means that SQLite does not copy the key, so it has to stay alive until
            // the statement is finalized below.
            sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
            if (sqlite3_step(st) == SQLITE_ROW) {
                value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            }
        }
        // Finalizing a null statement does nothing, so this also suits a failed prepare. Likewise
        // the close below is needed even after a failed open, which can still leave a handle
        // behind.
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return value;
}

} // namespace

TEST_F(SqliteStore, SetsNeverWaitForTheDiskAndAreSyncedSoonAfter) {
    // Declared before the store for two reasons: the store must open its files through the
    // counting layer, and it must be closed before that layer is taken away.
    SyncCounter syncs;
    SqlitePreferenceStore store(path(), log, SqlitePreferenceStore::kBusyTimeoutMs,
                                std::chrono::milliseconds(5));
    ASSERT_TRUE(store.syncsInBackground());
    const int atOpen = syncs.onThisThread(); // making a fresh file and switching it to the log sync once
    // Polls every 2 ms for up to 10 seconds, so a quick machine is not held up and a slow one does
    // not fail. The condition is tried once more at the end, in case it came true during the last
    // sleep.
    const auto waitFor = [](const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    };
    // Sets far enough apart for the sync thread to sync the log between them, and sets in a burst.
    for (int round = 1; round <= 8; ++round) {
        // Read before the set: taken afterwards, it could already include the sync being waited
        // for, and the wait would then run out.
        const int before = syncs.elsewhere();
        store.SetInt("number", round);
        // Rounds 4 and 8 make three sets in a row, so language_select ends as "round 8", which is
        // looked for further down.
        if (round % 4 == 0) {
            store.SetString("language_select", "round " + std::to_string(round));
            store.SetInt("bestScore", round);
        }
        // One more sync on another thread is enough, even after a burst, since several sets may
        // share a sync.
        ASSERT_TRUE(waitFor([&] { return syncs.elsewhere() > before; }))
            << "set " << round << " was never synced";
    }
    // A log grown past its bound is copied into the database file and started afresh by the sync thread.
    const uint32_t restartsBefore = logRestarts(path());
    // A committed change adds at least one frame to the log, so this many sets together go past
    // the bound.
    for (int i = 1; i <= SqlitePreferenceStore::kCheckpointFrames + 20; ++i) {
        store.SetInt("number", 100 + i);
    }
    const std::string last = std::to_string(100 + SqlitePreferenceStore::kCheckpointFrames + 20);
    // Both halves are needed: the last value in the file alone shows that the log was copied, and
    // the changed sequence number shows that it was then started afresh.
    ASSERT_TRUE(waitFor([&] {
        return fileAloneHolds(path(), dir.file("copy.sqlite"), "number") == last &&
               logRestarts(path()) != restartsBefore;
    })) << "the grown log was not copied into the database file and started afresh";
    EXPECT_EQ(fileAloneHolds(path(), dir.file("copy.sqlite"), "language_select"), "round 8");
    store.SetInt("number", 7); // the first set into the fresh log
    // Compared with the count taken just after opening, so the syncs of making the file do not
    // matter, while one caused by any of the sets above would.
    EXPECT_EQ(syncs.onThisThread(), atOpen) << "a set waited for the disk on the calling thread";
}

TEST_F(SqliteStore, EveryFileOfTheStoreIsForTheOwnerOnly) {
    // With this mask a file created with mode 0644 stays readable by others, so the 0600 expected
    // below has to be the store's doing. The mask belongs to the whole process and is therefore
    // put back afterwards.
    const mode_t before = ::umask(022);
    {
        SqlitePreferenceStore store(path(), log);
        store.SetInt("bestScore", 3);
        // Checked first, so that the loop below is certain to look at the log and the shared
        // memory file too, and not at the database alone.
        EXPECT_TRUE(std::filesystem::exists(path() + "-wal"));
        EXPECT_TRUE(std::filesystem::exists(path() + "-shm"));
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            struct stat st {};
            ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u) << entry.path();
        }
    }
    ::umask(before);
    // Closed, the store is one file again.
    EXPECT_FALSE(std::filesystem::exists(path() + "-wal"));
    EXPECT_FALSE(std::filesystem::exists(path() + "-shm"));
}

TEST_F(SqliteStore, AStoreWithARollbackJournalOpensWithAllItsValuesAndStaysReadableByOne) {
    // A store as the rollback-journal version of the game left it.
    sqlite3* db = nullptr;
    // Builds the table by hand in the layout the store expects: kind 0 goes with an integer and
    // kind 1 with a string held as a blob.
    ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;"
                           "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, "
                           "value BLOB NOT NULL) WITHOUT ROWID;"
                           "INSERT INTO prefs VALUES ('bestScore', 0, 4321), ('isPrivacyPolicy', 0, 2),"
                           "('language_select', 1, CAST('Korean' AS BLOB))",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    {
        SqlitePreferenceStore store(path(), log);
        EXPECT_TRUE(store.movedAsidePath().empty());
        EXPECT_EQ(store.GetInt("bestScore", 0), 4321);
        EXPECT_EQ(store.GetInt("isPrivacyPolicy"), 2);
        EXPECT_EQ(store.GetString("language_select"), "Korean");
        // A value added by the store itself, which has to survive the way back to a rollback
        // journal along with the old ones.
        store.SetInt("Total_money", 50);
    }
    // Opened the rollback-journal way again, it holds every value and takes writes.
    ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
    // Leaving write-ahead logging needs the file to itself, hence the block that closed the store.
    // The transaction then shows that the file takes writes in this mode too.
    EXPECT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; BEGIN IMMEDIATE;"
                           "UPDATE prefs SET value = 4322 WHERE key = 'bestScore'; COMMIT",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    SqlitePreferenceStore again(path(), log);
    // 4322 was written by the plain connection, so the store must read it from the file again.
    EXPECT_EQ(again.GetInt("bestScore", 0), 4322);
    EXPECT_EQ(again.GetInt("Total_money"), 50);
    EXPECT_EQ(again.GetString("language_select"), "Korean");
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

// The bytes are the whole content of the file that the store finds when it opens.
struct DamagedFile {
    const char* name;
    std::string bytes;
};

class DamagedStore : public SqliteStore, public ::testing::WithParamInterface<DamagedFile> {};

TEST_P(DamagedStore, IsMovedAsideAndAFreshStoreWorks) {
    sktest::writeFile(path(), GetParam().bytes);
    {
        SqlitePreferenceStore store(path(), log);
        EXPECT_TRUE(store.onDisk());
        ASSERT_FALSE(store.movedAsidePath().empty());
        // rfind with position 0 can match at the very start only, so this tests for a prefix; the
        // rest of the name is left open.
        EXPECT_EQ(store.movedAsidePath().rfind(path() + ".broken-", 0), 0u) << store.movedAsidePath();
        // The damaged file has to be kept byte for byte, as it may still hold something worth
        // recovering.
        EXPECT_EQ(sktest::readFile(store.movedAsidePath()), GetParam().bytes);
        EXPECT_TRUE(log.contains("moved aside")) << (log.lines().empty() ? "" : log.lines().back());
        EXPECT_FALSE(store.HasKey("bestScore"));
        store.SetInt("bestScore", 5);
    }
    // Cleared so that the second open is judged alone: the fresh file at the old path has to open
    // without a word.
    log.clear();
    SqlitePreferenceStore again(path(), log);
    EXPECT_EQ(again.GetInt("bestScore"), 5);
    EXPECT_TRUE(again.movedAsidePath().empty());
    EXPECT_TRUE(log.lines().empty());
}

namespace {
// Makes noise with a 32-bit xorshift generator from a fixed seed, so every run sees the same
// bytes. The seed must not be 0, because the shifts and xors would then yield nothing but zeros.
std::string garbage(size_t n) {
    std::string s(n, '\0');
    uint32_t x = 2463534242u;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return s;
}
} // namespace

// The first file fails at its header. The second starts with the 16 bytes that mark an SQLite
// file, the literal's 15 characters and a NUL, so only the rest gives it away; 16 + 4080 makes
// 4096 bytes.
INSTANTIATE_TEST_SUITE_P(Files, DamagedStore,
                         ::testing::Values(DamagedFile{"Garbage", garbage(8192)},
                                           DamagedFile{"HeaderThenGarbage",
                                                       std::string("SQLite format 3\0", 16) + garbage(4080)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SqliteStore, CorruptPageInsideAValidFileIsFound) {
    {
        SqlitePreferenceStore store(path(), log);
        // 300 values of 100 bytes come to 30000 bytes, far more than one page, so the table
        // spreads over several.
        for (int i = 0; i < 300; ++i) {
            store.SetString("key" + std::to_string(i), std::string(100, 'v'));
        }
    }
    // Read after the store is closed, when the log has been folded into this file; the database
    // file alone might lack rows before that.
    std::string bytes = sktest::readFile(path());
    ASSERT_GT(bytes.size(), 8192u);
    // Overwrite the second page (a b-tree page of the table) with noise.
    std::string noise = garbage(4096);
    // Replaces bytes 4096 to 8191 and leaves the length and the first page alone, so the header
    // still looks valid. The size check above makes sure that the whole range lies inside the
    // file.
    bytes.replace(4096, 4096, noise);
    sktest::writeFile(path(), bytes);
    SqlitePreferenceStore store(path(), log);
    // Asked before any value is read, so the damage must be found while the store opens.
    EXPECT_FALSE(store.movedAsidePath().empty());
    EXPECT_TRUE(log.contains("moved aside"));
    store.SetInt("bestScore", 1);
    EXPECT_EQ(store.GetInt("bestScore"), 1);
}

TEST_F(SqliteStore, UncreatableFileFallsBackToMemoryWithALogLine) {
    // SQLite creates a missing file but not missing folders, so this path cannot be opened. The
    // last check makes sure that the store does not create them either.
    const std::string bad = dir.file("no/such/folder/prefs.sqlite");
    SqlitePreferenceStore store(bad, log);
    EXPECT_FALSE(store.onDisk());
    EXPECT_TRUE(log.contains("kept in memory"));
    store.SetInt("bestScore", 9);
    store.SetString("language_select", "Thai");
    EXPECT_EQ(store.GetInt("bestScore"), 9);
    EXPECT_EQ(store.GetString("language_select"), "Thai");
    EXPECT_FALSE(std::filesystem::exists(bad));
}

// Another holder of the file ------------------------------------------------------------------------

namespace {
/// A second connection to the store's file, as another instance of the game has.
struct OtherConnection {
    sqlite3* db = nullptr;
    explicit OtherConnection(const std::string& path) { sqlite3_open(path.c_str(), &db); }
    // Closing rolls back a transaction that is still open, so a test that ends early leaves no
    // lock behind.
    ~OtherConnection() { sqlite3_close(db); }
    // Returns SQLite's result code. No busy time-out is set on this connection, so a lock held by
    // someone else shows as an error and not as a wait.
    int exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
};
} // namespace

TEST_F(SqliteStore, HeldWriteLockKeepsTheValueInMemoryUntilTheNextSet) {
    {
        SqlitePreferenceStore store(path(), log);
        // This value is in the file before the lock is taken, so reading 1300 later shows that a
        // waiting value goes before the stored one.
        store.SetInt("bestScore", 100);
        OtherConnection other(path());
        ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK); // holds the write lock
        store.setBusyTimeout(50);
        store.SetInt("bestScore", 1300);
        store.SetString("language_select", "Korean");
        // Two keys are waiting, one for each set that failed.
        EXPECT_EQ(store.pendingWrites(), 2u);
        EXPECT_EQ(store.GetInt("bestScore", 0), 1300); // this session sees what it set
        EXPECT_EQ(store.GetString("language_select"), "Korean");
        EXPECT_TRUE(store.HasKey("language_select"));
        EXPECT_TRUE(log.contains("kept in memory and written at the next set"));
        EXPECT_EQ(log.lines().size(), 1u); // one line for the episode, not one per failed set
        ASSERT_EQ(other.exec("COMMIT"), SQLITE_OK);

        store.SetInt("Total_money", 10); // the next set writes what was waiting too
        EXPECT_EQ(store.pendingWrites(), 0u);
        EXPECT_TRUE(log.contains("writable again"));
        EXPECT_TRUE(store.movedAsidePath().empty());
    }
    // The waiting values must have gone into the file, not merely off the list of pending writes.
    SqlitePreferenceStore again(path(), log);
    EXPECT_EQ(again.GetInt("bestScore", 0), 1300);
    EXPECT_EQ(again.GetString("language_select"), "Korean");
    EXPECT_EQ(again.GetInt("Total_money"), 10);
}

TEST_F(SqliteStore, ValuesWaitingAtCloseAreWrittenWhenTheLockIsGoneByThen) {
    OtherConnection other(path());
    {
        SqlitePreferenceStore store(path(), log);
        ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
        store.setBusyTimeout(50);
        store.SetInt("bestScore", 42);
        ASSERT_EQ(store.pendingWrites(), 1u);
        store.DeleteAll(); // deletes the waiting value with the rest
        store.SetInt("number", 3);
        EXPECT_FALSE(store.HasKey("bestScore"));
        // Gives the other connection something to commit, so the store has to write into a file
        // whose contents and schema changed while it was waiting.
        ASSERT_EQ(other.exec("CREATE TABLE IF NOT EXISTS other (x)"), SQLITE_OK);
        // No call is made on the store after this, so the 3 can reach the file only when the store
        // closes.
        ASSERT_EQ(other.exec("COMMIT"), SQLITE_OK);
    }
    SqlitePreferenceStore again(path(), log);
    EXPECT_FALSE(again.HasKey("bestScore"));
    EXPECT_EQ(again.GetInt("number"), 3);
}

TEST_F(SqliteStore, FileLockedAtOpenIsUsedOnceFreeAndNeverMovedAside) {
    {
        SqlitePreferenceStore store(path(), log);
        store.SetInt("bestScore", 700);
    }
    // An instance with a rollback journal writing: the file is not even readable while this lasts.
    OtherConnection other(path());
    // The mode can change because the first store is closed. It matters for the next step: with a
    // rollback journal an exclusive transaction shuts out readers too, whereas with write-ahead
    // logging they could go on reading.
    ASSERT_EQ(other.exec("PRAGMA journal_mode=DELETE"), SQLITE_OK);
    ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    // The third argument is the busy time-out in milliseconds, kept short because the lock
    // outlasts the opening in any case.
    SqlitePreferenceStore store(path(), log, 50);
    EXPECT_TRUE(store.movedAsidePath().empty());
    EXPECT_FALSE(store.onDisk());
    EXPECT_TRUE(log.contains("is locked by another process"));
    // The file has not been opened yet, so this value can only be held in memory until it is.
    store.SetInt("Total_money", 25);
    EXPECT_EQ(store.GetInt("Total_money"), 25);
    ASSERT_EQ(other.exec("COMMIT"), SQLITE_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // past the interval between tries

    EXPECT_EQ(store.GetInt("bestScore", 0), 700); // opens now, and writes what waited
    EXPECT_TRUE(store.onDisk());
    EXPECT_EQ(store.pendingWrites(), 0u);
    SqlitePreferenceStore again(path(), log);
    EXPECT_EQ(again.GetInt("Total_money"), 25);
    EXPECT_EQ(again.GetInt("bestScore", 0), 700);
    // Looks through the folder itself, since movedAsidePath speaks for a single store object and
    // several were opened here.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().string().find(".broken-"), std::string::npos) << entry.path();
    }
}

struct ReadOnlyCase {
    const char* name;
    bool folder;   ///< the folder is read-only, not the file
    bool rollback; ///< the file has a rollback journal, as an earlier version left it
};

class ReadOnlyStore : public SqliteStore, public ::testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(ReadOnlyStore, IsReadAndNeverMovedAside) {
    // Permission bits do not stop root, so the writes below would succeed and the test would show
    // nothing.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes read-only files";
    }
    {
        SqlitePreferenceStore store(path(), log);
        store.SetInt("bestScore", 700);
    }
    if (GetParam().rollback) {
        // A short-lived connection turns the closed file back to a rollback journal, and is gone
        // before the permissions change.
        OtherConnection other(path());
        ASSERT_EQ(other.exec("PRAGMA journal_mode=DELETE"), SQLITE_OK);
    }
    // A read-only folder leaves the file's own mode alone but keeps SQLite from creating a
    // journal, log or shared memory file beside it. The folder gets 0500, as it must still be
    // entered, and the file 0400.
    const std::string locked = GetParam().folder ? dir.path() : path();
    ASSERT_EQ(::chmod(locked.c_str(), GetParam().folder ? 0500 : 0400), 0);
    log.clear();
    {
        SqlitePreferenceStore store(path(), log);
        // Being unable to write does not count as having no file: the stored 700 is still read
        // from it.
        EXPECT_TRUE(store.onDisk());
        EXPECT_TRUE(store.movedAsidePath().empty());
        EXPECT_EQ(store.GetInt("bestScore", 0), 700);
        store.SetInt("bestScore", 900);
        EXPECT_EQ(store.GetInt("bestScore", 0), 900);
        EXPECT_EQ(store.pendingWrites(), 1u);
        // Which message appears depends on the case, so either will do.
        EXPECT_TRUE(log.contains("is read-only") || log.contains("kept in memory")) << log.lines().size();
    }
    ::chmod(locked.c_str(), GetParam().folder ? 0700 : 0600);
    // The 900 was still unwritable when the store closed and went with it, so the file has its old
    // value, intact.
    SqlitePreferenceStore again(path(), log);
    EXPECT_EQ(again.GetInt("bestScore", 0), 700);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().string().find(".broken-"), std::string::npos) << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadOnlyStore,
                         ::testing::Values(ReadOnlyCase{"File", false, false},
                                           ReadOnlyCase{"FileWithRollbackJournal", false, true},
                                           ReadOnlyCase{"Folder", true, false},
                                           ReadOnlyCase{"FolderWithRollbackJournalFile", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SqliteStore, TwoProcessesOnOneStoreLoseNothing) {
    constexpr int kChildSets = 150;
    constexpr int kParentOpens = 100;
    {
        SqlitePreferenceStore store(path(), log); // made before the two race on it
    }
    // No store is open at this moment: an SQLite connection must not be carried over a fork, so
    // each process opens its own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child makes no test assertions, as their results would stay in its own copy of memory.
    // It reports through its exit status: 0 for success, 1 if it moved the file aside.
    if (child == 0) {
        DeviceLog quiet;
        quiet.setEcho(false);
        bool movedAside = false;
        {
            SqlitePreferenceStore store(path(), quiet);
            // A set every few milliseconds: busier than a game ever writes, yet with gaps, as a real
            // instance leaves them (one that never let go would starve any other writer whatever the
            // time-out).
            for (int i = 1; i <= kChildSets; ++i) {
                store.SetInt("child", i);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            movedAside = !store.movedAsidePath().empty();
        } // closed here, as the game closes it at quit: what waits in memory is written now
        ::_exit(movedAside ? 1 : 0);
    }
    // The other instance opens, reads and sets again and again while the child writes.
    for (int i = 1; i <= kParentOpens; ++i) {
        SqlitePreferenceStore store(path(), log);
        // An open that falls into the middle of the child's write must not take the busy file for
        // a damaged one.
        ASSERT_TRUE(store.movedAsidePath().empty())
            << "open " << i << ": " << (log.lines().empty() ? "" : log.lines().back());
        store.SetInt("parent", i);
        ASSERT_EQ(store.GetInt("parent", 0), i);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    SqlitePreferenceStore store(path(), log);
    // Each process wrote its own key, so both last values, 150 and 100, must be there: neither may
    // have overwritten the other's or started the file anew.
    EXPECT_EQ(store.GetInt("child", 0), kChildSets);
    EXPECT_EQ(store.GetInt("parent", 0), kParentOpens);
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find("damaged"), std::string::npos) << line;
    }
}

// Faults of the field: a held lock, a second instance, a full disk ---------------------------------

TEST_F(SqliteStore, ALockHeldByAnotherInstanceNeverHoldsUpASet) {
    // The other instance holds the write lock for half a second, well inside the busy time-out: the set
    // does not wait for it (a frame would freeze that long) but keeps the value in memory, and a later
    // call writes it once the lock is free.
    { SqlitePreferenceStore made(path(), log); }
    SqlitePreferenceStore store(path(), log);
    OtherConnection other(path());
    ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
    // Frees the lock from a second thread while this one goes on setting values. The thread uses
    // the other connection, so it is joined before that connection goes away.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        other.exec("COMMIT");
    });
    store.SetInt("bestScore", 1300);
    // The key does not exist yet, so the addition starts from 0 and gives 2.
    store.AddInt("Total_money", 2);
    // This count stands in for a stopwatch: had a set waited for the half second, the lock would
    // be free, the value written and nothing pending.
    EXPECT_EQ(store.pendingWrites(), 2u) << "the set waited for the lock";
    EXPECT_EQ(store.GetInt("bestScore", 0), 1300);
    EXPECT_EQ(store.GetInt("Total_money", 0), 2);
    release.join();
    std::this_thread::sleep_for(SqlitePreferenceStore::kRetryInterval + std::chrono::milliseconds(50));
    EXPECT_EQ(store.GetInt("bestScore", 0), 1300); // any call offers what waits, once the interval is past
    EXPECT_EQ(store.pendingWrites(), 0u);
    SqlitePreferenceStore again(path(), log);
    EXPECT_EQ(again.GetInt("bestScore", 0), 1300);
    EXPECT_EQ(again.GetInt("Total_money", 0), 2);
}

TEST_F(SqliteStore, TwoInstancesAddingCoinsAtOnceLoseNone) {
    constexpr int kAdds = 200;
    {
        SqlitePreferenceStore store(path(), log);
        // The parent's store is closed before the forks, and the starting amount is in the file
        // before either child adds to it.
        store.SetInt("Total_money", 1000);
    }
    pid_t children[2] = {};
    for (pid_t& child : children) {
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            DeviceLog quiet;
            quiet.setEcho(false);
            SqlitePreferenceStore store(path(), quiet);
            for (int i = 0; i < kAdds; ++i) {
                // The addition has to be one step in the file. If both children read 1000 and each
                // then wrote 1001, a coin would be lost.
                store.AddInt("Total_money", 1);
                // A short pause at 0, 16, 32 and so on up to 192 gives the other child openings to
                // take the write lock.
                if (i % 16 == 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
            ::_exit(0);
        }
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    SqlitePreferenceStore store(path(), log);
    // 1000 + 2 * 200 = 1400: a single lost addition makes the sum fall short.
    EXPECT_EQ(store.GetInt("Total_money", 0), 1000 + 2 * kAdds);
    // 1400 + INT_MAX does not fit in an int, so the result has to stop at INT_MAX.
    EXPECT_EQ(store.AddInt("Total_money", INT_MAX), INT_MAX) << "saturates, never wraps";
}

namespace {
/// A tmpfs of `kilobytes` mounted at `where` for the life of the object, where this process may mount.
struct SmallDisk {
    std::string where;
    bool mounted = false;
    std::string why;
    SmallDisk(std::string folder, int kilobytes) : where(std::move(folder)) {
        // The folder has to exist before something can be mounted on it.
        std::filesystem::create_directories(where);
        const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0700";
        // A refused mount is no failure of the test: mounted stays false and why keeps the reason,
        // so the caller can skip.
        mounted = ::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
        why = mounted ? "" : std::strerror(errno);
    }
    ~SmallDisk() {
        // Unmounts only what was mounted here. Detaching lets the mount go even if a file on it is
        // still open.
        if (mounted) {
            ::umount2(where.c_str(), MNT_DETACH);
        }
    }
    /// Writes a file until the disk is full; returns its path.
    std::string fill() const {
        const std::string filler = where + "/filler";
        std::FILE* f = std::fopen(filler.c_str(), "wb");
        static const char block[4096] = {};
        // The loop does its work in the condition. Each block is flushed at once, since a write
        // that only reached the stdio buffer would seem to succeed on a full disk; the first short
        // write or failed flush ends it.
        while (f && std::fwrite(block, 1, sizeof block, f) == sizeof block && std::fflush(f) == 0) {
        }
        if (f) {
            std::fclose(f);
        }
        return filler;
    }
};
} // namespace

TEST_F(SqliteStore, OnAFullDiskTheStoredValuesAreReadAndWhatIsSetIsWrittenOnceThereIsRoom) {
    // Declared first, so that the stores on this disk are closed before it is unmounted.
    SmallDisk disk(dir.file("small"), 512);
    if (!disk.mounted) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << disk.why << "); the full-disk case is not run";
    }
    const std::string file = disk.where + "/prefs.sqlite";
    {
        SqlitePreferenceStore store(file, log);
        store.SetInt("bestScore", 700);
        store.SetInt("isPrivacyPolicy", 2);
        store.SetInt("Total_money", 5);
    }
    // Filled after the three values are written and the store is closed, so the next open finds
    // them with no room left.
    const std::string filler = disk.fill();
    log.clear();
    {
        SqlitePreferenceStore store(file, log);
        EXPECT_EQ(store.GetInt("bestScore", 0), 700) << (log.lines().empty() ? "" : log.lines().front());
        EXPECT_EQ(store.GetInt("isPrivacyPolicy", 0), 2) << "consent is not asked again";
        EXPECT_TRUE(store.readOnlyForNow());
        // Adds to the stored value: 5 + 1 = 6, which for now exists in memory only.
        EXPECT_EQ(store.AddInt("Total_money", 1), 6);
        EXPECT_TRUE(log.contains("cannot be written"));
        EXPECT_EQ(log.lines().size(), 1u) << "logged once";
        EXPECT_TRUE(store.movedAsidePath().empty());

        std::filesystem::remove(filler); // room again: the next try after the interval writes it
        // A failed write has a retry interval of its own, apart from kRetryInterval, which the
        // lock test waits for.
        std::this_thread::sleep_for(SqlitePreferenceStore::kWriteRetryInterval +
                                    std::chrono::milliseconds(50));
        // A plain read is enough to set off the new try, as the checks that follow show.
        EXPECT_EQ(store.GetInt("Total_money", 0), 6);
        EXPECT_FALSE(store.readOnlyForNow());
        EXPECT_EQ(store.pendingWrites(), 0u);
        EXPECT_TRUE(log.contains("can be written again"));
        disk.fill(); // and full again at close: what is set then is written at close when it can be
    }
    std::filesystem::remove(filler);
    SqlitePreferenceStore again(file, log);
    // The 6 was written while there was room, so filling the disk again before the close must not
    // have cost it.
    EXPECT_EQ(again.GetInt("Total_money", 0), 6);
    EXPECT_EQ(again.GetInt("bestScore", 0), 700);
}
