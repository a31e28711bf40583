#pragma once
// A node of the scene: a name, an active flag, a transform, children and components.
// Objects live in the runtime's table and are reached from outside through ObjectRef.

#include "platform/scene/Component.h"
#include "platform/scene/Transform.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sk {

class SceneObject {
public:
    SceneObject(Runtime& rt, ObjectId id, std::string name);
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;
    ~SceneObject();

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }

    bool activeSelf() const { return m_active; }
    bool activeInHierarchy() const;
    /// Shows or hides the object and its subtree, raising awake/onEnable or onDisable on its components.
    void setActive(bool active);

    Transform& transform() { return m_transform; }
    const Transform& transform() const { return m_transform; }

    SceneObject* parent() const { return m_parent; }
    /// Re-parents the object, keeping its local position (pass nullptr for the top level).
    void setParent(SceneObject* parent);
    const std::vector<SceneObject*>& children() const { return m_children; }
    /// Descendant by a slash path of child names ("videoBg/okBtn/Label"); nullptr when absent.
    SceneObject* findChild(std::string_view path) const;

    /// Adds a component. `configure` runs before the component's awake, so fields can be set first.
    template <class T, class Configure> T& addComponent(Configure&& configure) {
        auto c = std::make_unique<T>();
        T& ref = *c;
        configure(ref);
        attach(std::move(c));
        return ref;
    }
    template <class T> T& addComponent() {
        return addComponent<T>([](T&) {});
    }
    /// First component of type T (or derived from it), or nullptr.
    template <class T> T* getComponent() const {
        for (auto& c : m_components) {
            if (!c->m_destroyed) {
                if (auto* t = dynamic_cast<T*>(c.get())) {
                    return t;
                }
            }
        }
        return nullptr;
    }
    /// Like getComponent, but a missing component raises ConfigurationError.
    template <class T> T& requireComponent() const {
        if (auto* t = getComponent<T>()) {
            return *t;
        }
        throwMissingComponent(typeid(T).name());
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return m_components; }
    Component* componentBySerial(uint64_t serial) const;

    /// Calls the named method on every component of this object that declares it; returns how many.
    int sendMessage(std::string_view method, float argument = 0);

    ObjectId id() const { return m_id; }
    ObjectRef ref() { return ObjectRef(m_rt, m_id); }
    Runtime& runtime() const { return *m_rt; }

    bool isTemplate() const { return m_template; }
    bool persistent() const { return m_persistent; }
    bool destroyed() const { return m_destroyPending; }

private:
    friend class Runtime;
    friend class Component;
    friend class ObjectRecycler;
    void attach(std::unique_ptr<Component> c);
    /// Makes a kept object (no components, children or parent) a new one with this id and name.
    void reuse(ObjectId id, std::string_view name);
    [[noreturn]] void throwMissingComponent(const char* type) const;
    void raiseActivation(bool nowActive);

    // reuse() gives each field below the value of a new object.
    Runtime* m_rt;
    ObjectId m_id;
    std::string m_name;
    bool m_active = true;
    bool m_template = false;
    bool m_persistent = false;
    bool m_destroyPending = false;
    int m_scene = 0;
    Transform m_transform;
    SceneObject* m_parent = nullptr;
    std::vector<SceneObject*> m_children;
    std::vector<std::unique_ptr<Component>> m_components;
};

/// Typed reference to a component, checked like ObjectRef: the object must be alive and still hold it.
template <class T> class Ref {
public:
    Ref() = default;
    Ref(T& component) // NOLINT(google-explicit-constructor)
        : m_obj(component.object().ref()), m_serial(component.serial()) {}
    Ref(T* component) { // NOLINT(google-explicit-constructor)
        if (component) {
            *this = Ref(*component);
        }
    }

    bool alive() const { return tryGet() != nullptr; }
    explicit operator bool() const { return alive(); }
    T* tryGet() const {
        SceneObject* o = m_obj.tryGet();
        return o ? dynamic_cast<T*>(o->componentBySerial(m_serial)) : nullptr;
    }
    T& get() const;
    T* operator->() const { return &get(); }
    T& operator*() const { return get(); }
    ObjectRef object() const { return m_obj; }

private:
    ObjectRef m_obj;
    uint64_t m_serial = 0;
};

[[noreturn]] void throwStaleComponent(const ObjectRef& obj);

template <class T> T& Ref<T>::get() const {
    if (T* t = tryGet()) {
        return *t;
    }
    throwStaleComponent(m_obj);
}

} // namespace sk
