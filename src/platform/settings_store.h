// The persistent key-value settings store: integer and string values, delete, delete-all, flush.
//
// Values are kept in memory and written to disk by `flush`, which is one transaction with one sync
// to the disk. A damaged store file (not a database, corrupt, of the wrong shape) is moved aside
// (kept, with a timestamp in its name), one line is logged, and the store starts empty. When the
// machine is in the way instead (permissions, a read-only folder, a folder in place of the -wal or
// -shm file) the file is left untouched and read if it can be; saving then fails, `saveProblem`
// tells why, and each flush tries the file again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bh {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    /// Opens (or creates) the store file; `log` receives the one line about a file moved aside.
    static std::unique_ptr<SettingsStore> open(const std::filesystem::path& file,
                                               std::function<void(const std::string&)> log);
    /// A store that keeps everything in memory only (for tools that must not touch the disk).
    static std::unique_ptr<SettingsStore> inMemory();

    virtual bool hasKey(const std::string& key) const = 0;
    /// The integer under `key`, or `fallback` when absent or not an integer.
    virtual int32_t getInt(const std::string& key, int32_t fallback = 0) const = 0;
    /// The string under `key`, or `fallback` when absent or not a string.
    virtual std::string getString(const std::string& key, const std::string& fallback = "") const = 0;
    virtual void setInt(const std::string& key, int32_t value) = 0;
    virtual void setString(const std::string& key, const std::string& value) = 0;
    virtual void deleteKey(const std::string& key) = 0;
    virtual void deleteAll() = 0;
    /// Writes every change since the last flush in one transaction. Returns false (and logs) when the
    /// disk refused it; the changes stay in memory and the next flush tries again.
    virtual bool flush() = 0;
    /// Why changes cannot be saved now, for the player ("" while saving works): set when the file
    /// cannot be written at open or a flush failed, cleared by the next flush that succeeds.
    virtual std::string saveProblem() const = 0;
    /// Whether the value under `key` is an integer (absent and text values are not).
    bool holdsInt(const std::string& key) const { return hasKey(key) && getInt(key, 0) == getInt(key, 1); }
    /// Every key, sorted.
    virtual std::vector<std::string> keys() const = 0;
    /// The value under `key` as text ("12" or the string), or nothing when absent.
    virtual std::optional<std::string> describe(const std::string& key) const = 0;
};

/// The engine's settings store.
SettingsStore& settings();

}  // namespace bh
