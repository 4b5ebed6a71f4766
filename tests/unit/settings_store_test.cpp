// The settings store on a real SQLite file, one fresh temporary folder per test.
#include "platform/settings_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads in binary so that the bytes can be compared exactly. A file that cannot be opened gives an
// empty string.
std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole content; the temporary stream is closed, and so flushed, when the statement
// ends.
void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs `sql` on `file` through a plain SQLite connection (as another program would).
void runSql(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    // ASSERT returns from this helper only, not from the test that called it.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Stores made by open() log into logLines through a callback that holds this fixture, so a store
// must not outlive the test. The log and the files set aside are how the tests see what opening
// did.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep test processes running side by side out of each
        // other's folders.
        dir = fs::temp_directory_path() /
              ("backhoe-settings-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier process with the same id may have left.
        fs::remove_all(dir);
        file = dir / "profile" / "settings.db";  // the parent folders do not exist yet
    }
    void TearDown() override { fs::remove_all(dir); }

    std::unique_ptr<bh::SettingsStore> open() {
        // Lines from successive stores gather in the same list, so a count covers every open since
        // the test began or the list was cleared.
        return bh::SettingsStore::open(file, [this](const std::string& line) { logLines.push_back(line); });
    }

    // Files in the store's folder whose name starts with "settings.db.corrupt-".
    std::vector<fs::path> asideFiles() const {
        std::vector<fs::path> out;
        // Throws if the store's folder does not exist, so call this only after it has been made.
        for (const auto& entry : fs::directory_iterator(file.parent_path()))
            if (entry.path().filename().string().rfind("settings.db.corrupt-", 0) == 0) out.push_back(entry.path());
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path dir, file;
    std::vector<std::string> logLines;
};

TEST_F(SettingsStoreTest, ValuesAndTheirKindsSurviveAReopen) {
    const std::string trickyKey = "it's \"quoted\"; DROP TABLE settings; --";
    // Quotes and SQL text in a key must come back as plain data and leave the table intact. The
    // value needs the explicit length 3, since a C string would end at the zero byte after "a".
    const std::string withNul("a\0b", 3);
    {
        auto store = open();
        store->setInt("level", 12);
        store->setInt("min", INT32_MIN);
        store->setInt("max", INT32_MAX);
        store->setString("name", "Zoë 🚜");
        store->setString("digits", "12");
        store->setString("empty", "");
        store->setString(trickyKey, withNul);
        // Two sets of one key in the same flush: the later one decides both value and kind, so an
        // integer 5 is read back.
        store->setString("changesKind", "text");
        store->setInt("changesKind", 5);
        ASSERT_TRUE(store->flush());
    }
    auto store = open();
    // Keys come back in byte order, not in the order they were set.
    EXPECT_EQ(store->keys(), (std::vector<std::string>{"changesKind", "digits", "empty", trickyKey, "level", "max",
                                                       "min", "name"}));
    EXPECT_EQ(store->getInt("level"), 12);
    EXPECT_EQ(store->getInt("min"), INT32_MIN);
    EXPECT_EQ(store->getInt("max"), INT32_MAX);
    EXPECT_EQ(store->getString("name"), "Zoë 🚜");
    EXPECT_EQ(store->getString(trickyKey), withNul);
    EXPECT_EQ(store->getInt("changesKind", -1), 5);
    EXPECT_TRUE(store->hasKey("empty"));
    EXPECT_EQ(store->getString("empty", "fallback"), "");
    // The kind is kept: a string that looks like a number is not an integer, and the other way round.
    EXPECT_EQ(store->getInt("digits", -1), -1);
    EXPECT_EQ(store->getString("level", "fallback"), "fallback");
    EXPECT_EQ(store->getString("changesKind", "fallback"), "fallback");
    EXPECT_EQ(store->getInt("absent", 7), 7);
    EXPECT_FALSE(store->hasKey("absent"));
    EXPECT_EQ(store->describe("level"), "12");
    // describe gives the text without the kind: the integer 12 and the string "12" look the same
    // here, while getInt and getString tell them apart.
    EXPECT_EQ(store->describe("digits"), "12");
    EXPECT_EQ(store->describe("min"), "-2147483648");
    EXPECT_EQ(store->describe("absent"), std::nullopt);
    EXPECT_TRUE(logLines.empty());
}

TEST_F(SettingsStoreTest, DeleteAndDeleteAllAreWrittenByFlush) {
    {
        auto store = open();
        store->setInt("a", 1);
        store->setInt("b", 2);
        store->setInt("c", 3);
        ASSERT_TRUE(store->flush());
        store->deleteKey("a");
        // Deleting a key that does not exist is not an error and does not spoil the flush.
        store->deleteKey("never-there");
        ASSERT_TRUE(store->flush());
    }
    {
        auto store = open();
        EXPECT_EQ(store->keys(), (std::vector<std::string>{"b", "c"}));
        // deleteAll then sets in the same flush: exactly the later sets end on disk.
        store->deleteAll();
        store->setString("b", "new");
        store->setInt("d", 4);
        // The change is visible in the store before the flush; after the reopen below, the same
        // two keys must come from disk.
        EXPECT_EQ(store->keys(), (std::vector<std::string>{"b", "d"}));
        ASSERT_TRUE(store->flush());
    }
    {
        auto store = open();
        EXPECT_EQ(store->keys(), (std::vector<std::string>{"b", "d"}));
        // The key held the integer 2 on disk, so this also shows a stored value changing kind.
        EXPECT_EQ(store->getString("b"), "new");
        EXPECT_EQ(store->getInt("d"), 4);
        store->deleteAll();
        ASSERT_TRUE(store->flush());
    }
    // The temporary store is closed at the end of the statement.
    EXPECT_TRUE(open()->keys().empty());
}

TEST_F(SettingsStoreTest, UnflushedChangesAreNotOnDiskAfterAReopen) {
    {
        auto store = open();
        store->setInt("coins", 10);
        store->setInt("level", 3);
        ASSERT_TRUE(store->flush());
        // One change, one new key and one deletion, so that each kind of pending work is shown to
        // be dropped when the store closes without a flush.
        store->setInt("coins", 99);
        store->setString("extra", "x");
        store->deleteKey("level");
    }
    {
        auto store = open();
        EXPECT_EQ(store->keys(), (std::vector<std::string>{"coins", "level"}));
        EXPECT_EQ(store->getInt("coins"), 10);
        // Clearing everything is pending work too, and must not reach the disk when the store
        // closes.
        store->deleteAll();
    }
    EXPECT_EQ(open()->keys(), (std::vector<std::string>{"coins", "level"}));
}

TEST_F(SettingsStoreTest, FlushWithNothingChangedWritesNothing) {
    // The store stays open for the whole test, because SQLite normally folds the -wal file into
    // the database and removes it when the last connection closes.
    auto store = open();
    store->setInt("level", 4);
    store->setString("name", "n");
    ASSERT_TRUE(store->flush());
    const fs::path wal = file.string() + "-wal";  // every commit appends to it
    const auto walSize = fs::file_size(wal);
    const auto dbBytes = readBytes(file);
    EXPECT_TRUE(store->flush());
    // Deleting an absent key leaves nothing to write, so the next flush must not add to the log
    // either.
    store->deleteKey("absent");
    EXPECT_TRUE(store->flush());
    EXPECT_EQ(fs::file_size(wal), walSize);
    EXPECT_EQ(readBytes(file), dbBytes);
    // A set is written even with the value the key already has: a save writes every key it sets.
    store->setInt("level", 4);
    EXPECT_TRUE(store->flush());
    EXPECT_GT(fs::file_size(wal), walSize);
}

TEST_F(SettingsStoreTest, CorruptFileIsMovedAsideKeptAndTheStoreStartsEmpty) {
    fs::create_directories(file.parent_path());
    const std::string garbage = "this is not an SQLite database, just some bytes\x01\x02\xff";
    const std::string walGarbage = "stale wal bytes";
    writeBytes(file, garbage);
    // A stale -wal has to move along with the database; left in place it would sit beside the new
    // file of the same name.
    writeBytes(file.string() + "-wal", walGarbage);

    auto store = open();
    ASSERT_EQ(logLines.size(), 1u);
    const auto aside = asideFiles();
    ASSERT_FALSE(aside.empty());
    const fs::path db = aside[0];  // sorted: the database comes before its -shm and -wal
    const fs::path wal = db.string() + "-wal", shm = db.string() + "-shm";
    // The suffix is eight digits, a hyphen and six digits.
    EXPECT_TRUE(std::regex_match(db.filename().string(), std::regex(R"(settings\.db\.corrupt-\d{8}-\d{6})")))
        << db;
    for (const auto& p : aside) EXPECT_TRUE(p == db || p == wal || p == shm) << p;  // SQLite may add the -shm
    EXPECT_EQ(readBytes(db), garbage);
    EXPECT_EQ(readBytes(wal), walGarbage);
    // The log line must name the new place, so that a user can find the old data.
    EXPECT_NE(logLines[0].find(aside[0].string()), std::string::npos) << logLines[0];

    EXPECT_TRUE(store->keys().empty());
    store->setInt("level", 2);
    ASSERT_TRUE(store->flush());
    // Closed before the reopen, so that the value below is read from the file.
    store.reset();

    store = open();
    EXPECT_EQ(logLines.size(), 1u);  // the reopen is clean
    EXPECT_EQ(store->getInt("level"), 2);
    // Opening the new file must not set anything aside again.
    EXPECT_EQ(asideFiles(), aside);
}

TEST_F(SettingsStoreTest, DamageFoundByQuickCheckIsMovedAside) {
    {
        auto store = open();
        store->setInt("level", 3);
        ASSERT_TRUE(store->flush());
    }
    // The header says one page is free while none is: every value still reads, quick_check objects.
    std::string bytes = readBytes(file);
    // Four bytes at offset 36 are replaced below, so the file needs at least 36 + 4 = 40. The
    // store was closed first, which leaves its data in the main file and not in a -wal.
    ASSERT_GE(bytes.size(), 40u);
    // The length is given because the string starts with zero bytes.
    bytes.replace(36, 4, std::string("\0\0\0\x01", 4));
    writeBytes(file, bytes);

    auto store = open();
    ASSERT_EQ(logLines.size(), 1u);
    // A report of damage may span several lines, but the store must log it as one.
    EXPECT_EQ(logLines[0].find('\n'), std::string::npos) << logLines[0];
    ASSERT_FALSE(asideFiles().empty());
    EXPECT_EQ(readBytes(asideFiles()[0]), bytes);
    EXPECT_FALSE(store->hasKey("level"));
}

TEST_F(SettingsStoreTest, ASecondCorruptFileDoesNotReplaceTheFirst) {
    fs::create_directories(file.parent_path());
    writeBytes(file, std::string(4096, 'A'));
    // The returned store is dropped at once. That closes the new database before the next line
    // overwrites it with bad bytes.
    open();
    writeBytes(file, std::string(4096, 'B'));  // most likely within the same second
    open();
    EXPECT_EQ(logLines.size(), 2u);
    const auto aside = asideFiles();
    ASSERT_EQ(aside.size(), 2u);
    // Compared as a set, since what matters is that both contents survive, whichever name each one
    // got.
    std::set<std::string> contents{readBytes(aside[0]), readBytes(aside[1])};
    EXPECT_EQ(contents, (std::set<std::string>{std::string(4096, 'A'), std::string(4096, 'B')}));
}

TEST_F(SettingsStoreTest, TableOfTheWrongShapeIsMovedAside) {
    fs::create_directories(file.parent_path());
    // This is a sound SQLite file, so a check for damage passes; only the comparison of the
    // table's columns can reject it.
    runSql(file, "CREATE TABLE settings(name TEXT, data BLOB, extra INTEGER);"
                 "INSERT INTO settings VALUES('level', x'00', 1);");
    const std::string original = readBytes(file);

    auto store = open();
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_NE(logLines[0].find("wrong shape"), std::string::npos) << logLines[0];
    const auto aside = asideFiles();
    // Exactly one file here: the other program closed its connection and left no -wal or -shm
    // behind.
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readBytes(aside[0]), original);
    EXPECT_TRUE(store->keys().empty());
    store->setInt("level", 1);
    EXPECT_TRUE(store->flush());
}

