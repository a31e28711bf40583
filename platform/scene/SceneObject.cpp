/*
 * Maintains the tree of scene objects with their components, and turns stored ids back into live
 * objects or a missing-reference error. Handlers start in two places, attaching a component and
 * changing activation. Both raise awake/onEnable at once, or append to the runtime's build queue
 * while a build scope is open. Activation travels from an object down through its children, while
 * the effective state is computed on demand by walking up the parents.
 */
#include "platform/scene/SceneObject.h"

#include "platform/core/Error.h"
#include "platform/scene/Runtime.h"

#include <algorithm>

namespace sk {

// ObjectRef ------------------------------------------------------------------------------------------

ObjectRef::ObjectRef(SceneObject& obj) : m_rt(&obj.runtime()), m_id(obj.id()) {}

SceneObject* ObjectRef::tryGet() const {
    if (!m_rt || m_id.empty()) {
        return nullptr;
    }
    SceneObject* o = m_rt->resolve(m_id);
    return o;
}

bool ObjectRef::alive() const {
    return tryGet() != nullptr;
}

// Throws where tryGet() returns null, with separate messages for a reference that was never set
// and one whose object is gone.
SceneObject& ObjectRef::get() const {
    if (SceneObject* o = tryGet()) {
        return *o;
    }
    if (!m_rt || m_id.empty()) {
        throw MissingReferenceError("scene reference is not set");
    }
    throw MissingReferenceError("scene reference to a destroyed object (slot " + std::to_string(m_id.index) +
                                ")");
}

void throwStaleComponent(const ObjectRef& obj) {
    if (!obj.alive()) {
        obj.get(); // raises the object's own error
    }
    throw MissingReferenceError("component reference on '" + obj->name() + "' is missing or destroyed");
}

// SceneObject ----------------------------------------------------------------------------------------

SceneObject::SceneObject(Runtime& rt, ObjectId id, std::string name)
    : m_rt(&rt), m_id(id), m_name(std::move(name)), m_transform(*this) {}

SceneObject::~SceneObject() = default;

// Resets a recycled object for a new identity. The old parent's child list is not touched, so the
// object must already be detached from it.
void SceneObject::reuse(ObjectId id, std::string_view name) {
    m_id = id;
    m_name.assign(name);
    m_active = true;
    m_template = false;
    m_persistent = false;
    m_destroyPending = false;
    m_scene = 0;
    m_transform.localPosition = {};
    m_transform.localScale = {1, 1, 1};
    m_parent = nullptr;
    m_children.clear();
    m_components.clear();
}

// One inactive or template ancestor is enough to make the whole subtree inactive, whatever the
// flags below it say.
bool SceneObject::activeInHierarchy() const {
    for (const SceneObject* o = this; o; o = o->m_parent) {
        if (!o->m_active || o->m_template) {
            return false;
        }
    }
    return true;
}

void SceneObject::setActive(bool active) {
    if (active == m_active) {
        return;
    }
    const bool before = activeInHierarchy();
    m_active = active;
    const bool after = activeInHierarchy();
    // Under an inactive parent both values are false, so the flag changes but no handler runs.
    if (before != after) {
        raiseActivation(after);
    }
}

void SceneObject::raiseActivation(bool nowActive) {
    // Children whose own flag is off do not change state with their parent.
    for (auto& c : m_components) {
        if (c->m_destroyed) {
            continue;
        }
        if (nowActive) {
            if (m_rt->m_building > 0) {
                m_rt->m_buildQueue.push_back(c.get());
            } else {
                m_rt->raiseAwakeEnable(*c);
            }
        } else if (c->m_enabledCalled) {
            // Cleared before the call, so an onDisable that deactivates the object again is not
            // entered twice.
            c->m_enabledCalled = false;
            m_rt->guard(c.get(), "onDisable", [&] { c->onDisable(); });
        }
    }
    // A copy: a handler may re-parent or destroy children.
    std::vector<SceneObject*> children = m_rt->m_objectScratch.take();
    children.assign(m_children.begin(), m_children.end());
    for (SceneObject* child : children) {
        if (child->m_active) {
            child->raiseActivation(nowActive);
        }
    }
    // Returns the list for later use; each level of the recursion takes its own.
    m_rt->m_objectScratch.give(std::move(children));
}

void SceneObject::setParent(SceneObject* parent) {
    if (parent == m_parent) {
        return;
    }
    // The walk starts at the new parent itself, so self-parenting is caught too. With A > B > C,
    // moving A under C visits C, B, then A and throws before anything is changed.
    for (SceneObject* p = parent; p; p = p->m_parent) {
        if (p == this) {
            throw ConfigurationError("cannot parent '" + m_name + "' under its own descendant");
        }
    }
    if (m_parent) {
        std::erase(m_parent->m_children, this);
    }
    m_parent = parent;
    if (parent) {
        parent->m_children.push_back(this);
        m_scene = parent->m_scene;
        m_persistent = parent->m_persistent;
    }
}

// Follows one name per level: "a/b" looks for "a" here, then "b" below it. The first match is
// final, with no return to a later sibling of the same name. An empty path yields this object, and
// inactive children are found too.
SceneObject* SceneObject::findChild(std::string_view path) const {
    const SceneObject* cur = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const SceneObject* next = nullptr;
        for (SceneObject* c : cur->m_children) {
            if (c->m_name == part && !c->m_destroyPending) {
                next = c;
                break;
            }
        }
        if (!next) {
            return nullptr;
        }
        cur = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<SceneObject*>(cur);
}

Component* SceneObject::componentBySerial(uint64_t serial) const {
    for (auto& c : m_components) {
        if (c->m_serial == serial && !c->m_destroyed) {
            return c.get();
        }
    }
    return nullptr;
}

int SceneObject::sendMessage(std::string_view method, float argument) {
    int n = 0;
    // An index stays valid if a called method adds components.
    for (size_t i = 0; i < m_components.size(); ++i) {
        Component* c = m_components[i].get();
        if (!c->m_destroyed && c->findMethod(method)) {
            m_rt->callByName(*c, method, argument);
            // Counts components that declare the method, even when the guarded call fails.
            ++n;
        }
    }
    return n;
}

void SceneObject::attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    // The back pointers must be set before registration and before any handler can run.
    raw->m_rt = m_rt;
    raw->m_object = this;
    m_components.push_back(std::move(c));
    m_rt->registerComponent(raw);
    // On an inactive object nothing is raised now; raiseActivation() does it later.
    if (activeInHierarchy()) {
        if (m_rt->m_building > 0) {
            m_rt->m_buildQueue.push_back(raw);
        } else {
            m_rt->raiseAwakeEnable(*raw);
        }
    }
}

void SceneObject::throwMissingComponent(const char* type) const {
    throw ConfigurationError("object '" + m_name + "' has no component " + type);
}

} // namespace sk
