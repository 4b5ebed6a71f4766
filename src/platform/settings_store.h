// The persistent key-value settings store: integer and string values, delete, delete-all, flush.
//
// Values are kept in memory and written to disk by `flush`, which is one transaction with one sync
// to the disk. A store file that cannot be opened or is corrupt is moved aside (kept, with a
// timestamp in its name), one line is logged, and the store starts empty.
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
    /// Every key, sorted.
    virtual std::vector<std::string> keys() const = 0;
    /// The value under `key` as text ("12" or the string), or nothing when absent.
    virtual std::optional<std::string> describe(const std::string& key) const = 0;
};

/// The engine's settings store.
SettingsStore& settings();

}  // namespace bh