TEST_F(SettingsStoreTest, AGoodFileThatCannotBeWrittenIsKeptAndItsValuesRead) {
    fs::create_directories(file.parent_path());
    runSql(file, "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID;"
                 "INSERT INTO settings VALUES('level', 8);");  // a rollback-journal file, not WAL yet
    // Another program reads it: the store can read too, but cannot switch the file to WAL.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // BEGIN alone takes no lock. The SELECT takes the read lock, and the open transaction holds it
    // until COMMIT.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN; SELECT count(*) FROM settings;", nullptr, nullptr, nullptr), SQLITE_OK);

    auto store = open();
    EXPECT_EQ(logLines.size(), 1u);
    // Being unable to switch the file is no sign of damage, so nothing may be moved aside.
    EXPECT_TRUE(asideFiles().empty());
    EXPECT_EQ(store->getInt("level"), 8);
    store->setInt("level", 9);
    EXPECT_FALSE(store->flush());
    // Drops the 9 that could not be flushed, which is why 8 is read below.
    store.reset();
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    EXPECT_EQ(open()->getInt("level"), 8);
    // Still the one line from the blocked open: the failed flush added none, and this last open
    // met no obstacle.
    EXPECT_EQ(logLines.size(), 1u);
}

TEST_F(SettingsStoreTest, FailedFlushKeepsTheChangesLogsOncePerStreakAndRetries) {
    auto store = open();
    store->setInt("level", 1);
    ASSERT_TRUE(store->flush());

    // Another program holds the write lock: the store cannot write.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // IMMEDIATE takes the write lock at once, without anything being written. In WAL mode this
    // blocks other writers but not readers.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    store->setInt("level", 2);
    store->setString("name", "n");
    EXPECT_FALSE(store->flush());
    EXPECT_FALSE(store->flush());
    // Two failures in a row make one streak and one line.
    EXPECT_EQ(logLines.size(), 1u);
    // The store answers with the pending value although the disk still holds 1.
    EXPECT_EQ(store->getInt("level"), 2);

    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    // No value is set again before this flush, so its success must write the changes kept from the
    // failed ones.
    EXPECT_TRUE(store->flush());
    EXPECT_EQ(logLines.size(), 1u);

    // A new streak logs again.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    store->setInt("level", 3);
    EXPECT_FALSE(store->flush());
    EXPECT_EQ(logLines.size(), 2u);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Closes with the 3 still pending, so the reopened store must show the 2 from the last
    // successful flush.
    store.reset();

    store = open();
    EXPECT_EQ(store->getInt("level"), 2);
    EXPECT_EQ(store->getString("name"), "n");
}

