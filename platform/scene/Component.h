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
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void onGUI() {}
    /// Another collider started touching one of this object's colliders.
    virtual void onContact(Collider& /*other*/) {}
    /// The object's renderer went from seen by some camera to seen by none.
    virtual void onBecameInvisible() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}

    virtual std::string_view typeName() const = 0;
    virtual std::unique_ptr<Component> clone() const = 0;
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

private:
    friend class Runtime;
    friend class SceneObject;
    Runtime* m_rt = nullptr;
    SceneObject* m_object = nullptr;
    uint64_t m_serial = 0;
    bool m_enabled = true;
    bool m_awoken = false;
    bool m_started = false;
    bool m_enabledCalled = false; ///< onEnable was the last of onEnable/onDisable raised
    bool m_destroyed = false;
};

} // namespace sk

// Starts a component class: declares its typeName() and clone(), and leaves the class in a public:
// section, so the scene fields written after it are public. Write private: before anything else.
#define SK_COMPONENT(Class)                                                                                  \
public:                                                                                                      \
    std::string_view typeName() const override {                                                             \
        return #Class;                                                                                       \
    }                                                                                                        \
    std::unique_ptr<::sk::Component> clone() const override {                                                \
        return std::make_unique<Class>(*this);                                                               \
    }
