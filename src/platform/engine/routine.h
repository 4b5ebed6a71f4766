// Timed routines: C++20 coroutines that wait in game time.
//
//     Routine Fader::fadeLater() {
//         co_await wait(0.5);      // 0.5 s of game time (stands still at time scale 0)
//         co_await nextFrame();
//         ...
//     }
//     startRoutine(fadeLater());
//
// A routine belongs to the component that started it and ends (its frame is destroyed) when that
// component's object is deactivated or destroyed. Write routines as member functions: `this` stays
// valid for as long as the routine can run. Do not write them as capturing lambdas.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

namespace bh {

class Routine {
public:
    struct promise_type {
        uint64_t id = 0;  // set by the engine when the routine is started
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
        std::exception_ptr error;
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }

    /// Gives up ownership of the coroutine frame (the engine takes it).
    Handle release() { return std::exchange(handle_, {}); }

private:
    Handle handle_;
};

/// Awaitable: resume after `seconds` of game time (scaled).
struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

/// Awaitable: resume after `seconds` of real time (unscaled).
struct WaitRealSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

/// Awaitable: resume in the next frame.
struct WaitNextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

inline WaitSeconds wait(double seconds) { return {seconds}; }
inline WaitRealSeconds waitRealtime(double seconds) { return {seconds}; }
inline WaitNextFrame nextFrame() { return {}; }

}  // namespace bh
