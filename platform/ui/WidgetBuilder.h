#pragma once
// Builds widget trees for scene content: groups, sprites, labels and button bindings, placed relative to
// their parent in canvas units.
//
//   WidgetBuilder b(rt);
//   SceneObject& prompt = b.group("SorryPrompt", &parent, {0, 0});
//   SceneObject& ok = b.sprite("OkBtn", &prompt, {0, -200}, {300, 100}, okTexture, 310);
//   b.bind(ok, parent, "SorryOk");

#include "platform/scene/Runtime.h"
#include "platform/ui/UiWidget.h"

#include <memory>
#include <string>

namespace sk {

class WidgetBuilder {
public:
    explicit WidgetBuilder(Runtime& rt) : m_rt(rt) {}

    /// An empty object at a position relative to its parent.
    SceneObject& group(const char* name, SceneObject* parent, Vec2 at) {
        SceneObject& o = m_rt.createObject(name, parent);
        o.transform().localPosition = {at.x, at.y, 0};
        return o;
    }

    /// A sprite (a plain rectangle of `color` without a texture).
    SceneObject& sprite(const char* name, SceneObject* parent, Vec2 at, Vec2 size,
                        std::shared_ptr<Texture> tex, int depth, Color color = Color::white()) {
        SceneObject& o = group(name, parent, at);
        o.addComponent<UiSprite>([&](UiSprite& s) {
            s.texture = std::move(tex);
            s.size = size;
            s.depth = depth;
            s.color = color;
        });
        return o;
    }

    SceneObject& label(const char* name, SceneObject* parent, Vec2 at, Vec2 size, std::string text,
                       float fontSize, int depth, Color color, bool bold,
                       TextAnchor alignment = TextAnchor::MiddleCenter) {
        SceneObject& o = group(name, parent, at);
        o.addComponent<UiLabel>([&](UiLabel& l) {
            l.text = std::move(text);
            l.size = size;
            l.fontSize = fontSize;
            l.depth = depth;
            l.color = color;
            l.bold = bold;
            l.alignment = alignment;
        });
        return o;
    }

    /// Makes `button` call the named method on the components of `target` when tapped.
    void bind(SceneObject& button, SceneObject& target, const char* method) {
        button.addComponent<UiButton>([&](UiButton& b) {
            b.target = target;
            b.method = method;
        });
    }

    Runtime& runtime() const { return m_rt; }

private:
    Runtime& m_rt;
};

} // namespace sk
