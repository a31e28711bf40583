/*
 * Connects a component to its object and runtime and handles switching it on and off. object() and
 * runtime() turn a missing link into a MissingReferenceError, and the other accessors, timers and
 * routines go through them, so they fail the same way on a detached component. Timers and routines
 * are handed to the Runtime together with the component they belong to.
 */
#include "platform/scene/Component.h"

#include "platform/core/Error.h"
#include "platform/scene/Runtime.h"

namespace sk {

// The first entry with the name wins; null means there is none.
const NamedMethod* Component::findMethod(std::string_view name) const {
    for (const NamedMethod& m : namedMethods()) {
        if (m.name == name) {
            return &m;
        }
    }
    return nullptr;
}

void Component::setEnabled(bool enabled) {
    if (enabled == m_enabled) {
        return;
    }
    // Stored before the checks below, so a component that is off any object or in an inactive
    // hierarchy still remembers the setting, though no callback runs now.
    m_enabled = enabled;
    if (!m_object || m_destroyed || !m_object->activeInHierarchy()) {
        return;
    }
    if (enabled) {
        // While the runtime is building, the component is queued instead of being woken in the
        // middle of the construction.
        if (m_rt->m_building > 0) {
            m_rt->m_buildQueue.push_back(this);
        } else {
            m_rt->raiseAwakeEnable(*this);
        }
    } else if (m_enabledCalled) {
        // Cleared before the callback, so code run from onDisable already finds the component
        // marked as disabled.
        m_enabledCalled = false;
        m_rt->guard(this, "onDisable", [&] { onDisable(); });
    }
}

bool Component::isActiveAndEnabled() const {
    return m_enabled && !m_destroyed && m_object && m_object->activeInHierarchy();
}

SceneObject& Component::object() const {
    if (!m_object) {
        throw MissingReferenceError(std::string("component ") + std::string(typeName()) +
                                    " is not on an object");
    }
    return *m_object;
}
ObjectRef Component::objectRef() const {
    return object().ref();
}
Transform& Component::transform() const {
    return object().transform();
}
Runtime& Component::runtime() const {
    if (!m_rt) {
        throw MissingReferenceError(std::string("component ") + std::string(typeName()) + " has no runtime");
    }
    return *m_rt;
}
const Time& Component::time() const {
    return runtime().time();
}
const InputState& Component::input() const {
    return runtime().input();
}
Random& Component::random() const {
    return runtime().random();
}
DeviceLog& Component::log() const {
    return runtime().log();
}
const Settings& Component::settings() const {
    return runtime().settings();
}

void Component::invoke(std::string_view method, float delay) {
    // Shares addTimer with invokeRepeating; -1 stands where that one passes its interval.
    runtime().addTimer(*this, method, delay, -1.f);
}
void Component::invokeRepeating(std::string_view method, float first, float interval) {
    runtime().addTimer(*this, method, first, interval);
}
void Component::cancelInvoke(std::string_view method) {
    runtime().cancelTimers(*this, method);
}

uint64_t Component::startRoutine(Routine routine) {
    return runtime().startRoutine(*this, std::move(routine));
}

uint64_t Component::startRoutine(std::string_view name) {
    const NamedMethod* m = findMethod(name);
    // A method can be listed without being a routine, so both a missing name and an empty routine
    // entry are refused.
    if (!m || !m->routine) {
        throw ConfigurationError(std::string(typeName()) + " has no routine named \"" + std::string(name) +
                                 "\"");
    }
    // The entry builds the Routine for this component, and the other overload starts it and
    // returns the id that stopRoutine takes.
    return startRoutine(m->routine(*this));
}

void Component::stopRoutine(uint64_t id) {
    runtime().stopRoutine(id);
}
void Component::stopAllRoutines() {
    // Selects by owning component, so no ids are needed.
    runtime().stopRoutines(*this);
}

} // namespace sk
