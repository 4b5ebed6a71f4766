/*
 * Turns commented JSON text into a parsed document together with the line of each value, and
 * shortens text and values for error messages. Parsing takes three steps in a fixed order: a
 * Scanner walk over the bare text, the library's parse, then a second walk that follows text and
 * parsed tree in parallel. The first walk has to come before the parse because a parsed tree no
 * longer shows what it looks for; the second needs the finished tree. Failures leave as
 * ContentError, starting with the caller's display name for the file.
 */
#include "platform/engine/json_text.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace bh {

namespace {

// A recursive-descent walk over JSON text with comments. Without a document it checks what the
// library's parser does not: nesting depth, keys given twice, numbers too large for a double. With
// the parsed document it records the line of every value. Malformed text ends the walk quietly:
// the library's parser reports it with its position.
class Scanner {
public:
    Scanner(const std::string& text, const std::string& shown, JsonDocument* doc)
        : s_(text), shown_(shown), doc_(doc) {}

    // Stops after the root value; text that follows it is left to the library's parser.
    void run() {
        skip();
        value(doc_ ? &doc_->value : nullptr, 0);
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw ContentError(shown_ + ":" + std::to_string(line_) + ": " + what);
    }

    // Once stop_ is set this stays false, so the nested calls unwind without an exception.
    bool more() const { return i_ < s_.size() && !stop_; }

    void skip() {
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == '\n') {
                ++line_;
                ++i_;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++i_;
            } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '/') {
                while (i_ < s_.size() && s_[i_] != '\n') ++i_;
            } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '*') {
                i_ += 2;
                while (i_ + 1 < s_.size() && !(s_[i_] == '*' && s_[i_ + 1] == '/')) {
                    if (s_[i_] == '\n') ++line_;
                    ++i_;
                }
                // An unclosed comment leaves i_ beyond the end of the text, which is why bounds
                // are tested with < and not with !=.
                i_ += 2;
            } else {
                return;
            }
        }
    }

    // A string token starting at the quote; returns its raw text including the quotes.
    bool stringToken(std::string& raw) {
        const size_t start = i_++;
        while (i_ < s_.size() && s_[i_] != '"') {
            if (s_[i_] == '\n') return false;  // not allowed raw inside a string
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string.
            i_ += s_[i_] == '\\' ? 2 : 1;
        }
        if (i_ >= s_.size()) return false;
        ++i_;
        raw.assign(s_, start, i_ - start);
        return true;
    }

    // Expects blanks and comments to be skipped already. A null node still has its text walked,
    // which keeps i_ and line_ right for what follows. An unexpected character is not consumed, so
    // nextMember meets it and ends the walk.
    void value(const Json* node, int depth) {
        if (!more()) return;
        // The key is the node's address, so an entry is good only while that node stays where it
        // is in the tree.
        if (doc_ && node) doc_->lines.emplace(node, line_);
        const char c = s_[i_];
        if (c == '{' || c == '[') {
            // The root has depth 0, so an outermost list is level 1: exactly kMaxJsonDepth levels
            // pass and one more fails. Testing before the call also bounds this recursion.
            if (depth + 1 > kMaxJsonDepth) fail("lists and objects nested more than " + std::to_string(kMaxJsonDepth) + " deep");
            if (c == '{') object(node, depth + 1);
            else array(node, depth + 1);
        } else if (c == '"') {
            std::string raw;
            if (!stringToken(raw)) stop_ = true;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            const size_t start = i_;
            while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '-' ||
                                      s_[i_] == '+' || s_[i_] == '.' || s_[i_] == 'e' || s_[i_] == 'E'))
                ++i_;
            if (!doc_) {
                const std::string token = s_.substr(start, i_ - start);
                const double d = std::strtod(token.c_str(), nullptr);
                // strtod gives infinity on overflow, as for 1e999; a number too small for a double
                // passes.
                if (std::isinf(d)) fail("the number " + clipText(token) + " is too large");
            }
        } else {
            while (i_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[i_]))) ++i_;  // true, false, null
        }
    }

    void object(const Json* node, int depth) {
        ++i_;
        std::set<std::string> keys;
        skip();
        if (more() && s_[i_] == '}') {
            ++i_;
            return;
        }
        while (more()) {
            skip();
            if (!more() || s_[i_] != '"') {
                stop_ = true;
                return;
            }
            std::string raw;
            if (!stringToken(raw)) {
                stop_ = true;
                return;
            }
            std::string key;
            try {
                key = Json::parse(raw).get<std::string>();
            } catch (const Json::exception&) {
                stop_ = true;
                return;
            }
            if (!doc_ && !keys.insert(key).second) fail("the key \"" + clipText(key) + "\" is given twice in one object");
            skip();
            if (!more() || s_[i_] != ':') {
                stop_ = true;
                return;
            }
            ++i_;
            skip();
            const Json* child = nullptr;
            if (node && node->is_object()) {
                auto it = node->find(key);
                if (it != node->end()) child = &*it;
            }
            value(child, depth);
            if (!nextMember('}')) return;
        }
    }

    void array(const Json* node, int depth) {
        ++i_;
        skip();
        if (more() && s_[i_] == ']') {
            ++i_;
            return;
        }
        for (size_t index = 0; more(); ++index) {
            skip();
            // The index advances with the text, so element and node stay paired; the size test
            // guards the access.
            const Json* child = node && node->is_array() && index < node->size() ? &(*node)[index] : nullptr;
            value(child, depth);
            if (!nextMember(']')) return;
        }
    }

    // After a member of a list or object: true after a ',' (another member follows); false at
    // `close` (consumed) and at anything else, which ends the walk.
    bool nextMember(char close) {
        skip();
        if (!more()) return false;
        if (s_[i_] == ',') {
            ++i_;
            return true;
        }
        if (s_[i_] == close) ++i_;
        else stop_ = true;
        return false;
    }

    const std::string& s_;
    const std::string& shown_;
    JsonDocument* doc_;
    size_t i_ = 0;
    int line_ = 1;
    bool stop_ = false;
};

