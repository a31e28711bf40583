/*
 * Stores destroyed objects and components as spares and hands them out again when a copy is made.
 * keep() takes a dead object apart, blanks each reusable component and files it under its dynamic
 * type, then stores the bare object. takeObject() and copyOf() take from those stores, and
 * copyOf() falls back to clone() when it finds no spare. prepareFor() fills the same stores ahead
 * of need by making objects and clones and passing them through the ordinary keeping path.
 */
#include "platform/scene/ObjectRecycler.h"

#include <algorithm>
#include <utility>

namespace sk {

namespace {
constexpr size_t kCloneSuffix = 7; // "(Clone)", added to the name of an instantiated copy
}

std::unique_ptr<SceneObject> ObjectRecycler::takeObject() {
    if (m_objects.empty()) {
        return nullptr;
    }
    std::unique_ptr<SceneObject> obj = std::move(m_objects.back());
    m_objects.pop_back();
    return obj;
}

ObjectRecycler::TypeSpares& ObjectRecycler::sparesOf(const Component& c) {
    const std::type_index type(typeid(c));
    for (TypeSpares& s : m_components) {
        if (s.type == type) {
            return s;
        }
    }
    m_components.push_back({type, {}});
    // The returned reference points into m_components, so it holds only until another new type is
    // added.
    m_components.back().spares.reserve(4);
    return m_components.back();
}

std::unique_ptr<Component> ObjectRecycler::copyOf(const Component& original) {
    if (original.reusable()) {
        const std::type_index type(typeid(original));
        for (TypeSpares& s : m_components) {
            if (s.type == type && !s.spares.empty()) {
                std::unique_ptr<Component> c = std::move(s.spares.back());
                s.spares.pop_back();
                // Assignment brings over the type's own fields and the enabled flag but none of
                // the runtime's bookkeeping, so the lines below reset that by hand. A leftover
                // m_awoken or m_started would make the runtime skip those hooks on the copy.
                c->reassign(&original);
                c->m_rt = nullptr;
                c->m_object = nullptr;
                c->m_serial = 0;
                c->m_awoken = false;
                c->m_started = false;
                c->m_enabledCalled = false;
                c->m_destroyed = false;
                return c;
            }
        }
    }
    return original.clone();
}

void ObjectRecycler::keepComponent(std::unique_ptr<Component> c) {
    if (!c->reusable()) {
        return;
    }
    TypeSpares& s = sparesOf(*c);
    if (s.spares.size() >= kMaxSpares) {
        return;
    }
    try {
        c->reassign(nullptr); // lets go of what its fields held, as freeing it would
    } catch (...) {
        return;
    }
    c->m_rt = nullptr;
    c->m_object = nullptr;
    c->m_destroyed = true;
    s.spares.push_back(std::move(c));
}

void ObjectRecycler::keep(std::unique_ptr<SceneObject> obj) {
    for (std::unique_ptr<Component>& c : obj->m_components) {
        keepComponent(std::move(c));
    }
    // The loop above moved every component out and left null pointers behind, so the list is
    // cleared before the object is stored.
    obj->m_components.clear();
    obj->m_children.clear();
    obj->m_parent = nullptr;
    if (m_objects.size() < kMaxSpares) {
        makeRoom(*obj);
        if (m_objects.capacity() == 0) {
            m_objects.reserve(kMaxSpares);
        }
        m_objects.push_back(std::move(obj));
    }
}

void ObjectRecycler::makeRoom(SceneObject& obj) const {
    obj.m_components.reserve(m_componentRoom);
    obj.m_children.reserve(m_childRoom);
    obj.m_name.reserve(m_nameRoom);
}

void ObjectRecycler::prepareFor(const SceneObject& original) {
    // The list grows while it is walked, so the loop goes by index and visits the whole subtree
    // level by level.
    std::vector<const SceneObject*> nodes{&original};
    std::vector<std::pair<const Component*, size_t>> needs; // a component of each type, and how many
    for (size_t i = 0; i < nodes.size(); ++i) {
        const SceneObject& node = *nodes[i];
        m_componentRoom = std::max(m_componentRoom, node.m_components.size());
        m_childRoom = std::max(m_childRoom, node.m_children.size());
        m_nameRoom = std::max(m_nameRoom, node.m_name.size() + kCloneSuffix);
        for (const auto& owned : node.m_components) {
            const Component& c = *owned;
            if (c.m_destroyed || !c.reusable()) {
                continue;
            }
            const std::type_index type(typeid(c));
            auto it = std::find_if(needs.begin(), needs.end(),
                                   [&](const auto& n) { return std::type_index(typeid(*n.first)) == type; });
            if (it == needs.end()) {
                // Counts per type over the whole subtree: a root with two children that each carry
                // one component of the same type needs 2 spares of it.
                needs.emplace_back(&c, 1);
            } else {
                ++it->second;
            }
        }
        for (const SceneObject* child : node.m_children) {
            if (!child->m_destroyPending) {
                nodes.push_back(child);
            }
        }
    }
    const size_t wanted = std::min(nodes.size(), kMaxSpares);
    // With three nodes and one spare object, two more are made. They carry an empty id until
    // allocate() reuses them.
    while (m_objects.size() < wanted) {
        keep(std::make_unique<SceneObject>(*original.m_rt, ObjectId{}, std::string()));
    }
    // Spares kept before this template was seen may have less room than it needs, so all of them
    // are grown.
    for (const std::unique_ptr<SceneObject>& spare : m_objects) {
        makeRoom(*spare);
    }
    for (const auto& [example, count] : needs) {
        TypeSpares& s = sparesOf(*example);
        while (s.spares.size() < std::min(count, kMaxSpares)) {
            const size_t before = s.spares.size();
            keepComponent(example->clone());
            // keepComponent() drops a component that fails to be blanked. The count then stays the
            // same, and without this exit the loop would never end.
            if (s.spares.size() == before) {
                break;
            }
        }
    }
}

void ObjectRecycler::clear() {
    m_objects.clear();
    m_components.clear();
}

size_t ObjectRecycler::componentCount() const {
    size_t n = 0;
    for (const TypeSpares& s : m_components) {
        n += s.spares.size();
    }
    return n;
}

} // namespace sk
