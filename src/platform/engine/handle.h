// Safe references to scene objects and components.
//
// Objects and components are owned by the engine and freed at the end of the frame in which they are
// destroyed. Game code keeps `Ref<T>` handles to them: a handle to something that has been freed
// reads as empty instead of pointing at freed memory, and using an empty handle throws
// `MissingReference`, which the engine catches around every component call and logs.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace bh {

/// Thrown when an empty or stale reference is used; the engine logs it and carries on.
struct MissingReference : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Base of everything a `Ref` can point at: carries the shared "still alive" flag.
class Lifetime {
public:
    Lifetime() : alive_(std::make_shared<bool>(true)) {}
    // A copy is a new thing with its own flag.
    Lifetime(const Lifetime&) : alive_(std::make_shared<bool>(true)) {}
    Lifetime& operator=(const Lifetime&) { return *this; }
    virtual ~Lifetime() { *alive_ = false; }

    const std::shared_ptr<bool>& lifeToken() const { return alive_; }

private:
    std::shared_ptr<bool> alive_;
};

/// A handle to an object or component that detects its destruction.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : ptr_(p), alive_(p ? p->lifeToken() : nullptr) {}
    Ref(T& p) : Ref(&p) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(const std::unique_ptr<U>& p) : Ref(p.get()) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& o) : Ref(o.get()) {}

    /// The target, or nullptr when unset or freed.
    T* get() const { return (ptr_ && alive_ && *alive_) ? ptr_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const { return &deref(); }
    T& operator*() const { return deref(); }

    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }

    void reset() {
        ptr_ = nullptr;
        alive_.reset();
    }

private:
    T& deref() const {
        if (T* p = get()) return *p;
        throw MissingReference(ptr_ ? "reference to a destroyed object" : "reference not set");
    }

    T* ptr_ = nullptr;
    std::shared_ptr<bool> alive_;
};

}  // namespace bh
