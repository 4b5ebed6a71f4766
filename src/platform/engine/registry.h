// The one registry of component types, singletons and records.
//
// Every type declares its scene-set fields, properties, operations, static fields and static
// operations next to its own code, in a static `describe` function:
//
//     static void describe(TypeBuilder<Timer>& t) {
//         t.field("time", &Timer::time);
//         t.field("timeTxt", &Timer::timeTxt);
//         t.op("StartTime", &Timer::StartTime);
//     }
//
// and is added once, in src/register_types.cpp. The content loader, button bindings, "run the
// operation named X on every component", the scenario runner and the content check all read this
// registry; nothing keeps a second list.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace bh {

using Json = nlohmann::json;

/// A content or value error. `where` grows as the error unwinds through lists and records
/// ("Levels[3]", "levelsClass[0].Levels[3]").
struct ContentError : std::runtime_error {
    explicit ContentError(const std::string& what, std::string where = "")
        : std::runtime_error(what), where(std::move(where)) {}
    std::string where;
    /// "where: what", or just "what" when there is no where.
    std::string message() const { return where.empty() ? what() : where + ": " + what(); }
};

/// Most characters of an offending value or name that an error message shows.
inline constexpr size_t kMaxShownChars = 80;
/// `text` cut to at most kMaxShownChars characters (never inside a UTF-8 sequence), with "..."
/// when cut.
std::string clipText(const std::string& text);
/// A value as JSON text for a message, at most kMaxShownChars characters (platform/engine/json_text.cpp).
std::string shownValue(const Json& value);

struct RemapTable;
class Asset;

/// What a codec needs while reading a value: how to resolve object paths and load assets.
struct ReadContext {
    virtual ~ReadContext() = default;
    /// The object a reference path names; throws ContentError when it names nothing.
    virtual SceneObject* resolveObject(const std::string& path) = 0;
    /// The template of a prefab by name; throws ContentError when there is none.
    virtual SceneObject* resolvePrefab(const std::string& name) = 0;
    /// An asset by content path (textures, materials, sounds); throws ContentError when missing.
    virtual std::shared_ptr<Asset> loadAsset(const std::string& kind, const std::string& path) = 0;
};

/// How a value appears to the scenario runner and the content check.
enum class ValueKind { Bool, Int, Float, String, Vec, Color, Enum, Key, Ref, Asset, List, Record, Binding };

/// A typed argument of an operation.
struct OpArg {
    enum Kind { None, Int, Text };
    Kind kind = None;
    int64_t i = 0;
    std::string s;
    static OpArg none() { return {}; }
    static OpArg integer(int64_t v) { return {Int, v, {}}; }
    static OpArg text(std::string v) { return {Text, 0, std::move(v)}; }
};

struct TypeInfo;

/// Throws ContentError when a number in `value` (itself, or inside its lists) lies outside
/// [min, max].
void checkRange(const Json& value, double min, double max);

struct FieldInfo {
    std::string name;
    std::string typeName;  // for messages: "int", "float", "string", "list of object", ...
    ValueKind kind = ValueKind::Int;
    bool isProperty = false;
    bool isStatic = false;
    const TypeInfo* owner = nullptr;
    // `self` is the instance pointer of `owner`'s C++ type (nullptr for static fields).
    std::function<void(void* self, const Json& value, ReadContext& ctx)> read;
    std::function<Json(const void* self)> write;
    std::function<void(void* self, const RemapTable& table)> remap;  // may be empty
    // Reference fields only: the object the field refers to (element `index` of a list; -1 for a
    // single reference), or nullptr when unset, destroyed or out of range.
    std::function<SceneObject*(const void* self, int index)> target;
    // Set by TypeBuilder::range: every number of the value (each of a vector or list) lies in it.
    bool hasRange = false;
    double min = 0, max = 0;
    // Set by TypeBuilder::link: the value is an address for the system browser, or empty.
    bool isLink = false;
    /// Throws ContentError when a value from content breaks the range or link rule of the field.
    void check(const Json& value) const;
};

