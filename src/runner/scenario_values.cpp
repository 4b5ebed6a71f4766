// Registered fields as scenario lines name them, and their values: converted from the line's text
// by the field's kind, printed, and compared within a tolerance.
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/engine/content.h"
#include "runner/scenario_internal.h"

namespace bh::scenario_detail {

namespace {

// Lists for the error message in parseTypeField exactly the names that function would accept, so
// the two must change together. A component with a field `speed` and a static `total` gives
// "speed, enabled, total"; a record type gives only its static fields.
std::string fieldList(const TypeInfo& t) {
    std::string names;
    auto add = [&](const std::string& n) { names += (names.empty() ? "" : ", ") + n; };
    if (t.kind != TypeInfo::RecordType)
        for (auto& f : t.fields) add(f.name);
    if (t.kind == TypeInfo::ComponentType) add("enabled");
    for (auto& f : t.staticFields) add(f.name);
    return names.empty() ? "none" : names;
}

// "1 2 3", "1, 2, 3" or "[1, 2, 3]".
std::vector<double> numberList(const std::string& text, const std::string& what) {
    std::string s = text;
    // Brackets go only as a pair. A lone "[" stays in its token and reaches scenarioNumber with
    // it.
    if (s.size() >= 2 && s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
    for (char& c : s)
        if (c == ',' || c == '\t') c = ' ';
    std::vector<double> out;
    size_t i = 0;
    // Runs of separators count as one, so "1,  2" becomes "1", "2". Blank text or "[]" yields an
    // empty list, which leaves the count check to the caller.
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ') ++i;
        if (i >= s.size()) break;
        size_t j = s.find(' ', i);
        if (j == std::string::npos) j = s.size();
        out.push_back(scenarioNumber(s.substr(i, j - i), what));
        i = j;
    }
    return out;
}

}  // namespace

namespace {

/// TYPE.FIELD alone.
FieldRef parseTypeField(const std::string& text) {
    // Splits at the first dot, so "A.b.c" asks type A for a field named "b.c". An empty name on
    // either side is rejected here.
    const size_t dot = text.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == text.size())
        throw ScenarioSyntaxError("expected TYPE.FIELD, found " + inQuotes(text));
    const std::string typeName = text.substr(0, dot), name = text.substr(dot + 1);
    const TypeInfo* t = Registry::get().find(typeName);
    if (!t) throw ScenarioSyntaxError("expected a registered type before the dot, found " + inQuotes(typeName));
    FieldRef r;
    r.text = text;
    r.type = t;
    // The lookup order decides clashes: a registered instance field wins over the built-in
    // "enabled", and both win over a static field. Instance fields of a record type are passed
    // over, because findFieldTarget could name no single instance to read them from.
    if (t->kind != TypeInfo::RecordType)
        if (const FieldInfo* f = t->field(name)) {
            r.field = f;
            return r;
        }
    // "enabled" has no FieldInfo; the flag alone marks it, and readField and findFieldTarget
    // branch on that.
    if (t->kind == TypeInfo::ComponentType && name == "enabled") {
        r.enabledFlag = true;
        return r;
    }
    if (const FieldInfo* f = t->staticField(name)) {
        r.field = f;
        return r;
    }
    throw ScenarioSyntaxError("expected a field of " + typeName + " (" + fieldList(*t) + "), found " + inQuotes(name));
}

}  // namespace

// Accepts TYPE.FIELD with an optional object path in front. The path is parsed first, so when both
// parts are malformed the path's error is the one reported.
FieldRef parseFieldRef(const std::string& written) {
    const auto [onText, text] = splitObjectPrefix(written);
    std::shared_ptr<const ScenarioPath> on;
    if (!onText.empty()) on = std::make_shared<ScenarioPath>(parseScenarioPath(onText));
    FieldRef r = parseTypeField(text);
    // A path picks out one component on one object, which means nothing for a singleton, a record
    // or a static field.
    if (on) {
        if (r.type->kind != TypeInfo::ComponentType || r.isStatic())
            throw ScenarioSyntaxError("expected a component's field after " + inQuotes(onText + ":") + ", found " +
                                      inQuotes(text));
        r.on = std::move(on);
        // Replaces the bare TYPE.FIELD set by parseTypeField, so later messages built from `text`
        // name the object too.
        r.text = written;
    }
    return r;
}


