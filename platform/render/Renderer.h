#pragma once
// Draws its object as a rectangle: the transform's lossy scale (x by y world units) centred on the
// object's position, textured with each material's main texture, offset and tiling, and tinted by the
// material colour. A negative scale mirrors the image. A disabled renderer draws nothing and is not
// visible.
//
// Materials are shared: changing sharedMaterials' contents shows on every renderer using them.
// material() and materials() give this renderer its own copies (made on first access), so that
// changing them touches no other object.

#include "platform/render/Material.h"
#include "platform/scene/Component.h"
#include "platform/tween/Fadeable.h"

#include <memory>
#include <vector>

namespace sk {

class Renderer : public Component, public Fadeable {
    SK_COMPONENT(Renderer)
    Renderer() = default;
    /// A copy (instantiating a template) uses the same materials and has no copies of its own yet.
    Renderer(const Renderer& other);
    /// As the copy: the same materials, no copies of its own (the list keeps its capacity), not visible.
    Renderer& operator=(const Renderer& other);

    std::vector<std::shared_ptr<Material>> sharedMaterials;
    /// sharedMaterials[0], or null when there is none.
    std::shared_ptr<Material> sharedMaterial() const;
    /// Sets sharedMaterials[0] (adding it when the list is empty).
    void setSharedMaterial(std::shared_ptr<Material> material);
    /// This renderer's own copy of material 0, made on first access (ConfigurationError without one).
    std::shared_ptr<Material> material();
    /// This renderer's own copies of all its materials, made on first access.
    std::vector<std::shared_ptr<Material>>& materials();

    /// Seen by at least one camera at the last visibility pass of the frame.
    bool isVisible() const { return m_visible; }
    /// Draw order among objects at the same depth: higher draws on top.
    int sortingOrder = 0;
    /// Bit number (0..31) tested against Camera::cullingMask.
    int layer = 0;

    /// The alpha of material 0's colour (1 without a material).
    float fadeAlpha() const override;
    /// Sets the colour alpha of this renderer's own material copies.
    void setFadeAlpha(float alpha) override;

    void awake() override;

private:
    friend class RenderSystem;
    bool ownsCopy(const std::shared_ptr<Material>& m) const;
    std::shared_ptr<Material> ownCopy(size_t index);

    std::vector<std::shared_ptr<Material>> m_ownCopies;
    bool m_visible = false;
};

} // namespace sk
