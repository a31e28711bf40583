#pragma once
// Base of everything attached to a scene object. The runtime calls the hooks in this order:
// awake (object created active, or first activated) -> onEnable -> start (once, in the first frame in
// which the component is enabled and its object active) -> update / lateUpdate / onGUI every frame ->
// onContact, onBecameInvisible as they happen -> onDisable -> onDestroy.
//
// Every concrete component starts its body with SK_COMPONENT(ClassName).

#include "platform/core/Math.h"
#include "platform/scene/Handle.h"
#include "platform/scene/NamedMethod.h"
#include "platform/scene/Routine.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>

namespace sk {

class Collider;
class DeviceLog;
class InputState;
class Random;
class Runtime;
class Settings;
class Transform;
struct Time;

class Component {
public:
    Component() = default;
    Component(const Component& o) : m_enabled(o.m_enabled) {}
    virtual ~Component() = default;

    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    // Reached only by a component without an update of its own (none calls these up): the runtime then
    // stops calling it, which spares the frame a call and a walk up the hierarchy per component.
    virtual void update() { m_lacks |= kLacksUpdate; }
    virtual void lateUpdate() { m_lacks |= kLacksLateUpdate; }
    virtual void onGUI() { m_lacks |= kLacksGui; }
    /// Another collider started touching one of this object's colliders.
    virtual void onContact(Collider& /*other*/) {}
    /// The object's renderer went from seen by some camera to seen by none.
    virtual void onBecameInvisible() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}

    virtual std::string_view typeName() const = 0;
    virtual std::unique_ptr<Component> clone() const = 0;
    /// True when a destroyed component of this type can be kept and reused for a later copy (its type
    /// has a copy assignment and a default constructor), so spawning it again allocates nothing.
    virtual bool reusable() const = 0;
    /// For a reusable type: gives this component the fields of `from` (of the same type) by copy
    /// assignment, which keeps the capacity of its containers; with null, the fields of a new component.
    virtual void reassign(const Component* from) = 0;
    virtual std::span<const NamedMethod> namedMethods() const { return {}; }
    const NamedMethod* findMethod(std::string_view name) const;

    bool enabled() const { return m_enabled; }
    /// Enabling or disabling raises onEnable/onDisable when the object is active.
    void setEnabled(bool enabled);
    /// Enabled and its object active in the hierarchy.
    bool isActiveAndEnabled() const;
    bool started() const { return m_started; }

    SceneObject& object() const;
    ObjectRef objectRef() const;
    Transform& transform() const;
    Runtime& runtime() const;
    uint64_t serial() const { return m_serial; }

    // Conveniences over the runtime, for the component's own code.
    const Time& time() const;
    const InputState& input() const;
    Random& random() const;
    DeviceLog& log() const;
    const Settings& settings() const;

    /// Calls the named method once after `delay` seconds of scaled time.
    void invoke(std::string_view method, float delay);
    /// Calls the named method after `first` seconds, then every `interval` seconds.
    void invokeRepeating(std::string_view method, float first, float interval);
    /// Cancels this component's timed calls (all of them, or those of one method).
    void cancelInvoke(std::string_view method = {});
    /// Starts a routine owned by this component; its first part runs at once. Returns an id for stopRoutine.
    uint64_t startRoutine(Routine routine);
    /// Starts the routine declared under this name (SK_ROUTINE).
    uint64_t startRoutine(std::string_view name);
    void stopRoutine(uint64_t id);
    void stopAllRoutines();

protected:
    /// Copies what a copy constructs: the enabled flag. The runtime state is the runtime's to reset.
    Component& operator=(const Component& o) {
        m_enabled = o.m_enabled;
        return *this;
    }

private:
    friend class Runtime;
    friend class SceneObject;
    friend class ObjectRecycler;
    Runtime* m_rt = nullptr;
    SceneObject* m_object = nullptr;
    uint64_t m_serial = 0;
    static constexpr uint8_t kLacksUpdate = 1, kLacksLateUpdate = 2, kLacksGui = 4;
    uint8_t m_lacks = 0; ///< the per-frame calls found to be the empty ones above
    bool m_enabled = true;
    bool m_awoken = false;
    bool m_started = false;
    bool m_enabledCalled = false; ///< onEnable was the last of onEnable/onDisable raised
    bool m_destroyed = false;
};

namespace detail {
/// A destroyed component is reused by copy assignment onto it. A component class whose copy
/// constructor or destructor does more than copy or free its fields must declare its copy assignment
/// to match, or delete it (then its components are freed and cloned as usual).
template <class T>
inline constexpr bool kReusableComponent = std::is_copy_assignable_v<T>&& std::is_default_constructible_v<T>;

template <class T> void reassignComponent(T& self, const Component* from) {
    if constexpr (kReusableComponent<T>) {
        static const T blank{};
        self = from ? static_cast<const T&>(*from) : blank;
    } else {
        (void)self;
        (void)from;
    }
}
} // namespace detail

} // namespace sk

// Starts a component class: declares its typeName(), clone() and reuse, and leaves the class in a
// public: section, so the scene fields written after it are public. Write private: before anything else.
#define SK_COMPONENT(Class)                                                                                  \
public:                                                                                                      \
    std::string_view typeName() const override {                                                             \
        return #Class;                                                                                       \
    }                                                                                                        \
    std::unique_ptr<::sk::Component> clone() const override {                                                \
        return std::make_unique<Class>(*this);                                                               \
    }                                                                                                        \
    bool reusable() const override {                                                                         \
        return ::sk::detail::kReusableComponent<Class>;                                                      \
    }                                                                                                        \
    void reassign(const ::sk::Component* from) override {                                                    \
        ::sk::detail::reassignComponent<Class>(*this, from);                                                 \
    }