/// The object a reference value refers to (for components, their object).
template <class F>
struct RefTarget {
    static constexpr bool value = false;
};
template <class T>
struct RefTarget<Ref<T>> {
    static constexpr bool value = true;
    static SceneObject* get(const Ref<T>& r, int index) {
        if (index >= 0) return nullptr;
        T* p = r.get();
        if (!p) return nullptr;
        if constexpr (std::is_same_v<T, SceneObject>) return p;
        else return &p->object();
    }
};
template <class T>
struct RefTarget<std::vector<Ref<T>>> {
    static constexpr bool value = true;
    static SceneObject* get(const std::vector<Ref<T>>& v, int index) {
        if (index < 0 || static_cast<size_t>(index) >= v.size()) return nullptr;
        return RefTarget<Ref<T>>::get(v[static_cast<size_t>(index)], -1);
    }
};

struct OpInfo {
    std::string name;
    OpArg::Kind arg = OpArg::None;
    bool isStatic = false;
    const TypeInfo* owner = nullptr;
    std::function<void(void* self, const OpArg& arg)> call;
};

struct TypeInfo {
    enum Kind { ComponentType, SingletonType, RecordType };
    std::string name;
    Kind kind = ComponentType;
    std::type_index cppType = typeid(void);
    std::vector<FieldInfo> fields;  // instance fields and properties, in declaration order
    std::vector<OpInfo> ops;
    std::vector<FieldInfo> staticFields;
    std::vector<OpInfo> staticOps;
    /// Components only: whether one object may hold more than one (TypeBuilder::allowMany).
    bool allowsMany = false;

    // Components only.
    std::function<std::unique_ptr<Component>()> create;
    std::function<std::unique_ptr<Component>(const Component&)> clone;
    std::function<void*(Component*)> cast;  // nullptr when the component is not of this type
    // Singletons only: the one instance (created on first use).
    std::function<void*()> instance;
    /// Puts static state back to what a new launch of the game starts with.
    std::vector<std::function<void()>> resetStatics;

    const FieldInfo* field(const std::string& n) const;
    const FieldInfo* staticField(const std::string& n) const;
    const OpInfo* op(const std::string& n) const;
    const OpInfo* staticOp(const std::string& n) const;
    /// The instance pointer for this type's accessors, or nullptr when `c` is not of this type.
    void* instanceOf(Component* c) const { return cast ? cast(c) : nullptr; }
};

struct RemapTable {
    std::unordered_map<const SceneObject*, SceneObject*> objects;
    std::unordered_map<const Component*, Component*> components;
};

// ---------------------------------------------------------------------------------------------
// Codecs: how one C++ value type reads from and writes to Json.

template <class T, class Enable = void>
struct Codec;

template <class T>
struct EnumNames {
    static inline std::vector<std::pair<std::string, int>> names;  // filled by Registry::enumeration
};

template <>
struct Codec<bool> {
    static constexpr ValueKind kind = ValueKind::Bool;
    static std::string typeName() { return "bool"; }
    static void read(bool& v, const Json& j, ReadContext&) {
        if (!j.is_boolean()) throw ContentError("expected true or false, found " + shownValue(j));
        v = j.get<bool>();
    }
    static Json write(const bool& v) { return v; }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static constexpr ValueKind kind = ValueKind::Int;
    static std::string typeName() { return "int"; }
    static void read(T& v, const Json& j, ReadContext&) {
        if (j.is_number_unsigned()) {
            const auto x = j.get<uint64_t>();
            if (x > static_cast<uint64_t>(std::numeric_limits<T>::max()))
                throw ContentError("integer " + shownValue(j) + " out of range");
            v = static_cast<T>(x);
            return;
        }
        if (j.is_number_integer()) {
            auto x = j.get<int64_t>();
            if (x < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
                (x > 0 && static_cast<uint64_t>(x) > static_cast<uint64_t>(std::numeric_limits<T>::max())))
                throw ContentError("integer " + shownValue(j) + " out of range");
            v = static_cast<T>(x);
            return;
        }
        throw ContentError("expected an integer, found " + shownValue(j));
    }
    static Json write(const T& v) { return v; }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static constexpr ValueKind kind = ValueKind::Float;
    static std::string typeName() { return "float"; }
    static void read(T& v, const Json& j, ReadContext&) {
        if (!j.is_number()) throw ContentError("expected a number, found " + shownValue(j));
        const double d = j.get<double>();
        if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<T>::max()))
            throw ContentError("number " + shownValue(j) + " out of range");
        v = static_cast<T>(d);
    }
    static Json write(const T& v) { return v; }
};