// Finds the live instance behind a reference. On false, `why` holds the reason and `out` must not
// be read; on true, `out` is ready for readField. A static field succeeds with `out` left empty,
// since it needs no instance.
bool findFieldTarget(ScenarioRun& run, const FieldRef& ref, FieldTarget& out, std::string& why) {
    out = {};
    if (ref.isStatic()) return true;
    if (ref.type->kind == TypeInfo::SingletonType) {
        // A singleton type may have no accessor registered, or one that returns null; both end as
        // "no instance".
        out.self = ref.type->instance ? ref.type->instance() : nullptr;
        if (!out.self) why = "no instance of " + ref.type->name;
        return out.self != nullptr;
    }
    if (ref.type->kind != TypeInfo::ComponentType) {
        why = ref.type->name + " is a record type, whose fields belong to no single instance";
        return false;
    }
    Component* c = nullptr;
    if (ref.on) {
        SceneObject* o = run.resolve(*ref.on, why);
        if (!o) return false;
        c = o->getComponent(*ref.type);
        if (!c) {
            why = "no " + ref.type->name + " on " + ref.on->text;
            return false;
        }
    } else {
        c = run.engine().findComponent(*ref.type, true);
    }
    if (!c) {
        why = "no " + ref.type->name + " in the loaded scenes";
        return false;
    }
    out.component = c;
    // For "enabled" there is no field to locate, so `self` stays unset and readField goes through
    // `component`.
    if (ref.field) {
        // The address comes from the type that owns the field, not from `ref.type`, and a null
        // answer ends the search here instead of reaching readField.
        out.self = ref.field->owner->instanceOf(c);
        if (!out.self) {
            why = "the first " + ref.type->name + " has no field " + ref.field->name;
            return false;
        }
    }
    return true;
}

// Needs a target filled by a successful findFieldTarget for the same reference. `write` turns the
// field's current value into JSON; it does not change the field.
Json readField(const FieldRef& ref, const FieldTarget& target) {
    if (ref.enabledFlag) return target.component->enabled();
    return ref.field->write(target.self);
}

// Converts text by the field's kind without touching the run: an object path is only parsed and
// kept in `ref`, beside its text in `json`. Wrong counts and malformed JSON throw
// ScenarioSyntaxError.
FieldValue parseFieldValue(const FieldRef& ref, const std::string& text) {
    FieldValue v;
    const std::string what = "a value for " + ref.text;
    switch (ref.kind()) {
    case ValueKind::Bool:
        v.json = scenarioBool(text, what);
        break;
    case ValueKind::Int:
        v.json = scenarioInteger(text, what);
        break;
    case ValueKind::Float:
        v.json = scenarioNumber(text, what);
        break;
    case ValueKind::String:
        v.json = text;
        break;
    case ValueKind::Enum: {
        // A name of the enumeration, or its number; names are checked by the field when it is set.
        const bool number = !text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-');
        // The first character decides: "2" and "-1" are read as integers within int's range, while
        // a name such as "Open" is kept as text.
        v.json = number ? Json(scenarioInteger(text, what, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()))
                        : Json(text);
        break;
    }
    case ValueKind::Key:
        // The returned key is dropped; the value stays the text as written.
        scenarioKey(text);
        v.json = text;
        break;
    case ValueKind::Ref:
        if (text == "null") {
            v.json = nullptr;
        } else {
            v.json = text;
            // `rfind` at position 0 tests only the start of the text. A "prefab:" reference is no
            // scene path, so `ref` stays unset for it.
            if (text.rfind("prefab:", 0) != 0) v.ref = parseScenarioPath(text);
        }
        break;
    case ValueKind::Asset:
        v.json = text == "null" ? Json(nullptr) : Json(text);
        break;
    case ValueKind::Vec:
    case ValueKind::Color: {
        std::vector<double> n = numberList(text, what);
        // A `vector2` takes 2 numbers and every other Vec 3. For a color, "1, 0, 0" grows to 1, 0,
        // 0, 1 before the count is checked, while two numbers fail.
        size_t want = ref.kind() == ValueKind::Color ? 4 : (ref.typeName() == "vector2" ? 2 : 3);
        if (ref.kind() == ValueKind::Color && n.size() == 3) n.push_back(1.0);  // opaque, as in content files
        if (n.size() != want)
            throw ScenarioSyntaxError("expected " + (ref.kind() == ValueKind::Color ? std::string("3 or 4") : std::to_string(want)) +
                                      " numbers for " + ref.text + " (" +
                                      ref.typeName() + "), found " + inQuotes(text));
        v.json = Json::array();
        for (double x : n) v.json.push_back(x);
        break;
    }
    case ValueKind::List:
    case ValueKind::Record:
    case ValueKind::Binding:
        try {
            v.json = Json::parse(text);
        } catch (const Json::exception&) {
            throw ScenarioSyntaxError("expected " + what + " (" + ref.typeName() + ") written as JSON, found " +
                                      inQuotes(text));
        }
        break;
    }
    return v;
}

