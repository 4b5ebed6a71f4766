/*
 * Reads vectors and colours from Json, finds a type's members by name, and stores and looks up the
 * registered types. Registration passes through `add`, which puts each type in one owning list and
 * points two indexes, by name and by C++ type, at it. Name lookups answer nullptr when nothing
 * matches, while the value readers throw ContentError.
 */
#include "platform/engine/registry.h"

namespace bh {

namespace {
template <size_t N>
void readFloats(float (&out)[N], const Json& j, const char* what) {
    if (!j.is_array() || j.size() != N) throw ContentError(std::string("expected ") + what + ", found " + j.dump());
    for (size_t i = 0; i < N; ++i) {
        if (!j[i].is_number()) throw ContentError(std::string("expected ") + what + ", found " + j.dump());
        out[i] = j[i].get<float>();
    }
}
}  // namespace

void Codec<Vec2>::read(Vec2& v, const Json& j, ReadContext&) {
    // Parsing into a local array leaves `v` untouched when a later element turns out not to be a
    // number.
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
    // Three numbers get alpha 1, so [1, 0, 0] becomes (1, 0, 0, 1); any other shape must pass the
    // four-number read below or throw.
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

std::string registeredName(std::type_index t) {
    const TypeInfo* info = Registry::get().of(t);
    return info ? info->name : "component";
}

std::string referencePath(const SceneObject* o) { return o ? o->path() : std::string(); }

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
    // Checked before anything is stored, so a duplicate name leaves the registry unchanged.
    if (byName_.count(name)) throw std::logic_error("type registered twice: " + name);
    auto info = std::make_unique<TypeInfo>();
    info->name = name;
    info->kind = kind;
    info->cppType = t;
    // The heap address stays valid when `types_` grows, so the indexes and each member's `owner`
    // can keep it.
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

// `typeid` on the reference yields the dynamic type, matched exactly without trying base classes.
const TypeInfo* Registry::typeOf(const Component& c) const { return of(typeid(c)); }

std::unique_ptr<Component> Registry::create(const std::string& name) const {
    const TypeInfo* t = find(name);
    if (!t || t->kind != TypeInfo::ComponentType || !t->create) return nullptr;
    auto c = t->create();
    c->type_ = t;
    return c;
}

void Registry::resetStatics() const {
    // Resets run in registration order.
    for (auto& t : types_)
        for (auto& fn : t->resetStatics) fn();
}

}  // namespace bh
