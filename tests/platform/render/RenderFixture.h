/*
 * Builds a runtime with a render system and fills its scene through short calls. A test adds
 * cameras and quads, then steps the runtime to get a picture. Scene changes made after that reach
 * the pixels only with another step.
 */
#pragma once
// Small scenes for the render tests: a runtime with a render system, and helpers that add cameras,
// quads and plain-colour materials.

#include "platform/render/Camera.h"
#include "platform/render/Pixel.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Renderer.h"
#include "platform/render/TextMesh.h"
#include "platform/scene/Runtime.h"

#include <memory>
#include <string>

namespace sktest {

inline std::shared_ptr<sk::Texture> solidTexture(sk::Color c, int w = 1, int h = 1) {
    auto t = std::make_shared<sk::Texture>(w, h, sk::FilterMode::Nearest);
    t->fill(c);
    return t;
}

// A new texture and material are made on every call, so two results never share state.
inline std::shared_ptr<sk::Material> solidMaterial(sk::Color c, std::string name = "solid") {
    return std::make_shared<sk::Material>(solidTexture(c), std::move(name));
}

struct RenderScene {
    sk::Runtime rt;
    // Bound to a system added through rt, so rt has to stay declared first: members are
    // initialised in declaration order.
    sk::RenderSystem& rs;

    RenderScene(int width, int height)
        : rt({.screenWidth = width, .screenHeight = height, .echoLog = false}),
          rs(rt.addSystem<sk::RenderSystem>(rt)) {}

    sk::Camera& camera(sk::Vec3 pos, float size, sk::Rect rect = {0, 0, 1, 1}, float depth = 0,
                       std::string name = "camera") {
        sk::SceneObject& o = rt.createObject(std::move(name));
        o.transform().localPosition = pos;
        return o.addComponent<sk::Camera>([&](sk::Camera& c) {
            c.orthographicSize = size;
            c.rect = rect;
            c.depth = depth;
        });
    }

    // Position and scale are local, so with a parent they are relative to it.
    sk::Renderer& quad(std::string name, sk::Vec3 pos, sk::Vec3 scale, std::shared_ptr<sk::Material> m,
                       sk::SceneObject* parent = nullptr) {
        sk::SceneObject& o = rt.createObject(std::move(name), parent);
        o.transform().localPosition = pos;
        o.transform().localScale = scale;
        return o.addComponent<sk::Renderer>([&](sk::Renderer& r) { r.sharedMaterials = {std::move(m)}; });
    }

    // Tests keep the returned reference and read later pictures through it; comparing two frames
    // needs a copy.
    const sk::Framebuffer& frame() {
        rt.step(1.f / 60);
        return rs.framebuffer();
    }
};

} // namespace sktest
