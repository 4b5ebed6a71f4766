// Reading scenario files: line tokens, numbers, paths, the command table and the whole-file parse.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "runner/scenario.h"
#include "runner/scenario_internal.h"

namespace bh {

using scenario_detail::inQuotes;

namespace {

// Space and tab are what separates words; parseScenario has already cut the line at its newline
// and dropped a carriage return at the end.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Offset of the first byte that breaks UTF-8, or npos.
size_t invalidUtf8(std::string_view s) {
    // Each pass reads one whole character. The lead byte gives its length and top bits, then every
    // continuation byte adds six bits to cp. All failures return the offset of the lead byte, even
    // when a later byte of the character is the bad one.
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t len = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            // A continuation byte (0x80 to 0xBF) standing where a character should begin ends up
            // here, as do 0xF8 and above.
            return i;
        }
        // A character cut off by the end of the line must be caught before the loop below reads
        // past the view.
        if (i + len > s.size()) return i;
        for (size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return i;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        // The length indexes kMin, so a value that would have fitted in fewer bytes is refused:
        // 0xC0 0xAF decodes to 0x2F, which is below the 0x80 that two bytes must reach.
        if (cp < kMin[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return i;
        i += len;
    }
    return std::string_view::npos;
}

// Empty text counts as not being digits, so callers need no separate check for a missing number
// such as a lone "-" or "@".
bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Decimal number syntax: [+-] digits [. digits] [e [+-] digits], or [+-] . digits [...].
bool isDecimalNumber(std::string_view s) {
    // This check is stricter than a general number parser: words such as inf and nan, and
    // hexadecimal forms, fail because every character must be consumed by one of the parts below.
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t intDigits = 0, fracDigits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++intDigits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++fracDigits;
    }
    // One side of the dot may be empty but not both: "5." and ".5" pass, "." and "+" do not.
    if (intDigits + fracDigits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    return i == s.size();
}

// ---- the command table ----

std::map<std::string, ScenarioCommand>& table() {
    // Building the map on first use lets a command register from any place, whatever order static
    // objects are initialised in.
    static std::map<std::string, ScenarioCommand> commands;
    static bool filled = false;
    if (!filled) {
        // The flag is set before the filling starts, so a nested call to table() during it gets
        // the map back instead of filling it again.
        filled = true;
        scenario_detail::addBuiltinCommands(commands);
    }
    return commands;
}

std::vector<std::function<void(ScenarioRun&)>>& markHandlers() {
    static std::vector<std::function<void(ScenarioRun&)>> handlers;
    return handlers;
}

// Levenshtein distance over bytes, keeping two rows of the matrix instead of all of it. prev[j] is
// the cost of turning the first i - 1 bytes of a into the first j bytes of b.
size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        cur[0] = i;
        for (size_t j = 1; j <= b.size(); ++j)
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        // After the swap prev holds the row just finished, which is why the result is read from
        // prev; when a is empty it is still the initial row, giving b's length.
        std::swap(prev, cur);
    }
    return prev[b.size()];
}

std::string argumentCount(size_t n) { return n == 1 ? "1 argument" : std::to_string(n) + " arguments"; }

// Words the allowed range for the error text: 2 and 2 gives "2 arguments", 1 and no limit "at
// least 1 argument", 0 and 1 "0 or 1 argument", 1 and 3 "1 to 3 arguments".
std::string expectedCount(const ScenarioCommand& c) {
    if (c.minArgs == c.maxArgs) return argumentCount(c.minArgs);
    if (c.maxArgs == std::numeric_limits<size_t>::max()) return "at least " + argumentCount(c.minArgs);
    if (c.maxArgs == c.minArgs + 1) return std::to_string(c.minArgs) + " or " + argumentCount(c.maxArgs);
    return std::to_string(c.minArgs) + " to " + argumentCount(c.maxArgs);
}

}  // namespace

// ---- tokens ----

