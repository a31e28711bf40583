/*
 * Moves the bodies, finds the overlapping collider pairs and tells the components of both objects
 * about the new ones, all within the Physics stage. World boxes are computed once per step, after
 * the bodies have moved, and the sorted pair list of the previous step decides which overlaps are
 * new. New contacts are queued as object references and component serials, not pointers, because
 * the handlers called at the end may destroy objects. Ray casts use the collider list and current
 * transforms directly, so they do not depend on the last step.
 */
#include "platform/physics/PhysicsSystem.h"

#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/Runtime.h"
#include "platform/scene/SceneObject.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sk {

namespace {
constexpr size_t kInitialColliders = 256;

bool overlap(const Vec3& aMin, const Vec3& aMax, const Vec3& bMin, const Vec3& bMax) {
    return aMin.x <= bMax.x && bMin.x <= aMax.x && aMin.y <= bMax.y && bMin.y <= aMax.y && aMin.z <= bMax.z &&
           bMin.z <= aMax.z;
}

bool takesPart(const Component& c) {
    return c.isActiveAndEnabled() && !c.object().destroyed();
}

// Distance along a unit direction at which the ray enters the box; false when it never does or starts
// inside it.
bool enterBox(const Vec3& o, const Vec3& d, const Vec3& min, const Vec3& max, float& distance) {
    // Each axis narrows the interval [enter, exit] of distances at which the ray is between that
    // axis's two faces; an empty interval is a miss. From z 0 along (0, 0, 1), a box spanning z 4
    // to 6 gives 4 and 6, so the distance is 4 if the origin's x and y lie within the box.
    float enter = -std::numeric_limits<float>::infinity();
    float exit = std::numeric_limits<float>::infinity();
    const float origin[3] = {o.x, o.y, o.z};
    const float dir[3] = {d.x, d.y, d.z};
    const float lo[3] = {min.x, min.y, min.z};
    const float hi[3] = {max.x, max.y, max.z};
    for (int axis = 0; axis < 3; ++axis) {
        // A ray parallel to these faces never crosses them, so it only has to lie between them.
        // Dividing by zero here could give NaN when the origin is exactly on a face.
        if (dir[axis] == 0.f) {
            if (origin[axis] < lo[axis] || origin[axis] > hi[axis]) {
                return false;
            }
            continue;
        }
        float t1 = (lo[axis] - origin[axis]) / dir[axis];
        float t2 = (hi[axis] - origin[axis]) / dir[axis];
        // Along a negative direction the high face is reached first.
        if (t1 > t2) {
            std::swap(t1, t2);
        }
        enter = std::max(enter, t1);
        exit = std::min(exit, t2);
        if (enter > exit) {
            return false;
        }
    }
    if (enter < 0.f) {
        return false; // behind the origin, or the origin is inside
    }
    distance = enter;
    return true;
}
} // namespace

PhysicsSystem::PhysicsSystem(Runtime& rt) : m_rt(rt) {
    m_colliders.reserve(kInitialColliders);
    m_bodies.reserve(kInitialColliders);
    m_bounds.reserve(kInitialColliders);
    m_touching.reserve(kInitialColliders);
    m_next.reserve(kInitialColliders);
    m_started.reserve(kInitialColliders);
    // Colliders and bodies enabled before the system was added.
    for (SceneObject* o : rt.objects()) {
        for (const auto& c : o->components()) {
            if (c->isActiveAndEnabled()) {
                if (auto* collider = dynamic_cast<Collider*>(c.get())) {
                    addCollider(*collider);
                } else if (auto* body = dynamic_cast<Rigidbody*>(c.get())) {
                    addBody(*body);
                }
            }
        }
    }
}

PhysicsSystem::~PhysicsSystem() = default;

void PhysicsSystem::addCollider(Collider& c) {
    // A collider listed twice would have each new contact with another object's collider queued
    // twice.
    if (std::find(m_colliders.begin(), m_colliders.end(), &c) == m_colliders.end()) {
        m_colliders.push_back(&c);
    }
}

void PhysicsSystem::removeCollider(Collider& c) {
    std::erase(m_colliders, &c);
}

void PhysicsSystem::addBody(Rigidbody& b) {
    // A body listed twice would be moved twice in one step.
    if (std::find(m_bodies.begin(), m_bodies.end(), &b) == m_bodies.end()) {
        m_bodies.push_back(&b);
    }
}

void PhysicsSystem::removeBody(Rigidbody& b) {
    std::erase(m_bodies, &b);
}

void PhysicsSystem::onObjectDestroyed(SceneObject& obj) {
    // Their onDisable has already taken them out; this only guards against a hook that was never raised.
    std::erase_if(m_colliders, [&](Collider* c) { return &c->object() == &obj; });
    std::erase_if(m_bodies, [&](Rigidbody* b) { return &b->object() == &obj; });
}