TEST_F(SettingsStoreTest, ALaterProcessSeesWhatAnEarlierOneFlushedBeforeDying) {
    // Forked before a store is opened, because an SQLite connection must not be carried across a
    // fork. The child gets its own copy of the fixture, with the same file path.
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        auto store = open();
        store->setInt("coins", 250);
        store->setString("player", "p1");
        const bool ok = store->flush();
        store->setInt("coins", 0);  // never flushed
        ::_exit(ok ? 0 : 1);        // dies without closing the database
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child reports its flush through its exit status, since a failed expectation there would
    // not reach this process.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    auto store = open();
    EXPECT_EQ(store->getInt("coins"), 250);
    EXPECT_EQ(store->getString("player"), "p1");
    // Covers only the parent's open; lines logged in the child stay in the child's copy.
    EXPECT_TRUE(logLines.empty());
}

TEST_F(SettingsStoreTest, WhenNoFileCanBeCreatedTheStoreWorksInMemory) {
    fs::create_directories(dir);
    // A plain file takes the name of the store's parent folder, so neither the folder nor the
    // database can be created.
    writeBytes(dir / "profile", "a file where the folder should be");
    auto store = open();
    ASSERT_EQ(logLines.size(), 1u);
    store->setInt("level", 3);
    EXPECT_EQ(store->getInt("level"), 3);
    // Values work in memory, but flush must say that they were not saved. A store asked for with
    // inMemory() returns true instead, as the last test shows.
    EXPECT_FALSE(store->flush());
    EXPECT_EQ(readBytes(dir / "profile"), "a file where the folder should be");
}

