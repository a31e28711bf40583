#pragma once
// What a renderer draws with: texture properties (each with an offset and a scale for scrolling and
// tiling) and a tint colour. Materials are shared through std::shared_ptr<Material>: changing a
// shared material shows on every renderer using it; Renderer::material() gives an object its own copy.

#include "platform/core/Math.h"
#include "platform/render/Texture.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace sk {

class Material {
public:
    /// Name of the main texture property, the one renderers draw.
    static constexpr std::string_view kMainTex = "_MainTex";

    Material() = default;
    explicit Material(std::shared_ptr<Texture> mainTexture, std::string name = {});

    std::shared_ptr<Texture> mainTexture() const { return m_main.texture; }
    void setMainTexture(std::shared_ptr<Texture> texture) { m_main.texture = std::move(texture); }

    /// Texture properties by name; "_MainTex" is the main texture. An unknown name reads as none.
    void setTexture(std::string_view property, std::shared_ptr<Texture> texture);
    std::shared_ptr<Texture> texture(std::string_view property) const;
    /// Offset added to the texture coordinates, in texture units (1 = one image); never wrapped.
    void setTextureOffset(std::string_view property, Vec2 offset);
    Vec2 textureOffset(std::string_view property) const;
    /// Tiling: how many images fit across the drawn quad.
    void setTextureScale(std::string_view property, Vec2 scale);
    Vec2 textureScale(std::string_view property) const;
    bool hasProperty(std::string_view property) const;

    Color color{1, 1, 1, 1};
    std::string name;

private:
    struct Slot {
        std::shared_ptr<Texture> texture;
        Vec2 offset{0, 0};
        Vec2 scale{1, 1};
    };
    Slot& slot(std::string_view property);
    const Slot* findSlot(std::string_view property) const;

    Slot m_main;
    std::map<std::string, Slot, std::less<>> m_others;
};

} // namespace sk