template <>
struct Codec<std::string> {
    static constexpr ValueKind kind = ValueKind::String;
    static std::string typeName() { return "string"; }
    static void read(std::string& v, const Json& j, ReadContext&) {
        if (!j.is_string()) throw ContentError("expected a string, found " + shownValue(j));
        v = j.get<std::string>();
    }
    static Json write(const std::string& v) { return v; }
};

template <>
struct Codec<Vec2> {
    static constexpr ValueKind kind = ValueKind::Vec;
    static std::string typeName() { return "vector2"; }
    static void read(Vec2& v, const Json& j, ReadContext&);
    static Json write(const Vec2& v) { return Json::array({v.x, v.y}); }
};

template <>
struct Codec<Vec3> {
    static constexpr ValueKind kind = ValueKind::Vec;
    static std::string typeName() { return "vector3"; }
    static void read(Vec3& v, const Json& j, ReadContext&);
    static Json write(const Vec3& v) { return Json::array({v.x, v.y, v.z}); }
};

template <>
struct Codec<Color> {
    static constexpr ValueKind kind = ValueKind::Color;
    static std::string typeName() { return "colour"; }
    static void read(Color& v, const Json& j, ReadContext&);
    static Json write(const Color& v) { return Json::array({v.r, v.g, v.b, v.a}); }
};

template <class E>
struct Codec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static constexpr ValueKind kind = ValueKind::Enum;
    static std::string typeName() { return "enumeration"; }
    static void read(E& v, const Json& j, ReadContext&) {
        auto& names = EnumNames<E>::names;
        if (j.is_string()) {
            for (auto& [n, x] : names)
                if (n == j.get<std::string>()) {
                    v = static_cast<E>(x);
                    return;
                }
            std::string known;
            for (auto& [n, x] : names) known += (known.empty() ? "" : ", ") + n;
            throw ContentError("unknown value " + shownValue(j) + " (one of: " + known + ")");
        }
        if (j.is_number_integer()) {
            v = static_cast<E>(j.get<int>());  // any number is kept, as an enum field may hold it
            return;
        }
        throw ContentError("expected a name or a number, found " + shownValue(j));
    }
    static Json write(const E& v) {
        for (auto& [n, x] : EnumNames<E>::names)
            if (x == static_cast<int>(v)) return n;
        return static_cast<int>(v);
    }
};

/// The registered name of a C++ type, or "component" when it is not registered (for messages).
std::string registeredName(std::type_index t);

/// Path of an object as references write it: "/Root/Child" from its root.
std::string referencePath(const SceneObject* o);

template <class T>
struct Codec<Ref<T>> {
    static constexpr ValueKind kind = ValueKind::Ref;
    static std::string typeName() {
        if constexpr (std::is_same_v<T, SceneObject>) return "object reference";
        else return "component reference";
    }
    static void read(Ref<T>& v, const Json& j, ReadContext& ctx) {
        if (j.is_null()) {
            v.reset();
            return;
        }
        if (!j.is_string()) throw ContentError("expected a path string or null, found " + shownValue(j));
        const std::string path = j.get<std::string>();
        SceneObject* o = nullptr;
        if (path.rfind("prefab:", 0) == 0) o = ctx.resolvePrefab(path.substr(7));
        else o = ctx.resolveObject(path);
        if constexpr (std::is_same_v<T, SceneObject>) {
            v = o;
        } else {
            T* c = o->getComponent<T>();
            if (!c) throw ContentError("object \"" + path + "\" has no " + registeredName(typeid(T)));
            v = c;
        }
    }
    static Json write(const Ref<T>& v) {
        T* p = v.get();
        if (!p) return nullptr;
        if constexpr (std::is_same_v<T, SceneObject>) return referencePath(p);
        else return referencePath(&p->object());
    }
    static void remap(Ref<T>& v, const RemapTable& t) {
        T* p = v.get();
        if (!p) return;
        if constexpr (std::is_same_v<T, SceneObject>) {
            if (auto it = t.objects.find(p); it != t.objects.end()) v = it->second;
        } else {
            if (auto it = t.components.find(p); it != t.components.end()) v = static_cast<T*>(it->second);
        }
    }
};