// A good file is never moved aside for what the machine does around it: it is read where it can be,
// saving reports why it fails, and the first save after the obstacle is gone writes the changes.
TEST_F(SettingsStoreTest, AGoodFileIsKeptWhenTheMachineIsInTheWay) {
    for (const char* obstacle : {"-wal", "-shm"}) {
        SCOPED_TRACE(obstacle);
        // Both rounds use one fixture, so files and log are cleared to keep the second independent
        // of the first.
        fs::remove_all(dir);
        logLines.clear();
        {
            auto store = open();
            store->setInt("coins", 500);
            store->setString("SceneToLoad", "GamePlay");
            ASSERT_TRUE(store->flush());
        }
        const fs::path blocked = fs::path(file.string() + obstacle);
        // The clean close has normally removed this file already; removing a missing one is not an
        // error.
        fs::remove(blocked);
        fs::create_directory(blocked);  // a folder where SQLite must make its file

        auto store = open();
        EXPECT_TRUE(asideFiles().empty());
        EXPECT_EQ(store->getInt("coins"), 500) << "the values are read";
        EXPECT_EQ(store->getString("SceneToLoad"), "GamePlay");
        EXPECT_NE(store->saveProblem(), "");
        // One line from opening, and it must say that saving is the problem, not reading.
        ASSERT_EQ(logLines.size(), 1u);
        EXPECT_NE(logLines[0].find("cannot be saved"), std::string::npos) << logLines[0];
        store->setInt("coins", 510);
        EXPECT_FALSE(store->flush());
        EXPECT_FALSE(store->flush());

        // Works because the folder is empty: fs::remove deletes a single file or an empty folder.
        fs::remove(blocked);
        // The same store recovers without a reopen and writes the 510 that two flushes failed to
        // save.
        EXPECT_TRUE(store->flush()) << "the next save tries the file again";
        EXPECT_EQ(store->saveProblem(), "");
        store.reset();
        auto again = open();
        EXPECT_EQ(again->getInt("coins"), 510);
        EXPECT_EQ(again->getString("SceneToLoad"), "GamePlay");
    }
}

