// The settings store on SQLite (see platform/settings_store.h).
//
// The file holds one table, `settings(key TEXT PRIMARY KEY, value)`, whose value column has no
// declared type, so a value is stored as an SQLite INTEGER or TEXT and keeps its kind. Everything is
// loaded at open; after that memory mirrors "the file plus the pending changes". Every set is a
// change, also of the value a key already has; deleting an absent key or deleting all of an empty
// store is none, so a flush after only those does not touch the disk.
//
// Pending changes are `clearAll_` (a deleteAll since the last flush) and `dirty_` (the keys changed
// since then, or since the deleteAll). Flush is one IMMEDIATE transaction: delete every row if
// `clearAll_`, then for each dirty key write its current value or delete its row. With
// journal_mode=WAL and synchronous=FULL that commit is one sync of the WAL file.
#include "platform/settings_store.h"

#include "platform/settings_store/store_file.h"

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <set>
#include <system_error>
#include <utility>
#include <variant>

namespace bh {
namespace {

using Value = std::variant<int32_t, std::string>;
using Log = std::function<void(const std::string&)>;

// How long a write or the open waits for another process (a second instance of the game) that holds
// the lock; the lock is only ever held for the few milliseconds of a flush.
constexpr int kBusyTimeoutMs = 1000;

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// Log lines are one line each, whatever SQLite's messages (quick_check's have newlines) or the path hold.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

bool isBusy(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// The outcome of opening a file: a database ready for use, or why not.
struct Opened {
    Db db;
    std::map<std::string, Value> values;
    std::string problem;   // empty when `db` is ready
    bool damaged = false;  // the file itself is bad (not a database, corrupt, wrong shape): move it aside
    bool good = false;     // the file checked out and `values` holds it all, but it cannot be written
};

class Opener {
public:
    explicit Opener(const std::filesystem::path& file) : file_(file) {}

    // Opens for reading and writing (creating the file), or only reads it when `readOnly`; then
    // `immutable` also reads a file whose -shm cannot be made (only safe without a -wal).
    Opened run(bool readOnly = false, bool immutable = false) {
        Opened out;
        sqlite3* raw = nullptr;
        std::string name = file_.string();
        int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        if (immutable) {
            name = "file:" + uriPath(name) + "?immutable=1";
            flags |= SQLITE_OPEN_URI;
        }
        const int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
        out.db.reset(raw);  // sqlite3_open_v2 returns a handle to close even on failure
        if (rc != SQLITE_OK) return fail(std::move(out), rc, "cannot be opened");
        sqlite3* db = out.db.get();
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        // Until the file is known to be good, closing it must not checkpoint a WAL into it.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

        // Check before anything writes to the file (switching to WAL rewrites its header).
        std::vector<std::string> check;
        if (!rows(db, "PRAGMA quick_check", check)) return fail(std::move(out), lastRc_, "cannot be read");
        if (check.size() != 1 || check[0] != "ok") {
            out.problem = "is corrupt (quick_check: " + (check.empty() ? std::string("no answer") : check[0]) + ")";
            out.damaged = true;
            return out;
        }
        bool hasTable = false;
        if (!checkShape(db, hasTable, out.problem)) {
            if (out.problem.empty()) return fail(std::move(out), lastRc_, "cannot be read");
            out.damaged = true;
            return out;
        }
        if (hasTable && !load(db, out)) {
            if (out.problem.empty()) return fail(std::move(out), lastRc_, "cannot be read");
            out.damaged = true;
            return out;
        }

        // The file is good: from here on a failure keeps its values (in memory), never moves it aside.
        out.good = true;
        if (readOnly) return out;
        if (sqlite3_db_readonly(db, "main") == 1) {
            out.problem = "is read-only";
            return out;
        }
        std::vector<std::string> mode;
        if (!rows(db, "PRAGMA journal_mode=WAL", mode) || !exec(db, "PRAGMA synchronous=FULL") ||
            (!hasTable && !exec(db, "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) "
                                    "WITHOUT ROWID")))
            return fail(std::move(out), lastRc_, "cannot be written");
        // A write transaction needs the -wal and -shm files: find out now, not at the first save.
        if (!exec(db, "BEGIN IMMEDIATE") || !exec(db, "COMMIT")) {
            if (sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return fail(std::move(out), lastRc_, "cannot be written");
        }
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        out.good = false;
        return out;
    }

private:
    // Only a file that is not a database or is corrupt is damaged; every other failure (permissions,
    // a folder in the way of the -wal or -shm file, a full disk, a lock) comes from the machine.
    Opened fail(Opened out, int rc, const char* what) {
        const bool busy = isBusy(rc);
        if (busy) what = "is in use by another process";
        if ((rc & 0xff) == SQLITE_CORRUPT) what = "is corrupt";
        out.problem = std::string(what) + " (" +
                      (out.db ? sqlite3_errmsg(out.db.get()) : sqlite3_errstr(rc)) + ")";
        if ((rc & 0xff) == SQLITE_NOTADB) out.problem = "is not an SQLite database";
        out.damaged = (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
        return out;
    }

    // A path as the path part of a file: URI ('?', '#' and '%' escaped).
    static std::string uriPath(const std::string& path) {
        std::string out;
        for (char c : path) {
            if (c == '?' || c == '#' || c == '%') {
                static const char* hex = "0123456789ABCDEF";
                out += '%';
                out += hex[(static_cast<unsigned char>(c) >> 4) & 15];
                out += hex[static_cast<unsigned char>(c) & 15];
            } else {
                out += c;
            }
        }
        return out;
    }

    bool prepare(sqlite3* db, const char* sql, Stmt& stmt) {
        sqlite3_stmt* raw = nullptr;
        lastRc_ = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
        stmt.reset(raw);
        return lastRc_ == SQLITE_OK;
    }

    bool exec(sqlite3* db, const char* sql) {
        std::vector<std::string> ignored;
        return rows(db, sql, ignored);
    }

    // Runs `sql`, collecting the first column of each row as text.
    bool rows(sqlite3* db, const char* sql, std::vector<std::string>& out) {
        Stmt stmt;
        if (!prepare(db, sql, stmt)) return false;
        while ((lastRc_ = sqlite3_step(stmt.get())) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(stmt.get(), 0);
            out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        return lastRc_ == SQLITE_DONE;
    }

    // False with `problem` set when a `settings` object exists but is not our table; false with
    // `problem` empty when SQLite failed.
    bool checkShape(sqlite3* db, bool& hasTable, std::string& problem) {
        std::vector<std::string> type;
        if (!rows(db, "SELECT type FROM sqlite_schema WHERE name = 'settings' COLLATE NOCASE", type))
            return false;
        hasTable = !type.empty();
        if (!hasTable) return true;
        Stmt info;
        if (!prepare(db, "SELECT name, type, \"notnull\", pk FROM pragma_table_info('settings')", info))
            return false;
        std::vector<std::string> columns;
        while ((lastRc_ = sqlite3_step(info.get())) == SQLITE_ROW) {
            std::string column;
            for (int i = 0; i < 4; ++i) {
                const auto* text = sqlite3_column_text(info.get(), i);
                column += (i ? "|" : "");
                column += text ? reinterpret_cast<const char*>(text) : "";
            }
            columns.push_back(column);
        }
        if (lastRc_ != SQLITE_DONE) return false;
        const std::vector<std::string> expected{"key|TEXT|1|1", "value||1|0"};
        if (type.size() != 1 || type[0] != "table" || columns != expected) {
            problem = "has a settings table of the wrong shape";
            return false;
        }
        return true;
    }

    // Reads every row into `out.values`. False with `out.problem` set when a row is not one this store
    // writes; false with it empty when SQLite failed.
    bool load(sqlite3* db, Opened& out) {
        Stmt stmt;
        if (!prepare(db, "SELECT key, value FROM settings", stmt)) return false;
        sqlite3_stmt* s = stmt.get();
        while ((lastRc_ = sqlite3_step(s)) == SQLITE_ROW) {
            if (sqlite3_column_type(s, 0) != SQLITE_TEXT) {
                out.problem = "holds a key that is not text";
                return false;
            }
            const auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            std::string key(keyText ? keyText : "", static_cast<size_t>(sqlite3_column_bytes(s, 0)));
            if (sqlite3_column_type(s, 1) == SQLITE_INTEGER) {
                const sqlite3_int64 v = sqlite3_column_int64(s, 1);
                if (v < INT32_MIN || v > INT32_MAX) {
                    out.problem = "holds an integer out of range";
                    return false;
                }
                out.values.emplace(std::move(key), static_cast<int32_t>(v));
            } else if (sqlite3_column_type(s, 1) == SQLITE_TEXT) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
                out.values.emplace(std::move(key),
                                   std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(s, 1))));
            } else {
                out.problem = "holds a value that is neither an integer nor text";
                return false;
            }
        }
        return lastRc_ == SQLITE_DONE;
    }

    const std::filesystem::path& file_;
    int lastRc_ = SQLITE_OK;
};

class SqliteStore final : public SettingsStore {
public:
    // A store without a file: `persistent` tells whether it stands in for a file that failed (then
    // flush reports false, the settings are not being saved).
    explicit SqliteStore(bool persistent) : persistent_(persistent) {}

    // A store on `db`, or without a file standing in for one when `db` is null.
    SqliteStore(Db db, std::map<std::string, Value> values, Log log)
        : db_(std::move(db)), values_(std::move(values)), log_(std::move(log)), persistent_(true) {}

    // Without a database for now: saving fails with `problem` until a flush manages to open `file`
    // (only when `retry`: memory then holds the file's values, or the file did not exist).
    void standIn(std::filesystem::path file, std::string problem, bool retry) {
        file_ = std::move(file);
        saveProblem_ = std::move(problem);
        retry_ = retry;
    }

    bool prepareStatements() {
        return prepare("BEGIN IMMEDIATE", begin_) && prepare("COMMIT", commit_) &&
               prepare("ROLLBACK", rollback_) && prepare("DELETE FROM settings", clear_) &&
               prepare("INSERT OR REPLACE INTO settings(key, value) VALUES(?1, ?2)", upsert_) &&
               prepare("DELETE FROM settings WHERE key = ?1", remove_);
    }

    std::string lastError() const { return db_ ? sqlite3_errmsg(db_.get()) : "no database"; }
    std::map<std::string, Value> takeValues() { return std::move(values_); }

    bool hasKey(const std::string& key) const override { return values_.count(key) != 0; }

    int32_t getInt(const std::string& key, int32_t fallback) const override {
        auto it = values_.find(key);
        if (it == values_.end()) return fallback;
        const auto* v = std::get_if<int32_t>(&it->second);
        return v ? *v : fallback;
    }

    std::string getString(const std::string& key, const std::string& fallback) const override {
        auto it = values_.find(key);
        if (it == values_.end()) return fallback;
        const auto* v = std::get_if<std::string>(&it->second);
        return v ? *v : fallback;
    }

    void setInt(const std::string& key, int32_t value) override { set(key, Value(value)); }
    void setString(const std::string& key, const std::string& value) override { set(key, Value(value)); }

    void deleteKey(const std::string& key) override {
        if (values_.erase(key) != 0) dirty_.insert(key);
    }

    void deleteAll() override {
        if (values_.empty()) return;  // the file holds nothing once the pending changes are written
        values_.clear();
        dirty_.clear();
        clearAll_ = true;
    }

    bool flush() override {
        if (!db_ && !persistent_) {
            clearAll_ = false;
            dirty_.clear();
            return true;
        }
        if (!clearAll_ && dirty_.empty() && saveProblem_.empty()) return true;
        if (!db_ && !reopen()) return false;  // the changes stay pending for the next try
        if (!clearAll_ && dirty_.empty()) return true;
        if (write()) {
            clearAll_ = false;
            dirty_.clear();
            failing_ = false;
            saveProblem_.clear();
            return true;
        }
        const std::string error = lastError();
        if (sqlite3_get_autocommit(db_.get()) == 0) step(rollback_.get());
        const std::string name = sqlite3_db_filename(db_.get(), "main");
        saveProblem_ = oneLine(name + " cannot be written (" + error + ")");
        if (!failing_ && log_)
            log_(oneLine("settings: saving to " + name + " failed (" + error +
                         "); the changes are kept and the next save tries again"));
        failing_ = true;
        return false;
    }

    std::string saveProblem() const override { return saveProblem_; }

    std::vector<std::string> keys() const override {
        std::vector<std::string> out;
        out.reserve(values_.size());
        for (const auto& [key, value] : values_) out.push_back(key);
        return out;
    }

    std::optional<std::string> describe(const std::string& key) const override {
        auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        if (const auto* v = std::get_if<int32_t>(&it->second)) return std::to_string(*v);
        return std::get<std::string>(it->second);
    }

private:
    // Tries to open the file again (the machine may have been put right); true when it is ready.
    bool reopen() {
        if (!retry_) return false;
        Opened opened = Opener(file_).run();
        if (!opened.problem.empty()) return false;
        db_ = std::move(opened.db);
        if (!prepareStatements()) {
            db_.reset();
            return false;
        }
        // Memory holds what the file held when it was read, plus the changes since: writing the
        // changes makes the file hold what memory holds.
        if (log_) log_(oneLine("settings: " + file_.string() + " can be written again; saving the pending changes"));
        return true;
    }

    void set(const std::string& key, Value value) {
        auto it = values_.find(key);
        if (it != values_.end()) {
            // Written by the next flush even when it holds this value already: a save writes
            // every key it sets, so the file holds what memory holds whoever else wrote it.
            it->second = std::move(value);
        } else {
            values_.emplace(key, std::move(value));
        }
        dirty_.insert(key);
    }

    bool prepare(const char* sql, Stmt& stmt) {
        sqlite3_stmt* raw = nullptr;
        const int rc = sqlite3_prepare_v3(db_.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
        stmt.reset(raw);
        return rc == SQLITE_OK;
    }

    // Steps a statement to completion and makes it ready for the next use.
    static bool step(sqlite3_stmt* s) {
        const int rc = sqlite3_step(s);
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        return rc == SQLITE_DONE;
    }

    static bool bindText(sqlite3_stmt* s, int index, const std::string& text) {
        // SQLITE_STATIC: the strings outlive the step (they are in values_ / dirty_).
        return sqlite3_bind_text64(s, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8) == SQLITE_OK;
    }

    bool write() {
        if (!step(begin_.get())) return false;
        if (clearAll_ && !step(clear_.get())) return false;
        for (const std::string& key : dirty_) {
            auto it = values_.find(key);
            sqlite3_stmt* s = it == values_.end() ? remove_.get() : upsert_.get();
            if (!bindText(s, 1, key)) return false;
            if (it != values_.end()) {
                const bool bound = std::holds_alternative<int32_t>(it->second)
                                       ? sqlite3_bind_int(s, 2, std::get<int32_t>(it->second)) == SQLITE_OK
                                       : bindText(s, 2, std::get<std::string>(it->second));
                if (!bound) return false;
            }
            if (!step(s)) return false;
        }
        return step(commit_.get());
    }

    Db db_;  // declared before the statements, so that they are finalized before it closes
    Stmt begin_, commit_, rollback_, clear_, upsert_, remove_;
    std::map<std::string, Value> values_;
    std::set<std::string> dirty_;
    bool clearAll_ = false;
    Log log_;
    bool persistent_;
    bool failing_ = false;
    std::filesystem::path file_;  // stand-ins only: the file to try again
    std::string saveProblem_;
    bool retry_ = false;
};

// Opens `file`; on success returns the store, else the reason in `opened.problem`.
std::unique_ptr<SettingsStore> tryOpen(const std::filesystem::path& file, const Log& log, Opened& opened) {
    opened = Opener(file).run();
    if (!opened.problem.empty()) return nullptr;
    auto store = std::make_unique<SqliteStore>(std::move(opened.db), std::move(opened.values), log);
    if (!store->prepareStatements()) {  // not expected once the file checked out; keep its values
        opened.problem = "cannot be used (" + store->lastError() + ")";
        opened.good = true;
        opened.values = store->takeValues();
        return nullptr;
    }
    return store;
}

}  // namespace

std::unique_ptr<SettingsStore> SettingsStore::inMemory() { return std::make_unique<SqliteStore>(false); }

std::unique_ptr<SettingsStore> SettingsStore::open(const std::filesystem::path& file,
                                                   std::function<void(const std::string&)> log) {
    auto say = [&log](const std::string& line) {
        if (log) log(oneLine(line));
    };
    const std::string name = file.string();
    const std::string notSaved = "; progress is kept in memory only and cannot be saved";
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    const bool existed = settings_store::anyStoreFileExists(file);

    // A store in memory that stands in for the file: it tells why nothing is saved, and tries the
    // file again at each save when that cannot lose what the file holds.
    auto standIn = [&](std::map<std::string, Value> values, const std::string& problem, bool retry) {
        auto store = std::make_unique<SqliteStore>(Db(), std::move(values), log);
        store->standIn(file, oneLine(name + " " + problem), retry);
        return store;
    };

    Opened opened;
    if (auto store = tryOpen(file, log, opened)) return store;
    opened.db.reset();  // closed before anything moves its files

    if (opened.good) {
        say("settings: " + name + " " + opened.problem + notSaved);
        return standIn(std::move(opened.values), opened.problem, true);
    }
    if (!existed) {
        say("settings: " + name + " " + opened.problem + notSaved);
        return standIn({}, opened.problem, true);
    }
    if (!opened.damaged) {
        // The machine is in the way (permissions, a folder in place of the -wal or -shm file, a
        // lock), not the file: it stays untouched, and is read if it can be read at all.
        Opened read = Opener(file).run(/*readOnly=*/true);
        if (!read.good) {
            std::error_code walEc;
            const auto wal = std::filesystem::path(name + "-wal");
            // Without WAL content (no -wal, an empty one, or a folder in its place) the file alone
            // holds everything, and may be read as it stands.
            const bool noWal = !std::filesystem::is_regular_file(wal, walEc) || std::filesystem::file_size(wal, walEc) == 0;
            if (noWal) read = Opener(file).run(/*readOnly=*/true, /*immutable=*/true);
        }
        read.db.reset();
        if (read.good) {
            say("settings: " + name + " " + opened.problem + "; its values were read" + notSaved);
            return standIn(std::move(read.values), opened.problem, true);
        }
        say("settings: " + name + " " + opened.problem + "; it is left as it is" + notSaved);
        return standIn({}, opened.problem, false);
    }

    std::string movedTo, moveError;
    if (!settings_store::moveAside(file, movedTo, moveError)) {
        say("settings: " + name + " " + opened.problem + " and could not be moved aside (" + moveError + ")" +
            notSaved);
        return standIn({}, opened.problem, false);
    }
    const std::string what = "settings: " + name + " " + opened.problem + "; moved it to " + movedTo;
    Opened fresh;
    if (auto store = tryOpen(file, log, fresh)) {
        say(what + " and started empty");
        return store;
    }
    say(what + "; a new store " + fresh.problem + notSaved);
    return standIn({}, fresh.problem, true);
}

}  // namespace bh
