#pragma once
// Checked references to scene objects and components: an index and a generation into the runtime's
// object table, so a reference to a destroyed object is detected instead of dereferenced.

#include <cstdint>

namespace sk {

class Runtime;
class SceneObject;

struct ObjectId {
    uint32_t index = UINT32_MAX;
    uint32_t generation = 0;
    constexpr bool empty() const { return index == UINT32_MAX; }
    constexpr bool operator==(const ObjectId&) const = default;
};

/// A scene reference to an object. Using it when empty or after the object was destroyed raises
/// MissingReferenceError.
class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(Runtime* rt, ObjectId id) : m_rt(rt), m_id(id) {}
    ObjectRef(SceneObject& obj); // NOLINT(google-explicit-constructor): objects convert to their reference

    /// True when the reference names a live object.
    bool alive() const;
    explicit operator bool() const { return alive(); }
    /// The object, or MissingReferenceError.
    SceneObject& get() const;
    SceneObject* operator->() const { return &get(); }
    SceneObject& operator*() const { return get(); }
    /// The object or nullptr.
    SceneObject* tryGet() const;

    ObjectId id() const { return m_id; }
    Runtime* runtime() const { return m_rt; }
    bool operator==(const ObjectRef& o) const { return m_rt == o.m_rt && m_id == o.m_id; }

private:
    Runtime* m_rt = nullptr;
    ObjectId m_id;
};

} // namespace sk