// Permissions that keep a good file from being written, or read at all, leave it untouched: it is
// read where it can be, and saving fails loudly. Run as an ordinary user (root ignores permissions).
TEST_F(SettingsStoreTest, PermissionsInTheWayLeaveAGoodFileUntouched) {
    struct Case {
        const char* what;
        fs::perms fileMode, folderMode;
        // Tells whether the stored 500 can be read; if not, getInt gives its default of 0.
        bool readable;
    };
    const fs::perms rw = fs::perms::owner_read | fs::perms::owner_write, r = fs::perms::owner_read;
    const fs::perms rwx = fs::perms::owner_all, rx = fs::perms::owner_read | fs::perms::owner_exec;
    // The read-only folder keeps a writable file but allows no new files beside it, so SQLite
    // cannot create its -wal and -shm there.
    for (const Case c : {Case{"a read-only file", r, rwx, true}, Case{"a read-only folder", rw, rx, true},
                         Case{"an unreadable file", fs::perms::none, rwx, false}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        {
            auto store = open();
            store->setInt("coins", 500);
            ASSERT_TRUE(store->flush());
        }
        // Taken after the store has closed and before the modes change, so it is the state the
        // file must still have at the end.
        const std::string before = readBytes(file);
        fs::permissions(file, c.fileMode);
        fs::permissions(file.parent_path(), c.folderMode);

        // The check runs in a child process, which may give up root for good without affecting the
        // later tests. Its findings come back as text through this pipe.
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            ::close(report[0]);
            std::string failed;
            // Root ignores file modes, so the child hands the two folders and the file to an
            // ordinary user id and becomes that user.
            if (::geteuid() == 0) {
                for (const fs::path& p : {dir, file.parent_path(), file})
                    if (::chown(p.c_str(), 65534, 65534) != 0) failed += "chown ";
                // The group goes first, because after setuid the process no longer has the right
                // to change it.
                if (::setgid(65534) != 0 || ::setuid(65534) != 0) failed += "setuid ";
            }
            auto store = open();
            if (store->getInt("coins") != (c.readable ? 500 : 0)) failed += "coins=" + std::to_string(store->getInt("coins")) + " ";
            // Even where the values can be read, the store must say right after opening that it
            // cannot save.
            if (store->saveProblem().empty()) failed += "no save problem ";
            store->setInt("coins", 510);
            if (store->flush()) failed += "flush reported success ";
            if (logLines.empty()) failed += "nothing logged ";
            (void)!::write(report[1], failed.data(), failed.size());
            ::_exit(0);
        }
        ::close(report[1]);
        std::string failed;
        char buf[256];
        // Reads until the pipe ends, which happens only once the child's end and the parent's own
        // copy of the write end are closed. Reading before waitpid also keeps a child with a long
        // report from blocking on a full pipe.
        for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) failed.append(buf, static_cast<size_t>(n));
        ::close(report[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Restored before the checks, so that the file can be read here and the folder emptied by
        // the next round or by TearDown.
        fs::permissions(file.parent_path(), rwx);
        fs::permissions(file, rw);
        // An empty report means that no check in the child failed; otherwise the text lists each
        // one that did.
        EXPECT_EQ(failed, "");
        EXPECT_TRUE(asideFiles().empty());
        // Compared inside EXPECT_TRUE, so a failure does not print the binary content of the
        // database.
        EXPECT_TRUE(readBytes(file) == before) << "the file is left as it was";
    }
}

TEST(SettingsStoreInMemory, HoldsValuesWithoutAFile) {
    auto store = bh::SettingsStore::inMemory();
    store->setString("b", "x");
    store->setInt("a", 1);
    // With no file to write there is nothing that can fail, so this counts as success.
    EXPECT_TRUE(store->flush());
    EXPECT_EQ(store->keys(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(store->describe("a"), "1");
    // The kind is kept in memory too: a string read as an integer gives the fallback.
    EXPECT_EQ(store->getInt("b", 9), 9);
}

}  // namespace
