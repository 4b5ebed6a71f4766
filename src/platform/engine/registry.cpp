/*
 * Stores the registered types and reads or checks the content values that need no template.
 * Registry::add files each type under its name and its C++ type, and the lookups and create work
 * from those two indexes. The vector and colour codecs share one strict float reader that throws
 * ContentError on a wrong shape or size. Range and link rules are a separate step on the raw Json:
 * a field's read function does not apply them, so a caller must also run FieldInfo::check.
 */
#include "platform/engine/registry.h"

#include "platform/engine/world.h"

#include <iomanip>
#include <sstream>

namespace bh {

namespace {
// N comes from the caller's array and fixes the exact element count. Callers pass a local array
// and assign their target afterwards, so a throw halfway leaves the old value intact.
template <size_t N>
void readFloats(float (&out)[N], const Json& j, const char* what) {
    if (!j.is_array() || j.size() != N) throw ContentError(std::string("expected ") + what + ", found " + shownValue(j));
    for (size_t i = 0; i < N; ++i) {
        if (!j[i].is_number()) throw ContentError(std::string("expected ") + what + ", found " + shownValue(j));
        const double d = j[i].get<double>();
        // Tested as a double before narrowing: 1e39 is finite here but does not fit a float.
        if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
            throw ContentError("number " + shownValue(j[i]) + " out of range");
        out[i] = static_cast<float>(d);
    }
}
}  // namespace

void Codec<Vec2>::read(Vec2& v, const Json& j, ReadContext&) {
    float f[2];
    readFloats(f, j, "[x, y]");
    v = Vec2(f[0], f[1]);
}

void Codec<Vec3>::read(Vec3& v, const Json& j, ReadContext&) {
    float f[3];
    readFloats(f, j, "[x, y, z]");
    v = Vec3(f[0], f[1], f[2]);
}

void Codec<Color>::read(Color& v, const Json& j, ReadContext&) {
    // Three numbers mean an opaque colour. Any other shape falls through to the four-number read,
    // which reports the error.
    if (j.is_array() && j.size() == 3) {
        float f[3];
        readFloats(f, j, "[r, g, b] or [r, g, b, a]");
        v = Color{f[0], f[1], f[2], 1};
        return;
    }
    float f[4];
    readFloats(f, j, "[r, g, b] or [r, g, b, a]");
    v = Color{f[0], f[1], f[2], f[3]};
}

namespace {
// Numbers nested deeper than this in one field value are not looked at (content files are limited to
// 64 levels in all).
constexpr int kMaxRangeDepth = 64;

std::string shortNumber(double d) {
    std::ostringstream out;
    out << std::setprecision(9) << d;
    return out.str();
}

// Walks nested arrays and tests each number it meets; strings, objects and other kinds pass
// without a test.
void checkRangeAt(const Json& value, double min, double max, int depth) {
    if (value.is_number()) {
        const double d = value.get<double>();
        // Written as a negated "inside" test so that NaN, which fails both comparisons, is refused
        // too.
        if (!(d >= min && d <= max))
            throw ContentError("expected a number from " + shortNumber(min) + " to " + shortNumber(max) + ", found " +
                               shortNumber(d));
    } else if (value.is_array() && depth < kMaxRangeDepth) {
        for (size_t i = 0; i < value.size(); ++i) {
            try {
                checkRangeAt(value[i], min, max, depth + 1);
            } catch (ContentError& e) {
                // For a bad number in the last of six vectors, the inner array of three adds
                // nothing and the outer one sets "[5]".
                if (value.size() > 4) e.where = "[" + std::to_string(i) + "]";  // vectors are named whole
                throw;
            }
        }
    }
}
}  // namespace

void checkRange(const Json& value, double min, double max) { checkRangeAt(value, min, max, 0); }

void FieldInfo::check(const Json& value) const {
    if (hasRange) checkRange(value, min, max);
    // An empty string passes as "no address", and a value that is not a string is left to the
    // codec to refuse.
    if (isLink && value.is_string() && !value.get_ref<const std::string&>().empty() &&
        !isWebAddress(value.get<std::string>()))
        throw ContentError("expected an absolute http or https address with a host, found " + shownValue(value));
}

std::string registeredName(std::type_index t) {
    const TypeInfo* info = Registry::get().of(t);
    return info ? info->name : "component";
}

std::string referencePath(const SceneObject* o) { return o ? o->path() : std::string(); }

// The result points into the fields vector, so declaring another field afterwards may leave it
// dangling. The three lookups below work the same way.
const FieldInfo* TypeInfo::field(const std::string& n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}
const FieldInfo* TypeInfo::staticField(const std::string& n) const {
    for (auto& f : staticFields)
        if (f.name == n) return &f;
    return nullptr;
}
const OpInfo* TypeInfo::op(const std::string& n) const {
    for (auto& o : ops)
        if (o.name == n) return &o;
    return nullptr;
}
const OpInfo* TypeInfo::staticOp(const std::string& n) const {
    for (auto& o : staticOps)
        if (o.name == n) return &o;
    return nullptr;
}

Registry& Registry::get() {
    static Registry r;
    return r;
}

TypeInfo& Registry::add(const std::string& name, TypeInfo::Kind kind, std::type_index t) {
    if (byName_.count(name)) throw std::logic_error("type registered twice: " + name);
    // Each entry has its own allocation, so its address holds while types_ grows; both indexes and
    // the owner pointers of fields and operations rely on that.
    auto info = std::make_unique<TypeInfo>();
    info->name = name;
    info->kind = kind;
    info->cppType = t;
    TypeInfo* raw = info.get();
    types_.push_back(std::move(info));
    byName_[name] = raw;
    byCpp_[t] = raw;
    return *raw;
}

const TypeInfo* Registry::find(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

// typeid on a reference gives the object's dynamic type, and the match is exact: an unregistered
// subclass yields nullptr even if its base is registered.
const TypeInfo* Registry::typeOf(const Component& c) const { return of(typeid(c)); }

std::unique_ptr<Component> Registry::create(const std::string& name) const {
    const TypeInfo* t = find(name);
    if (!t || t->kind != TypeInfo::ComponentType || !t->create) return nullptr;
    auto c = t->create();
    // The factory only constructs the object, so its link to the registry entry is set here.
    c->type_ = t;
    return c;
}

void Registry::resetStatics() const {
    // Runs in registration order, and within a type in the order its onNewRun calls were made.
    for (auto& t : types_)
        for (auto& fn : t->resetStatics) fn();
}

}  // namespace bh
