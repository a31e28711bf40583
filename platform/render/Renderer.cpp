/*
 * Keeps a renderer's material list and swaps shared entries for private copies on demand. Plain
 * reads go through sharedMaterial() and leave the list alone, while material(), materials() and
 * setFadeAlpha() pass through ownCopy(), which puts the copy into sharedMaterials itself and
 * records it in m_ownCopies. A slot therefore counts as private when its pointer is in that
 * record.
 */
#include "platform/render/Renderer.h"

#include "platform/core/Error.h"
#include "platform/render/RenderSystem.h"
#include "platform/scene/Runtime.h"

#include <algorithm>

namespace sk {

Renderer::Renderer(const Renderer& other)
    : Component(other), Fadeable(other), sharedMaterials(other.sharedMaterials),
      sortingOrder(other.sortingOrder), layer(other.layer) {}

Renderer& Renderer::operator=(const Renderer& other) {
    if (this != &other) {
        Component::operator=(other);
        sharedMaterials = other.sharedMaterials;
        sortingOrder = other.sortingOrder;
        layer = other.layer;
        // With old records kept, a material that both renderers now use could still pass for a
        // private copy and be changed in place.
        m_ownCopies.clear();
        m_visible = false;
    }
    return *this;
}

std::shared_ptr<Material> Renderer::sharedMaterial() const {
    return sharedMaterials.empty() ? nullptr : sharedMaterials.front();
}

void Renderer::setSharedMaterial(std::shared_ptr<Material> material) {
    if (sharedMaterials.empty()) {
        sharedMaterials.push_back(std::move(material));
    } else {
        sharedMaterials.front() = std::move(material);
    }
}

bool Renderer::ownsCopy(const std::shared_ptr<Material>& m) const {
    return std::find(m_ownCopies.begin(), m_ownCopies.end(), m) != m_ownCopies.end();
}

std::shared_ptr<Material> Renderer::ownCopy(size_t index) {
    std::shared_ptr<Material>& slot = sharedMaterials[index];
    // Returning a recorded copy unchanged keeps earlier edits and gives repeated calls the same
    // object.
    if (!slot || ownsCopy(slot)) {
        return slot;
    }
    // Copies replaced in the list since they were made are no longer this renderer's.
    std::erase_if(m_ownCopies, [&](const std::shared_ptr<Material>& c) {
        return std::find(sharedMaterials.begin(), sharedMaterials.end(), c) == sharedMaterials.end();
    });
    // Each slot is copied separately: a list {A, A} becomes two distinct copies, and a material
    // named "Rock" yields "Rock (Instance)".
    auto copy = std::make_shared<Material>(*slot);
    copy->name = slot->name + " (Instance)";
    slot = copy;
    m_ownCopies.push_back(copy);
    return copy;
}

std::shared_ptr<Material> Renderer::material() {
    // ownCopy() indexes without a bounds check and passes null through, so both cases must be
    // stopped here.
    if (!sharedMaterial()) {
        std::string where = object().name();
        throw ConfigurationError("renderer on " + where + " has no material");
    }
    return ownCopy(0);
}

std::vector<std::shared_ptr<Material>>& Renderer::materials() {
    for (size_t i = 0; i < sharedMaterials.size(); ++i) {
        ownCopy(i);
    }
    return sharedMaterials;
}

float Renderer::fadeAlpha() const {
    auto m = sharedMaterial();
    return m ? m->color.a : 1.f;
}

void Renderer::setFadeAlpha(float alpha) {
    for (auto& m : materials()) {
        if (m) {
            m->color.a = alpha;
        }
    }
}

void Renderer::awake() {
    if (auto* rs = runtime().findSystem<RenderSystem>()) {
        rs->add(*this);
    }
}

} // namespace sk
