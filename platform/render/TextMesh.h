#pragma once
// A line (or lines, split at '\n') of text in the world, drawn with the render system's fonts. The
// object's position is the anchor point; the text is characterSize world units per line, times the
// transform's lossy y scale, so a scale tween grows it.

#include "platform/core/Math.h"
#include "platform/render/TextAnchor.h"
#include "platform/scene/Component.h"
#include "platform/tween/Fadeable.h"

#include <string>

namespace sk {

class TextMesh : public Component, public Fadeable {
    SK_COMPONENT(TextMesh)
    std::string text;
    /// World units of one line's height.
    float characterSize = 1;
    Color color{1, 1, 1, 1};
    TextAnchor anchor = TextAnchor::MiddleCenter;
    bool bold = false;
    /// Draw order among objects at the same depth: higher draws on top.
    int sortingOrder = 0;
    /// Bit number (0..31) tested against Camera::cullingMask.
    int layer = 0;

    float fadeAlpha() const override { return color.a; }
    void setFadeAlpha(float alpha) override { color.a = alpha; }

    void awake() override;
};

} // namespace sk