int lineAt(const std::string& text, size_t byte) {
    int line = 1;
    for (size_t i = 0; i < byte && i < text.size(); ++i) line += text[i] == '\n';
    return line;
}

// The library's message without its "[json.exception...] " prefix.
std::string plainMessage(const char* what) {
    std::string m = what;
    if (!m.empty() && m[0] == '[')
        if (size_t end = m.find("] "); end != std::string::npos) m.erase(0, end + 2);
    return m.size() > 3 * kMaxShownChars ? m.substr(0, 3 * kMaxShownChars) + "..." : m;
}

}  // namespace

JsonDocument parseContentJson(const std::string& text, const std::string& shown) {
    Scanner(text, shown, nullptr).run();
    JsonDocument doc;
    try {
        doc.value = Json::parse(text, nullptr, true, /*ignore_comments=*/true);
    } catch (const Json::parse_error& e) {
        // The library counts bytes from 1, so one is taken off; 0 is kept as it is, since the
        // unsigned subtraction would wrap.
        throw ContentError(shown + ":" + std::to_string(lineAt(text, e.byte == 0 ? 0 : e.byte - 1)) +
                           ": not valid JSON: " + plainMessage(e.what()));
    } catch (const Json::exception& e) {
        throw ContentError(shown + ": not valid JSON: " + plainMessage(e.what()));
    }
    Scanner(text, shown, &doc).run();
    return doc;
}

JsonDocument readContentJson(const std::filesystem::path& file, const std::string& shown) {
    std::error_code ec;
    // Opening a folder can succeed on Linux and fail only on reading, so it is tested first. With
    // ec a missing path does not throw here and is reported by the open below.
    if (std::filesystem::is_directory(file, ec)) throw ContentError(shown + ": cannot read the file: it is a folder");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ContentError(shown + ": cannot read the file");
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) throw ContentError(shown + ": cannot read the file");
    return parseContentJson(ss.str(), shown);
}

// The limit is in bytes. text[n] is the first byte dropped; while it is a UTF-8 continuation byte,
// n moves back, so a character straddling the limit is dropped whole.
std::string clipText(const std::string& text) {
    if (text.size() <= kMaxShownChars) return text;
    size_t n = kMaxShownChars;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;  // not inside a character
    return text.substr(0, n) + "...";
}

std::string shownValue(const Json& value) {
    if (value.is_string()) {
        const std::string& s = value.get_ref<const std::string&>();
        if (s.size() > kMaxShownChars) {
            // Cutting before quoting keeps the closing quote, giving "abc"... and not an
            // unfinished string.
            std::string cut = clipText(s);
            cut.resize(cut.size() - 3);  // the "..." goes outside the quotes
            return Json(cut).dump(-1, ' ', false, Json::error_handler_t::replace) + "...";
        }
    }
    // Large containers are described by their count instead of being written out.
    if (value.is_structured() && value.size() > kMaxShownChars) {
        return value.is_array() ? "[a list of " + std::to_string(value.size()) + " values]"
                                : "{an object of " + std::to_string(value.size()) + " keys}";
    }
    // The replace handler substitutes invalid UTF-8, on which dump would otherwise throw while an
    // error is being reported.
    return clipText(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace bh