template <class T>
struct Codec<std::vector<T>> {
    static constexpr ValueKind kind = ValueKind::List;
    static std::string typeName() { return "list of " + Codec<T>::typeName(); }
    static void read(std::vector<T>& v, const Json& j, ReadContext& ctx) {
        if (!j.is_array()) throw ContentError("expected a list, found " + shownValue(j));
        std::vector<T> out(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            try {
                Codec<T>::read(out[i], j[i], ctx);
            } catch (ContentError& e) {
                e.where = "[" + std::to_string(i) + "]" + (e.where.empty() || e.where[0] == '[' ? "" : ".") + e.where;
                throw;
            }
        }
        v = std::move(out);
    }
    static Json write(const std::vector<T>& v) {
        Json a = Json::array();
        for (auto& x : v) a.push_back(Codec<T>::write(x));
        return a;
    }
    static void remap(std::vector<T>& v, const RemapTable& t) {
        if constexpr (requires(T& x) { Codec<T>::remap(x, t); })
            for (auto& x : v) Codec<T>::remap(x, t);
    }
};

// Records: plain structs with a static `describe(TypeBuilder<T>&)`, registered as records.
template <class T>
concept Describable = requires { &T::describe; };

template <class T>
struct RecordCodec {
    static constexpr ValueKind kind = ValueKind::Record;
    static std::string typeName();
    static void read(T& v, const Json& j, ReadContext& ctx);
    static Json write(const T& v);
    static void remap(T& v, const RemapTable& t);
};

template <class T>
struct Codec<T, std::enable_if_t<Describable<T> && !std::is_base_of_v<Component, T>>> : RecordCodec<T> {};

// ---------------------------------------------------------------------------------------------

template <class T>
class TypeBuilder;

struct Registry {
    /// The process-wide registry (filled by registerAllTypes()).
    static Registry& get();

    /// Registers a component type.
    template <class T>
    TypeInfo& component(const std::string& name);
    /// Registers a plain singleton reached through `instanceFn` (created on first use).
    template <class T>
    TypeInfo& singleton(const std::string& name, std::function<T&()> instanceFn);
    /// Registers a plain record type (edited in the scene as a nested object).
    template <class T>
    TypeInfo& record(const std::string& name);
    /// Registers the names of an enumeration.
    template <class E>
    void enumeration(std::vector<std::pair<std::string, int>> names) {
        EnumNames<E>::names = std::move(names);
    }

    const TypeInfo* find(const std::string& name) const;
    template <class T>
    const TypeInfo* of() const {
        return of(typeid(T));
    }
    const TypeInfo* of(std::type_index t) const {
        auto it = byCpp_.find(t);
        return it == byCpp_.end() ? nullptr : it->second;
    }
    /// The registered type of a component instance (its most derived registered type).
    const TypeInfo* typeOf(const Component& c) const;
    const std::vector<std::unique_ptr<TypeInfo>>& types() const { return types_; }

    /// Creates a component by type name; nullptr for unknown or non-component types.
    std::unique_ptr<Component> create(const std::string& name) const;
    /// Runs every type's static reset: the state of a new launch (each new Engine does this).
    void resetStatics() const;

private:
    TypeInfo& add(const std::string& name, TypeInfo::Kind kind, std::type_index t);
    std::vector<std::unique_ptr<TypeInfo>> types_;
    std::map<std::string, TypeInfo*> byName_;
    std::unordered_map<std::type_index, TypeInfo*> byCpp_;
};

/// Fills the registry with the engine's own types and every game type (src/register_types.cpp).
void registerAllTypes();

