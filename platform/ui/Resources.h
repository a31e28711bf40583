#pragma once
// The app's named resource assets (GUI skins and textures) that components load by name at run time,
// as a phone app loads them from its packaged resources. Registered by the scene content at start-up.

#include "platform/render/Texture.h"
#include "platform/ui/GuiSkin.h"

#include <map>
#include <memory>
#include <string>

namespace sk {

class Resources {
public:
    void addSkin(const std::string& name, std::shared_ptr<GuiSkin> skin) { m_skins[name] = std::move(skin); }
    void addTexture(const std::string& name, std::shared_ptr<Texture> tex) {
        m_textures[name] = std::move(tex);
    }
    /// The skin of that name, or none when there is no such resource.
    std::shared_ptr<GuiSkin> loadSkin(const std::string& name) const {
        auto it = m_skins.find(name);
        return it == m_skins.end() ? nullptr : it->second;
    }
    std::shared_ptr<Texture> loadTexture(const std::string& name) const {
        auto it = m_textures.find(name);
        return it == m_textures.end() ? nullptr : it->second;
    }

private:
    std::map<std::string, std::shared_ptr<GuiSkin>> m_skins;
    std::map<std::string, std::shared_ptr<Texture>> m_textures;
};

} // namespace sk
