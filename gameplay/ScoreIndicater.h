#pragma once
// The run's score and fuel, counted per rendered frame: every frame of play adds a point and burns a
// unit of fuel. The counters are class-wide so the car can add fuel and stop the counting and the
// game-over screen can read the final score; they keep their values across a scene reload until the
// component starts again. An empty tank ends the run.
//
// Sits on GameController's scoreObj, disabled in the scene until play begins.

#include "platform/render/TextMesh.h"
#include "platform/scene/Component.h"
#include "platform/scene/SceneObject.h"

namespace sk {

class ScoreIndicater : public Component {
    SK_COMPONENT(ScoreIndicater)

    Ref<TextMesh> ScoreCountText;
    static thread_local int ScoreCount;
    static thread_local bool isScoreCount;
    Ref<TextMesh> FuelCountText;
    static thread_local int FuelCount;

    /// A full tank, score 0, counting.
    void start() override;
    /// Shows the values from before this frame's change, counts, and ends the run on an empty tank.
    void update() override;
};

} // namespace sk
