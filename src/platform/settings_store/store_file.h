// Files of the settings store on disk: the database and SQLite's -wal and -shm beside it.
#pragma once

#include <filesystem>
#include <string>

namespace bh::settings_store {

/// Whether the database file or its -wal file exists (a file left by an earlier run).
bool anyStoreFileExists(const std::filesystem::path& file);

/// Moves `file` and its -wal and -shm files, those present, to `<file>.corrupt-YYYYMMDD-HHMMSS`
/// (local time; with ".2", ".3", ... when that name is taken) and its -wal and -shm. Never replaces an
/// existing file. Sets `movedTo` to the new name of `file`, or `error` on failure.
bool moveAside(const std::filesystem::path& file, std::string& movedTo, std::string& error);

}  // namespace bh::settings_store
