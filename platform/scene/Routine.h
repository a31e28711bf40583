#pragma once
// Per-frame routines: C++20 coroutines owned by a component and resumed by the runtime once per frame
// (step 4 of the frame) while the thing they wait for has come about.
//
//   sk::Routine Hide() {
//       co_await sk::WaitSeconds{1.0f};
//       hideSplash();
//   }
//   startRoutine(Hide());

#include <coroutine>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace sk {

class Routine {
public:
    enum class Wait { None, NextFrame, Seconds, Until };

    struct promise_type {
        Wait wait = Wait::None;
        double resumeAt = 0; ///< scaled time for Wait::Seconds, filled by the runtime
        float seconds = 0;
        std::function<bool()> condition;
        std::exception_ptr error;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : m_handle(h) {}
    Routine(Routine&& o) noexcept : m_handle(std::exchange(o.m_handle, nullptr)) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            reset();
            m_handle = std::exchange(o.m_handle, nullptr);
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { reset(); }

    Handle release() { return std::exchange(m_handle, nullptr); }
    bool valid() const { return static_cast<bool>(m_handle); }

private:
    void reset() {
        if (m_handle) {
            m_handle.destroy();
            m_handle = nullptr;
        }
    }
    Handle m_handle;
};

/// co_await NextFrame{}: resume in the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept { h.promise().wait = Routine::Wait::NextFrame; }
    void await_resume() const noexcept {}
};

/// co_await WaitSeconds{s}: resume once s seconds of scaled time have passed.
struct WaitSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().wait = Routine::Wait::Seconds;
        h.promise().seconds = seconds;
        h.promise().resumeAt = -1; // set by the runtime from the current time
    }
    void await_resume() const noexcept {}
};

/// What WaitUntil accepts: a callable returning bool, passed either as a named object (an lvalue, copied)
/// or as a temporary that is trivially destructible (a lambda capturing `this`, references or plain
/// pointers).
///
/// Why the second condition: GCC 12 mishandles temporaries with a destructor inside a co_await
/// expression (it destroys them twice, or destroys storage that was never constructed). So
///     co_await WaitUntil{[req] { return req->isDone(); }};   // req a std::shared_ptr: double free
/// is refused at compile time. Safe forms of the same wait:
///     co_await WaitUntil{[r = req.get()] { return r->isDone(); }};  // the frame keeps `req` alive
///     auto done = [req] { return req->isDone(); };
///     co_await WaitUntil{done};                                      // named: nothing to destroy twice
template <class F>
concept UntilCondition = std::is_invocable_r_v<bool, F&> &&
    (std::is_lvalue_reference_v<F> || std::is_trivially_destructible_v<std::remove_cvref_t<F>>);

/// co_await WaitUntil{pred}: resume in the first frame in which pred() holds (checked once per frame).
/// See UntilCondition for the forms pred may take.
struct WaitUntil {
    template <class F>
    requires UntilCondition<F>
    // NOLINTNEXTLINE(bugprone-forwarding-reference-overload): UntilCondition admits no WaitUntil
    explicit WaitUntil(F&& pred) : condition(std::forward<F>(pred)) {}

    std::function<bool()> condition;
    bool await_ready() const { return condition && condition(); }
    void await_suspend(Routine::Handle h) {
        h.promise().wait = Routine::Wait::Until;
        h.promise().condition = std::move(condition);
    }
    void await_resume() const noexcept {}
};

} // namespace sk
