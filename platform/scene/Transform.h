#pragma once
// Position and scale of a scene object. Nothing is rotated: world position = parent's world position +
// parent's world scale * local position; world scale = parent's world scale * local scale.

#include "platform/core/Math.h"

namespace sk {

class SceneObject;

class Transform {
public:
    explicit Transform(SceneObject& owner) : m_owner(&owner) {}

    Vec3 localPosition{};
    Vec3 localScale{1, 1, 1};

    Vec3 position() const;
    void setPosition(Vec3 world);
    Vec3 lossyScale() const;
    /// Moves by a world-space offset (no rotation, so own axes are world axes).
    void translate(Vec3 delta) { localPosition += parentScaleInverse(delta); }

private:
    friend class SceneObject;
    Vec3 parentScaleInverse(Vec3 v) const;
    SceneObject* m_owner;
};

} // namespace sk