template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}
    TypeInfo& info() { return info_; }

    /// A scene-set field.
    template <class F>
    TypeBuilder& field(const std::string& name, F T::*member) {
        FieldInfo f = makeField<F>(name);
        f.read = [member](void* self, const Json& j, ReadContext& ctx) {
            Codec<F>::read(static_cast<T*>(self)->*member, j, ctx);
        };
        f.write = [member](const void* self) { return Codec<F>::write(static_cast<const T*>(self)->*member); };
        if constexpr (requires(F& x, const RemapTable& t) { Codec<F>::remap(x, t); })
            f.remap = [member](void* self, const RemapTable& t) { Codec<F>::remap(static_cast<T*>(self)->*member, t); };
        if constexpr (RefTarget<F>::value)
            f.target = [member](const void* self, int index) {
                return RefTarget<F>::get(static_cast<const T*>(self)->*member, index);
            };
        info_.fields.push_back(std::move(f));
        lastStatic_ = false;
        return *this;
    }

    /// A property: read through `getter`, written through `setter` (with its side effects).
    template <class F>
    TypeBuilder& property(const std::string& name, std::function<F(const T&)> getter,
                          std::function<void(T&, F)> setter) {
        FieldInfo f = makeField<F>(name);
        f.isProperty = true;
        f.read = [setter](void* self, const Json& j, ReadContext& ctx) {
            F v{};
            Codec<F>::read(v, j, ctx);
            setter(*static_cast<T*>(self), v);
        };
        f.write = [getter](const void* self) { return Codec<F>::write(getter(*static_cast<const T*>(self))); };
        if constexpr (RefTarget<F>::value)
            f.target = [getter](const void* self, int index) {
                return RefTarget<F>::get(getter(*static_cast<const T*>(self)), index);
            };
        info_.fields.push_back(std::move(f));
        lastStatic_ = false;
        return *this;
    }

    /// A static field of the type.
    template <class F>
    TypeBuilder& staticField(const std::string& name, F* var) {
        FieldInfo f = makeField<F>(name);
        f.isStatic = true;
        f.read = [var](void*, const Json& j, ReadContext& ctx) { Codec<F>::read(*var, j, ctx); };
        f.write = [var](const void*) { return Codec<F>::write(*var); };
        if constexpr (RefTarget<F>::value)
            f.target = [var](const void*, int index) { return RefTarget<F>::get(*var, index); };
        info_.staticFields.push_back(std::move(f));
        lastStatic_ = true;
        return *this;
    }

    /// A public operation without argument, with an integer argument or with a text argument.
    template <class R>
    TypeBuilder& op(const std::string& name, R (T::*m)()) {
        return addOp(name, OpArg::None, [m](void* s, const OpArg&) { (static_cast<T*>(s)->*m)(); });
    }
    template <class R>
    TypeBuilder& op(const std::string& name, R (T::*m)(int)) {
        return addOp(name, OpArg::Int,
                     [m](void* s, const OpArg& a) { (static_cast<T*>(s)->*m)(static_cast<int>(a.i)); });
    }
    template <class R>
    TypeBuilder& op(const std::string& name, R (T::*m)(const std::string&)) {
        return addOp(name, OpArg::Text, [m](void* s, const OpArg& a) { (static_cast<T*>(s)->*m)(a.s); });
    }
    template <class R>
    TypeBuilder& op(const std::string& name, R (T::*m)(std::string)) {
        return addOp(name, OpArg::Text, [m](void* s, const OpArg& a) { (static_cast<T*>(s)->*m)(a.s); });
    }

    /// A static operation: `fn` takes nothing, an int or a const std::string&.
    TypeBuilder& staticOp(const std::string& name, std::function<void()> fn) {
        return addStaticOp(name, OpArg::None, [fn](void*, const OpArg&) { fn(); });
    }
    TypeBuilder& staticOpInt(const std::string& name, std::function<void(int)> fn) {
        return addStaticOp(name, OpArg::Int, [fn](void*, const OpArg& a) { fn(static_cast<int>(a.i)); });
    }
    TypeBuilder& staticOpText(const std::string& name, std::function<void(const std::string&)> fn) {
        return addStaticOp(name, OpArg::Text, [fn](void*, const OpArg& a) { fn(a.s); });
    }

    /// The field (or static field) declared last takes only numbers from `min` to `max`, each
    /// element of a vector or list too; the content check refuses others:
    ///     t.field("fontSize", &Text::fontSize).range(1, 400);
    TypeBuilder& range(double min, double max) {
        FieldInfo& f = last();
        f.hasRange = true;
        f.min = min;
        f.max = max;
        return *this;
    }
    /// The field declared last holds an address for the system browser: only absolute http(s)
    /// addresses with a host, or the empty text, are accepted.
    TypeBuilder& link() {
        last().isLink = true;
        return *this;
    }
    /// Objects may hold more than one component of this type.
    TypeBuilder& allowMany() {
        info_.allowsMany = true;
        return *this;
    }

    /// Static state to put back when a new launch starts (a new Engine in the same process).
    TypeBuilder& onNewRun(std::function<void()> fn) {
        info_.resetStatics.push_back(std::move(fn));
        return *this;
    }