ScenarioTokens tokenizeScenarioLine(std::string_view line) {
    ScenarioTokens out;
    if (size_t bad = invalidUtf8(line); bad != std::string_view::npos) {
        char hex[8];
        // Going through unsigned char first keeps a byte such as 0xFF from being sign-extended to
        // 0xFFFFFFFF, which would not fit the buffer. The column in the message counts bytes from
        // 1, not characters.
        std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(line[bad])));
        throw ScenarioSyntaxError("expected UTF-8 text, found the byte " + std::string(hex) + " at column " +
                                  std::to_string(bad + 1));
    }
    size_t i = 0;
    while (true) {
        while (i < line.size() && isBlank(line[i])) ++i;
        if (i >= line.size()) break;
        if (line[i] == '#') {
            // Remembers that text follows the # directly, as in an unquoted #TAG. The words are
            // the same either way; parseScenario uses the flag to add a hint when arguments turn
            // out to be missing.
            out.taggedComment = i + 1 < line.size() && !isBlank(line[i + 1]);
            break;
        }
        std::string word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i];
                if (c == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                if (c == '\\') {
                    // A backslash as the last character leaves closed false, so the line is
                    // reported as lacking its closing quote.
                    if (i + 1 >= line.size()) break;
                    const char e = line[i + 1];
                    if (e != '"' && e != '\\')
                        throw ScenarioSyntaxError(std::string("expected \\\" or \\\\ inside double quotes, found \\") + e);
                    word += e;
                    i += 2;
                    continue;
                }
                word += c;
                ++i;
            }
            if (!closed) throw ScenarioSyntaxError("expected a closing double quote, found the end of the line");
            // After the closing quote a comment may follow at once, but more text may not:
            // "a"#note is one word and a comment, while "a"b is refused rather than joined.
            if (i < line.size() && !isBlank(line[i]) && line[i] != '#')
                throw ScenarioSyntaxError("expected a blank after the closing double quote, found " +
                                          inQuotes(std::string(1, line[i])));
        } else {
            // An unquoted word also ends at a #, so x#y yields the word x and a comment.
            // Backslashes have no special meaning here.
            while (i < line.size() && !isBlank(line[i]) && line[i] != '#') {
                if (line[i] == '"')
                    throw ScenarioSyntaxError("expected a double quote only at the start of an argument, found one inside " +
                                              inQuotes(word + "\""));
                word += line[i++];
            }
        }
        // A pair of quotes with nothing between them still adds a word, which is how a line can
        // pass an empty argument.
        out.words.push_back(std::move(word));
    }
    return out;
}

// ---- values ----

int64_t scenarioInteger(const std::string& text, const std::string& what, int64_t min, int64_t max) {
    // Accepts an optional sign and decimal digits, with both limits inclusive. Leading zeros are
    // allowed, so "007" reads as 7.
    std::string_view digits = text;
    const bool negative = !digits.empty() && digits[0] == '-';
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    if (!allDigits(digits)) throw ScenarioSyntaxError("expected " + what + " (an integer), found " + inQuotes(text));
    // std::from_chars takes a minus sign but no plus sign, so the text is rebuilt with the minus
    // alone: "+5" becomes "5".
    const std::string plain = (negative ? "-" : "") + std::string(digits);
    int64_t v = 0;
    auto [p, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
    // A number too large for 64 bits is reported through ec and leaves v at 0, so ec has to be
    // tested as well as the limits; otherwise it could pass as 0.
    if (ec != std::errc() || p != plain.data() + plain.size() || v < min || v > max) {
        std::string range;
        if (min == std::numeric_limits<int64_t>::min() && max == std::numeric_limits<int64_t>::max())
            range = " within the range of integers";
        else if (max == std::numeric_limits<int64_t>::max()) range = " of at least " + std::to_string(min);
        else range = " from " + std::to_string(min) + " to " + std::to_string(max);
        throw ScenarioSyntaxError("expected " + what + range + ", found " + text);
    }
    return v;
}

double scenarioNumber(const std::string& text, const std::string& what) {
    if (!isDecimalNumber(text)) throw ScenarioSyntaxError("expected " + what + " (a number), found " + inQuotes(text));
    std::string_view s = text;
    // Reading s[0] needs no length check, because isDecimalNumber has refused empty text. The plus
    // is dropped because std::from_chars does not accept one.
    if (s[0] == '+') s.remove_prefix(1);
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Text with valid syntax can still be out of range: "1e999" passes isDecimalNumber and is
    // refused here.
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v))
        throw ScenarioSyntaxError("expected " + what + " within the range of numbers, found " + text);
    return v;
}