void PhysicsSystem::onStage(FrameStage stage) {
    if (stage != FrameStage::Physics) {
        return;
    }
    // Bodies move first, so the contacts below reflect this frame's positions.
    integrate(m_rt.time().deltaTime);
    findContacts();
    // Handlers may enable, disable or add colliders: they change only next frame's lists.
    for (size_t i = 0; i < m_started.size(); ++i) {
        report(m_started[i]);
    }
    m_started.clear();
}

void PhysicsSystem::integrate(float dt) {
    for (Rigidbody* b : m_bodies) {
        if (b->isKinematic || !takesPart(*b)) {
            continue;
        }
        // Velocity changes before position, so gravity already acts in the same step: from rest
        // with the default gravity and dt 0.1, velocity.y becomes -0.981 and the object drops
        // 0.0981 units.
        if (b->useGravity) {
            b->velocity += gravity * dt;
        }
        b->transform().translate(b->velocity * dt);
    }
}

void PhysicsSystem::findContacts() {
    const size_t n = m_colliders.size();
    m_bounds.resize(n);
    for (size_t i = 0; i < n; ++i) {
        Bounds& b = m_bounds[i];
        // When valid is false the corners may be stale from an earlier step, so they must not be
        // read.
        b.valid = takesPart(*m_colliders[i]) && m_colliders[i]->worldBounds(b.min, b.max);
        b.object = &m_colliders[i]->object();
    }
    m_next.clear();
    for (size_t i = 0; i < n; ++i) {
        if (!m_bounds[i].valid) {
            continue;
        }
        const Bounds& first = m_bounds[i];
        // Starting after i tests each unordered pair once: 4 colliders give 6 tests.
        for (size_t j = i + 1; j < n; ++j) {
            const Bounds& second = m_bounds[j];
            if (!second.valid || first.object == second.object ||
                !overlap(first.min, first.max, second.min, second.max)) {
                continue;
            }
            Collider* a = m_colliders[i];
            Collider* b = m_colliders[j];
            // Ordering the serials makes a pair independent of list positions. A collider disabled
            // and enabled again between two steps moves to the end of the list, yet its pair still
            // compares equal and is not reported as new.
            const Pair pair{std::min(a->serial(), b->serial()), std::max(a->serial(), b->serial())};
            m_next.push_back(pair);
            // m_touching still holds the previous step's pairs here, in the sorted order that the
            // binary search needs.
            if (!std::binary_search(m_touching.begin(), m_touching.end(), pair)) {
                m_started.push_back({a->objectRef(), b->objectRef(), a->serial(), b->serial()});
            }
        }
    }
    // The sort prepares the next step's search. The swap then makes this step's pairs current and
    // keeps the old buffer for reuse.
    std::sort(m_next.begin(), m_next.end());
    m_touching.swap(m_next);
}

// Gives null when the object is gone or the serial no longer leads to a collider on it.
Collider* PhysicsSystem::resolve(const ObjectRef& obj, uint64_t serial) {
    SceneObject* o = obj.tryGet();
    return o ? dynamic_cast<Collider*>(o->componentBySerial(serial)) : nullptr;
}

void PhysicsSystem::report(const Contact& contact) {
    // Both sides are looked up again before every call: a handler may have destroyed either one.
    const auto tell = [&](const ObjectRef& self, const ObjectRef& other, uint64_t otherSerial) {
        SceneObject* o = self.tryGet();
        // The count is taken once, so components that a handler appends are not told of this
        // contact; removals are caught by the size check in the loop.
        const size_t count = o ? o->components().size() : 0;
        for (size_t k = 0; k < count; ++k) {
            o = self.tryGet();
            Collider* otherCollider = resolve(other, otherSerial);
            if (!o || !otherCollider || k >= o->components().size()) {
                return;
            }
            Component* c = o->components()[k].get();
            m_rt.guard(c, "onContact", [&] { c->onContact(*otherCollider); });
        }
    };
    tell(contact.a, contact.b, contact.bSerial);
    tell(contact.b, contact.a, contact.aSerial);
}

bool PhysicsSystem::raycast(const Ray& ray, RaycastHit& hit) const {
    const float length = ray.direction.length();
    // Zero, NaN and infinite lengths stop here, before the division. A unit direction is what
    // makes enterBox's result a distance in world units.
    if (!(length > 0.f) || !std::isfinite(length)) {
        return false;
    }
    const Vec3 dir = ray.direction * (1.f / length);
    Collider* best = nullptr;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (Collider* c : m_colliders) {
        Vec3 min, max;
        float d = 0;
        // The strict comparison means that of two boxes entered at the same distance, the one
        // earlier in the list wins.
        if (takesPart(*c) && c->worldBounds(min, max) && enterBox(ray.origin, dir, min, max, d) &&
            d < bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    if (!best) {
        return false;
    }
    hit.collider = best;
    hit.object = best->objectRef();
    hit.distance = bestDistance;
    hit.point = ray.origin + dir * bestDistance;
    return true;
}

} // namespace sk