// Reports a malformed path and a missing object alike as ContentError, so code reading through
// this context has one error type to handle. It never returns null.
SceneObject* RunReadContext::resolveObject(const std::string& path) {
    ScenarioPath p;
    try {
        p = parseScenarioPath(path);
    } catch (const ScenarioSyntaxError& e) {
        throw ContentError(e.what());
    }
    std::string why;
    SceneObject* o = run.resolve(p, why);
    if (!o) throw ContentError("no object at " + path + " (" + why + ")");
    return o;
}

SceneObject* RunReadContext::resolvePrefab(const std::string& name) { return &run.engine().content().prefab(name); }

std::shared_ptr<Asset> RunReadContext::loadAsset(const std::string& kind, const std::string& path) {
    return run.engine().assets().load(kind, path);
}

// Escapes quotes and backslashes only: a"b becomes "a\"b". Other characters, line breaks included,
// pass through unchanged.
std::string inQuotes(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Prints floats without the noise of widening: 0.1f held in a double is 0.10000000149..., yet it
// prints as 0.1. A double that no float holds exactly gets nine significant digits, so
// 1234567890.5 prints as 1.23456789e+09.
std::string formatNumber(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buf[64];
    const auto f = static_cast<float>(v);
    if (static_cast<double>(f) == v) {
        // A float value (or one a float holds exactly): its shortest exact form, at most 9 digits.
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, f);
        // to_chars writes no terminating zero, so the string is cut at `p`.
        if (ec == std::errc()) return std::string(buf, p);
    }
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

// Only a string at the top level is printed bare. The recursive calls pass false, so strings
// inside arrays and objects stay quoted and ["1", 1] keeps its text and its number apart.
std::string formatValue(const Json& v, bool topLevel) {
    switch (v.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return v.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
        return std::to_string(v.get<int64_t>());
    // Kept apart from the signed case because values above the int64_t maximum would not survive
    // that conversion.
    case Json::value_t::number_unsigned:
        return std::to_string(v.get<uint64_t>());
    case Json::value_t::number_float:
        return formatNumber(v.get<double>());
    case Json::value_t::string:
        return topLevel ? v.get<std::string>() : v.dump();
    case Json::value_t::array: {
        std::string s = "[";
        for (size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + formatValue(v[i], false);
        return s + "]";
    }
    case Json::value_t::object: {
        std::string s = "{";
        bool first = true;
        for (auto& [k, x] : v.items()) {
            s += (first ? "" : ", ") + Json(k).dump() + ": " + formatValue(x, false);
            first = false;
        }
        return s + "}";
    }
    default:
        return v.dump();
    }
}

// The tolerance reaches numbers at any depth and is inclusive: with 0.25, [1, 2] matches [1.25,
// 2]. Arrays compare by position, objects by key.
bool valuesMatch(const Json& expected, const Json& actual, double tolerance) {
    if (expected.is_number() && actual.is_number()) {
        // Equal infinities must match here, since their difference is NaN and would fail the
        // tolerance test.
        if (expected == actual) return true;
        return std::fabs(expected.get<double>() - actual.get<double>()) <= tolerance;
    }
    if (expected.is_array() && actual.is_array()) {
        if (expected.size() != actual.size()) return false;
        for (size_t i = 0; i < expected.size(); ++i)
            if (!valuesMatch(expected[i], actual[i], tolerance)) return false;
        return true;
    }
    if (expected.is_object() && actual.is_object()) {
        // Equal sizes plus every expected key being present mean that the key sets are the same.
        if (expected.size() != actual.size()) return false;
        for (auto& [k, x] : expected.items())
            if (!actual.contains(k) || !valuesMatch(x, actual[k], tolerance)) return false;
        return true;
    }
    // Other pairs need exact equality, so the text "1" does not match the number 1.
    return expected == actual;
}

// The shorter way round the circle, from 0 to 180: 350 and 10 differ by 340, and 360 - 340 gives
// 20. Whole turns drop out, so 0 and 720 are 0 apart.
double angleDistance(double a, double b) {
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

}  // namespace bh::scenario_detail