private:
    FieldInfo& last() {
        if (lastStatic_ ? info_.staticFields.empty() : info_.fields.empty())
            throw std::logic_error(info_.name + ": range() or link() before any field");
        return lastStatic_ ? info_.staticFields.back() : info_.fields.back();
    }
    template <class F>
    FieldInfo makeField(const std::string& name) {
        FieldInfo f;
        f.name = name;
        f.typeName = Codec<F>::typeName();
        f.kind = Codec<F>::kind;
        f.owner = &info_;
        return f;
    }
    TypeBuilder& addOp(const std::string& name, OpArg::Kind k, std::function<void(void*, const OpArg&)> fn) {
        info_.ops.push_back(OpInfo{name, k, false, &info_, std::move(fn)});
        return *this;
    }
    TypeBuilder& addStaticOp(const std::string& name, OpArg::Kind k, std::function<void(void*, const OpArg&)> fn) {
        info_.staticOps.push_back(OpInfo{name, k, true, &info_, std::move(fn)});
        return *this;
    }
    TypeInfo& info_;
    bool lastStatic_ = false;
};

// ---- Registry templates ----

template <class T>
TypeInfo& Registry::component(const std::string& name) {
    static_assert(std::is_base_of_v<Component, T>);
    TypeInfo& info = add(name, TypeInfo::ComponentType, typeid(T));
    info.create = [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
    info.clone = [](const Component& c) {
        return std::unique_ptr<Component>(std::make_unique<T>(static_cast<const T&>(c)));
    };
    info.cast = [](Component* c) -> void* { return c ? dynamic_cast<T*>(c) : nullptr; };
    TypeBuilder<T> b(info);
    if constexpr (requires { T::describe(b); }) T::describe(b);
    return info;
}

template <class T>
TypeInfo& Registry::singleton(const std::string& name, std::function<T&()> instanceFn) {
    TypeInfo& info = add(name, TypeInfo::SingletonType, typeid(T));
    info.instance = [instanceFn]() -> void* { return &instanceFn(); };
    TypeBuilder<T> b(info);
    if constexpr (requires { T::describe(b); }) T::describe(b);
    return info;
}

template <class T>
TypeInfo& Registry::record(const std::string& name) {
    TypeInfo& info = add(name, TypeInfo::RecordType, typeid(T));
    TypeBuilder<T> b(info);
    T::describe(b);
    return info;
}

template <class T>
std::string RecordCodec<T>::typeName() {
    const TypeInfo* info = Registry::get().of<T>();
    return info ? info->name : "record";
}

template <class T>
void RecordCodec<T>::read(T& v, const Json& j, ReadContext& ctx) {
    const TypeInfo* info = Registry::get().of<T>();
    if (!info) throw ContentError("record type not registered");
    if (!j.is_object()) throw ContentError("expected an object of " + info->name + " fields, found " + shownValue(j));
    for (auto& [key, value] : j.items()) {
        const FieldInfo* f = info->field(key);
        if (!f) throw ContentError("unknown field of " + info->name, key);
        try {
            f->read(&v, value, ctx);
        } catch (ContentError& e) {
            e.where = key + (e.where.empty() || e.where[0] == '[' ? "" : ".") + e.where;
            throw;
        }
    }
}

template <class T>
Json RecordCodec<T>::write(const T& v) {
    Json o = Json::object();
    if (const TypeInfo* info = Registry::get().of<T>())
        for (auto& f : info->fields) o[f.name] = f.write(&v);
    return o;
}

template <class T>
void RecordCodec<T>::remap(T& v, const RemapTable& t) {
    if (const TypeInfo* info = Registry::get().of<T>())
        for (auto& f : info->fields)
            if (f.remap) f.remap(&v, t);
}

}  // namespace bh