// The match is exact, so "True", "1" and "yes" are errors.
bool scenarioBool(const std::string& text, const std::string& what) {
    if (text == "true") return true;
    if (text == "false") return false;
    throw ScenarioSyntaxError("expected " + what + " (true or false), found " + inQuotes(text));
}

KeyCode scenarioKey(const std::string& text) {
    KeyCode k;
    // k has no initial value; it is compared only after keyFromName has reported success. The name
    // of KeyCode::None is refused although it may be a known name, so commands get a real key.
    if (!keyFromName(text, k) || k == KeyCode::None)
        throw ScenarioSyntaxError("expected a key code name (Alpha7, RightShift, Space, ...), found " + inQuotes(text));
    return k;
}

// ---- paths ----

namespace {

// Empty pieces are kept, so "a//b" gives "a", "", "b" and parseScenarioPath can report the empty
// step. There is at least one piece for any input, which makes parts.front() valid there.
std::vector<std::string> splitSlashes(const std::string& s) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t slash = s.find('/', start);
        parts.push_back(s.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

}  // namespace

// Splits "/Room/Door:T.F/x" into "/Room/Door" and "T.F/x". An empty first part means the text has
// no object prefix and the second part is the whole text.
std::pair<std::string, std::string> splitObjectPrefix(const std::string& text) {
    // The colon that ends the object's path is the last one before the field's dot; the field part
    // holds no colon, and names in the object's path may.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return {"", text};
    const std::string rest = text.substr(colon + 1);
    const size_t dot = rest.find('.'), slash = rest.find('/');
    // What follows the colon must look like TYPE.FIELD before any slash. In "/Room:2/Door.a" the
    // rest is "2/Door.a", whose slash comes before its dot, so the colon belongs to a name and the
    // text stays whole.
    if (dot == std::string::npos || dot == 0 || (slash != std::string::npos && slash < dot)) return {"", text};
    return {text.substr(0, colon), rest};
}

ScenarioPath parseScenarioPath(const std::string& text) {
    ScenarioPath p;
    p.text = text;
    const std::string kForms = "a path (/NAME/..., TYPE.FIELD/..., TYPE.FIELD[I]/..., PATH:TYPE.FIELD/..., #TAG/...)";
    if (text.empty()) throw ScenarioSyntaxError("expected " + kForms + ", found an empty argument");

    std::vector<std::string> parts;
    const auto [onText, fieldText] = splitObjectPrefix(text);
    if (!onText.empty()) {
        // The prefix is a full path of its own and may again start with a field on another object.
        // The recursion ends because each prefix is shorter than the text it came from.
        p.on = std::make_shared<ScenarioPath>(parseScenarioPath(onText));
        parts = splitSlashes(fieldText);
    } else if (text[0] == '/' || text[0] == '#') {
        p.head = text[0] == '/' ? ScenarioPath::Head::Root : ScenarioPath::Head::Tag;
        // The leading character is dropped before splitting: "/A/B" becomes "A" and "B", where the
        // first is the head's name and the rest are steps.
        parts = splitSlashes(text.substr(1));
        p.name = parts.front();
        if (p.name.empty())
            throw ScenarioSyntaxError(std::string("expected ") + (text[0] == '/' ? "a root name" : "a tag") + " after " +
                                      text[0] + ", found " + inQuotes(text));
    } else {
        parts = splitSlashes(text);
    }
    // p.on has to be tested as well, since a prefixed path such as "/A:T.F" starts with a slash
    // although its head is a field.
    if (p.on || (text[0] != '/' && text[0] != '#')) {
        const std::string& head = parts.front();
        const size_t dot = head.find('.');
        if (dot == std::string::npos) throw ScenarioSyntaxError("expected " + kForms + ", found " + inQuotes(text));
        std::string fieldName = head.substr(dot + 1);
        if (const size_t br = fieldName.find('['); br != std::string::npos) {
            if (fieldName.back() != ']')
                throw ScenarioSyntaxError("expected TYPE.FIELD[I] with a closing ], found " + inQuotes(head));
            // For "F[3]" the bracket is at 1 and the length is 4, so one character from offset 2
            // is taken: "3". Empty brackets give empty text, which scenarioInteger refuses. The
            // upper limit is that of int because ScenarioRun::resolve narrows the index to int.
            p.index = scenarioInteger(fieldName.substr(br + 1, fieldName.size() - br - 2), "an element number in " + head,
                                      0, std::numeric_limits<int>::max());
            fieldName = fieldName.substr(0, br);
        }
        auto ref = scenario_detail::parseFieldRef(head.substr(0, dot) + "." + fieldName);
        // The prefix names an object, so what follows it must be a type that sits on an object.
        if (p.on && ref.type->kind != TypeInfo::ComponentType)
            throw ScenarioSyntaxError("expected a component type after " + inQuotes(onText + ":") + ", found " +
                                      inQuotes(ref.type->name));
        // The rest of the path walks down from an object, so the field must lead to one: a single
        // reference, or a list whose type name says it holds references.
        if (!ref.field || (ref.field->kind != ValueKind::Ref && ref.field->kind != ValueKind::List) ||
            (ref.field->kind == ValueKind::List && ref.field->typeName.find("reference") == std::string::npos))
            throw ScenarioSyntaxError("expected a reference field at the start of a path, found " + ref.text + " (" +
                                      ref.typeName() + ")");
        // A negative index stands for "no element number given". A list needs a number to pick one
        // element, and the next check refuses a number on a single reference.
        if (ref.field->kind == ValueKind::List && p.index < 0)
            throw ScenarioSyntaxError("expected an element number for the list " + ref.text + " (" + ref.text +
                                      "[I]), found none");
        if (ref.field->kind == ValueKind::Ref && p.index >= 0)
            throw ScenarioSyntaxError("expected no element number for " + ref.text + " (" + ref.typeName() +
                                      "), found [" + std::to_string(p.index) + "]");
        p.head = ScenarioPath::Head::Field;
        p.type = ref.type;
        p.field = ref.field;
    }
    // parts[0] was used up as the head, so the steps begin at 1.
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::string& s = parts[i];
        // Refusing empty pieces also keeps the steps unambiguous: ScenarioRun::resolve takes a
        // step with an empty name as a child number.
        if (s.empty()) throw ScenarioSyntaxError("expected a name or @I between slashes, found an empty step in " + inQuotes(text));
        ScenarioPath::Step step;
        if (s[0] == '@') {
            // scenarioInteger would accept a sign, so "@+1" has to be stopped here.
            if (!allDigits(std::string_view(s).substr(1)))
                throw ScenarioSyntaxError("expected a child number after @, found " + inQuotes(s));
            step.index = scenarioInteger(s.substr(1), "a child number", 0, std::numeric_limits<int>::max());
        } else {
            step.name = s;
        }
        p.steps.push_back(std::move(step));
    }
    return p;
}

