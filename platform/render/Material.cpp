/*
 * Keeps the main texture slot in its own member and every other property in a map, behind one
 * lookup by name. Setters go through slot(), which creates a missing entry; getters go through
 * findSlot(), which never does and lets them return defaults.
 */
#include "platform/render/Material.h"

namespace sk {

Material::Material(std::shared_ptr<Texture> mainTexture, std::string name_) : name(std::move(name_)) {
    m_main.texture = std::move(mainTexture);
}

Material::Slot& Material::slot(std::string_view property) {
    if (property == kMainTex) {
        return m_main;
    }
    auto it = m_others.find(property);
    // The map's transparent comparison searches with the view itself, so a string is built only
    // for a new name.
    if (it == m_others.end()) {
        it = m_others.emplace(std::string(property), Slot{}).first;
    }
    return it->second;
}

const Material::Slot* Material::findSlot(std::string_view property) const {
    if (property == kMainTex) {
        return &m_main;
    }
    auto it = m_others.find(property);
    return it == m_others.end() ? nullptr : &it->second;
}

void Material::setTexture(std::string_view property, std::shared_ptr<Texture> texture) {
    // A null texture still creates the slot, so hasProperty() is true afterwards.
    slot(property).texture = std::move(texture);
}

std::shared_ptr<Texture> Material::texture(std::string_view property) const {
    const Slot* s = findSlot(property);
    return s ? s->texture : nullptr;
}

void Material::setTextureOffset(std::string_view property, Vec2 offset) {
    slot(property).offset = offset;
}

Vec2 Material::textureOffset(std::string_view property) const {
    const Slot* s = findSlot(property);
    return s ? s->offset : Vec2{0, 0};
}

void Material::setTextureScale(std::string_view property, Vec2 scale) {
    slot(property).scale = scale;
}

Vec2 Material::textureScale(std::string_view property) const {
    const Slot* s = findSlot(property);
    return s ? s->scale : Vec2{1, 1};
}

bool Material::hasProperty(std::string_view property) const {
    // Always true for the main texture, even with none set.
    return findSlot(property) != nullptr;
}

} // namespace sk
