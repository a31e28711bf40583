#pragma once
// Anything whose alpha a fade tween can drive: renderers, text meshes, UI widgets.

namespace sk {

class Fadeable {
public:
    virtual ~Fadeable() = default;
    virtual float fadeAlpha() const = 0;
    virtual void setFadeAlpha(float alpha) = 0;
};

} // namespace sk