// ---- the command table ----

void registerScenarioCommand(ScenarioCommand command) {
    // Going through table() fills in the built-in commands first, so a clash with one of them is
    // seen.
    auto& t = table();
    auto it = t.find(command.name);
    // An entry without a parse function is a placeholder that only says what is missing, and may
    // be replaced. An entry that can already parse may not.
    if (it != t.end() && it->second.parse)
        throw std::logic_error("scenario command registered twice: " + command.name);
    t[command.name] = std::move(command);
}

// The pointer leads into the map, whose entries stay in place when others are added.
const ScenarioCommand* findScenarioCommand(const std::string& name) {
    auto& t = table();
    auto it = t.find(name);
    return it == t.end() ? nullptr : &it->second;
}

std::vector<std::string> scenarioCommandNames() {
    std::vector<std::string> names;
    for (auto& [n, c] : table()) names.push_back(n);
    return names;
}

// Handlers run in the order they were added, once at the start of a run and again at each mark.
// They are kept for the life of the process, across runs.
void registerScenarioMarkHandler(std::function<void(ScenarioRun&)> handler) {
    markHandlers().push_back(std::move(handler));
}

void scenario_detail::runMarkHandlers(ScenarioRun& run) {
    for (auto& h : markHandlers()) h(run);
}

// ---- the whole file ----

