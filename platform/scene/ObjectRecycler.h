#pragma once
// Keeps the memory of destroyed objects and components for the objects made after them, so that a game
// that spawns and destroys copies of its templates all the time allocates nothing once it has run for a
// while. Nothing of a kept object's previous life stays: a component is given a new component's fields
// when it is kept and the original's fields when it is reused; an object gets a new id, name and
// transform. Only memory is reused (names and containers keep their capacity), never identity: ids,
// generations and serials are handed out by the runtime exactly as for new objects.

#include "platform/scene/SceneObject.h"

#include <memory>
#include <typeindex>
#include <vector>

namespace sk {

class ObjectRecycler {
public:
    /// Most objects, and most components of one type, kept at a time; more are freed.
    static constexpr size_t kMaxSpares = 64;

    /// A kept object with no components, children or parent (the caller gives it its id and name), or
    /// null when there is none.
    std::unique_ptr<SceneObject> takeObject();
    /// A copy of `original` not yet attached: a kept component of its type given its fields, or a clone.
    std::unique_ptr<Component> copyOf(const Component& original);
    /// Keeps a destroyed object (already taken out of the scene) and its components; components of a
    /// type that cannot be reused, and whatever is beyond kMaxSpares, are freed now.
    void keep(std::unique_ptr<SceneObject> obj);
    /// Makes sure that one copy of the object and its subtree can be made from kept memory, so that the
    /// first spawn of a template allocates nothing either.
    void prepareFor(const SceneObject& original);
    /// Gives an object room for the components, children and name of any node of the templates
    /// prepared for, so that it can later be kept and reused for any of them without growing.
    void makeRoom(SceneObject& obj) const;
    /// Frees everything kept.
    void clear();

    size_t objectCount() const { return m_objects.size(); }
    size_t componentCount() const;

private:
    struct TypeSpares {
        std::type_index type;
        std::vector<std::unique_ptr<Component>> spares;
    };
    TypeSpares& sparesOf(const Component& c);
    void keepComponent(std::unique_ptr<Component> c);

    std::vector<std::unique_ptr<SceneObject>> m_objects;
    size_t m_componentRoom = 0; ///< most components, children and name length of a template's node
    size_t m_childRoom = 0;
    size_t m_nameRoom = 0;
    std::vector<TypeSpares> m_components; ///< one entry per type met; a game has a few dozen
};

} // namespace sk
