#pragma once
// Methods started by name (timed calls, tween callbacks, widget buttons, routines). Each component class
// lists them once, next to the class:
//
//   SK_NAMED_METHODS(SK_METHOD(GameController, CreateNewTrafficCar),
//                    SK_METHOD_F(GameController, showScore),
//                    SK_ROUTINE(corvalith_engine, Hide))
//
// The string is the method's own identifier, so the name in code and the name called are one.

#include <span>
#include <string_view>

namespace sk {

class Component;
class Routine;

struct NamedMethod {
    std::string_view name;
    void (*call)(Component&, float) = nullptr; ///< plain method, with or without a float argument
    Routine (*routine)(Component&) = nullptr;  ///< routine method, started with startRoutine(name)
};

} // namespace sk

// The macros take a class and a member name, which cannot stand in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define SK_METHOD(Class, name)                                                                               \
    ::sk::NamedMethod {                                                                                      \
#name, [](::sk::Component & c, float) { static_cast<Class&>(c).name(); }, nullptr                    \
    }
#define SK_METHOD_F(Class, name)                                                                             \
    ::sk::NamedMethod {                                                                                      \
#name, [](::sk::Component & c, float v) { static_cast<Class&>(c).name(v); }, nullptr                 \
    }
#define SK_ROUTINE(Class, name)                                                                              \
    ::sk::NamedMethod {                                                                                      \
#name, nullptr, [](::sk::Component & c) { return static_cast<Class&>(c).name(); }                    \
    }
// NOLINTEND(bugprone-macro-parentheses)
#define SK_NAMED_METHODS(...)                                                                                \
    std::span<const ::sk::NamedMethod> namedMethods() const override {                                       \
        static const ::sk::NamedMethod table[] = {__VA_ARGS__};                                              \
        return table;                                                                                        \
    }
