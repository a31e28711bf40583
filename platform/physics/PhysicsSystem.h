#pragma once
// The engine's minimal 3D physics, added once per runtime (rt.addSystem<PhysicsSystem>(rt)) and run at
// FrameStage::Physics. Each frame it
//   1. moves the non-kinematic rigid bodies (gravity into velocity, velocity into position);
//   2. finds the pairs of colliders whose world boxes overlap (touching faces count), leaving out
//      disabled colliders, inactive or destroyed objects and two colliders of the same object;
//   3. reports each pair that was not touching in the previous frame, once, to every component of both
//      objects through Component::onContact(the other collider). A pair is reported again only after it
//      has come apart for at least one frame.
// Every pair is tested (n^2 / 2 box tests), which suits the game's hundred or so colliders.

#include "platform/core/Ray.h"
#include "platform/scene/Handle.h"
#include "platform/scene/System.h"

#include <cstdint>
#include <vector>

namespace sk {

class Collider;
class Rigidbody;
class Runtime;

struct RaycastHit {
    Collider* collider = nullptr;
    ObjectRef object;
    Vec3 point;
    float distance = 0; ///< world units from the ray's origin
};

class PhysicsSystem : public System {
public:
    explicit PhysicsSystem(Runtime& rt);
    ~PhysicsSystem() override;
    PhysicsSystem(const PhysicsSystem&) = delete;
    PhysicsSystem& operator=(const PhysicsSystem&) = delete;

    /// Nearest collider that the ray enters, at any distance, among the enabled colliders of active
    /// objects. A collider around the ray's origin is not hit (the ray starts inside it and never enters
    /// it). False, with `hit` untouched, when the ray hits nothing or its direction is zero.
    bool raycast(const Ray& ray, RaycastHit& hit) const;

    /// Pairs of colliders touching after the last physics step.
    size_t touchingCount() const { return m_touching.size(); }

    Vec3 gravity{0, -9.81f, 0};

    void onStage(FrameStage stage) override;
    void onObjectDestroyed(SceneObject& obj) override;

private:
    friend class Collider;
    friend class Rigidbody;
    void addCollider(Collider& c);
    void removeCollider(Collider& c);
    void addBody(Rigidbody& b);
    void removeBody(Rigidbody& b);

    struct Pair {
        uint64_t first, second; ///< component serials, smaller first
        // NOLINTNEXTLINE(modernize-use-nullptr): the check misreads a defaulted comparison
        auto operator<=>(const Pair&) const = default;
    };
    struct Bounds {
        Vec3 min, max;
        const SceneObject* object = nullptr;
        bool valid = false;
    };
    struct Contact {
        ObjectRef a, b;
        uint64_t aSerial, bSerial;
    };

    void integrate(float dt);
    void findContacts();
    void report(const Contact& contact);
    static Collider* resolve(const ObjectRef& obj, uint64_t serial);

    Runtime& m_rt;
    std::vector<Collider*> m_colliders; ///< in the order they were enabled
    std::vector<Rigidbody*> m_bodies;
    std::vector<Bounds> m_bounds;   ///< per collider, this frame
    std::vector<Pair> m_touching;   ///< sorted
    std::vector<Pair> m_next;       ///< being built
    std::vector<Contact> m_started; ///< new this frame, reported after the search
};

} // namespace sk
