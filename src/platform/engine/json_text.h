// Reading content JSON from text: comments allowed, nesting limited, no key twice in one object,
// and the line of every value kept for error messages.
#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>

#include "platform/engine/registry.h"

namespace bh {

/// Deepest nesting of lists and objects a content file may use (the deepest shipped file uses 24).
inline constexpr int kMaxJsonDepth = 64;
/// A parsed content file and the line (1-based) on which each of its values starts.
struct JsonDocument {
    Json value;
    std::unordered_map<const Json*, int> lines;
    /// The line of `node` (a value inside `value`), or 0 when unknown.
    int lineOf(const Json* node) const {
        auto it = lines.find(node);
        return it == lines.end() ? 0 : it->second;
    }
};

/// Parses `text`; `shown` names the file in messages. Throws ContentError("shown:LINE: what") for
/// malformed text, nesting deeper than kMaxJsonDepth, a key given twice in one object and numbers
/// that do not fit a double. The depth is checked before anything is built.
JsonDocument parseContentJson(const std::string& text, const std::string& shown);
/// The same for a file; a file that cannot be read is a ContentError too.
JsonDocument readContentJson(const std::filesystem::path& file, const std::string& shown);

}  // namespace bh
