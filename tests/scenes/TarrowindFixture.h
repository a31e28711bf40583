#pragma once
// The real game scene on the whole engine, headless: the ad objects the first scene would have left
// (persistent), then "Tarrowind" loaded directly. Input comes from a ScriptedInput timeline.

#include "ads/scene/AdSceneSetup.h"
#include "gameplay/GameController.h"
#include "platform/input/ScriptedInput.h"
#include "platform/render/RenderSystem.h"
#include "platform/ui/UiCanvas.h"
#include "scenes/Tarrowind.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace sktest {

class TarrowindFixture : public ::testing::Test {
protected:
    explicit TarrowindFixture(bool drawing = false, int width = 450, int height = 800)
        : engine({.width = width, .height = height, .drawing = drawing}) {
        // No configuration server in tests: the ad lists stay empty and no ad is ever served.
        engine->settings().set("adconfig.base-url", "http://127.0.0.1:9");
        sk::addAdObjects(*engine);
        sk::registerTarrowind(*engine);
        engine->setInputSource(&script);
    }
    ~TarrowindFixture() override { engine->setInputSource(nullptr); }

    void load() { engine->loadSceneNow(sk::kTarrowindScene); }

    sk::GameController& gc() {
        sk::SceneObject* o = engine->find(sk::GameController::ObjectName);
        if (!o) {
            throw std::runtime_error("no GameController");
        }
        return o->requireComponent<sk::GameController>();
    }
    sk::SceneObject& named(const std::string& name) {
        for (sk::SceneObject* o : engine->objects()) {
            if (o->name() == name) {
                return *o;
            }
        }
        throw std::runtime_error("no object named " + name);
    }
    /// The pixel (origin bottom-left) at which the main camera shows the object.
    sk::Vec2 screenOf(const std::string& name) {
        const sk::Vec3 p = gc().MainCam->worldToScreenPoint(named(name).transform().position());
        return {p.x, p.y};
    }
    /// Adds "tap" at the given frame over the named object.
    void tapAt(int64_t frame, const std::string& name) {
        const sk::Vec2 p = screenOf(name);
        script.at(frame, "tap", {std::to_string(p.x), std::to_string(p.y)});
    }
    /// Adds "tap" at the given frame over the centre of a widget on the screen-space canvas.
    void tapWidgetAt(int64_t frame, const sk::SceneObject& widget) {
        const sk::UiCanvas canvas{engine->screenSize()};
        const sk::Vec3 p = widget.transform().position();
        script.at(frame, "tap",
                  {std::to_string(canvas.screen.x * 0.5f + p.x * canvas.scale()),
                   std::to_string(canvas.screen.y * 0.5f + p.y * canvas.scale())});
    }
    void run(int frames, float dt = 1.0f / 60.0f) { engine.run(frames, dt); }
    int64_t frame() { return engine->time().frameCount; }

    TestEngine engine;
    sk::ScriptedInput script;
};

} // namespace sktest