ScenarioParseResult parseScenario(std::string_view text, const std::string& fileName) {
    // Malformed lines are collected instead of ending the parse, so one call reports all of them.
    // The plan is filled along the way even then, and the caller has to look at errors before
    // using it.
    ScenarioParseResult result;
    ScenarioPlan& plan = result.plan;
    plan.file = fileName;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // byte order mark

    int firstTimeLine = 0;
    std::string firstTimeCommand;
    int lineNo = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        auto error = [&](const std::string& msg) {
            result.errors.push_back(fileName + ":" + std::to_string(lineNo) + ": " + msg);
        };
        try {
            ScenarioTokens tokens = tokenizeScenarioLine(line);
            if (tokens.words.empty()) continue;
            const std::string& name = tokens.words.front();
            const ScenarioCommand* cmd = findScenarioCommand(name);
            if (!cmd) {
                std::string best;
                // Starting at 3 limits suggestions to names at most two edits away. Among equally
                // close names the first in map order wins, because the comparison is strict.
                size_t bestDistance = 3;
                for (auto& [n, c] : table())
                    if (size_t d = editDistance(name, n); d < bestDistance) bestDistance = d, best = n;
                error("expected a command, found " + inQuotes(name) + (best.empty() ? "" : " (did you mean " + best + "?)"));
                continue;
            }
            // This must come before parse is called below, since a placeholder has no function to
            // call.
            if (!cmd->parse) {
                error("expected a command this build can run, found " + name + ": it needs " + cmd->missing +
                      ", which is not part of this build yet");
                continue;
            }
            const size_t n = tokens.words.size() - 1;
            if (n < cmd->minArgs || n > cmd->maxArgs) {
                std::string hint;
                // With an unquoted tag the argument vanishes into the comment and the line looks
                // too short, so the hint explains why.
                if (tokens.taggedComment && n < cmd->minArgs)
                    hint = " (# starts a comment: write a tag path in double quotes, \"#TAG\")";
                else if (n > cmd->maxArgs)
                    hint = " (write an argument containing blanks in double quotes)";
                error("expected " + cmd->usage + " with " + expectedCount(*cmd) + ", found " + argumentCount(n) + hint);
                continue;
            }
            // Set-up steps run before the game starts, so one written after a time command could
            // not take effect at its place in the file.
            if (cmd->phase == ScenarioPhase::SetUp && firstTimeLine) {
                error("expected the set-up command " + name + " before the first time command (" + firstTimeCommand +
                      " at line " + std::to_string(firstTimeLine) + "), found it after");
                continue;
            }
            ScenarioArgs args;
            args.command = name;
            args.args.assign(tokens.words.begin() + 1, tokens.words.end());
            args.line = lineNo;
            // The plan is a local of this function, so the pointer is for use during parse and
            // must not be kept by the returned action.
            args.plan = &plan;
            ScenarioAction action = cmd->parse(args);
            // A command allowed anywhere joins the set-up until the first time command has been
            // seen, and the timed steps from then on. Both lists keep file order.
            const bool beforeStart = cmd->phase == ScenarioPhase::SetUp ||
                                     (cmd->phase == ScenarioPhase::Anywhere && !firstTimeLine);
            // Reached only when parse succeeded, so a malformed time command does not count as the
            // first one.
            if (cmd->phase == ScenarioPhase::Time && !firstTimeLine) {
                firstTimeLine = lineNo;
                firstTimeCommand = name;
            }
            // A command may return no action when its whole effect is on the plan; it then adds no
            // step.
            if (action) (beforeStart ? plan.setUp : plan.steps).push_back(ScenarioStep{lineNo, name, std::move(action)});
        } catch (const ScenarioSyntaxError& e) {
            // Syntax errors become messages for this line and parsing goes on; any other exception
            // leaves the function.
            error(e.what());
        }
    }
    return result;
}

}  // namespace bh
