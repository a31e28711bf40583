#include "app/InputScript.h"

#include "app/CommandLine.h"
#include "platform/core/Error.h"
#include "platform/input/ScriptedInput.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Renderer.h"
#include "platform/scene/Runtime.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/UiSystem.h"
#include "platform/ui/UiWidget.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace sk::app {

namespace {

// Where an active object of that name is on the screen, in pixels from the bottom-left corner: the centre
// of a button or widget, or where the first camera that shows a drawn object puts it.
std::optional<Vec2> screenPointOf(Runtime& rt, std::string_view name) {
    SceneObject* obj = rt.find(std::string(name));
    if (!obj || !obj->activeInHierarchy()) {
        return std::nullopt;
    }
    const UiCanvas canvas = rt.system<UiSystem>().canvas();
    std::optional<Rect> r;
    if (const auto* button = obj->getComponent<UiButton>()) {
        r = button->pixelRect(canvas);
    } else if (const auto* widget = obj->getComponent<UiWidget>()) {
        r = widget->pixelRect(canvas);
    }
    if (r) { // its rectangle is from the top-left corner
        return Vec2{r->x + r->width / 2, canvas.screen.y - (r->y + r->height / 2)};
    }
    const auto* drawn = obj->getComponent<Renderer>();
    if (!drawn) {
        return std::nullopt;
    }
    // The first camera (by depth) that shows it: the scene's own view of its controls.
    const std::vector<Camera*>& cameras = rt.system<RenderSystem>().activeCameras();
    for (auto c = cameras.begin(); c != cameras.end(); ++c) {
        if (drawn->layer >= 0 && drawn->layer < 32 && ((*c)->cullingMask >> drawn->layer & 1u) != 0) {
            const Vec3 p = (*c)->worldToScreenPoint(obj->transform().position());
            return Vec2{p.x, p.y};
        }
    }
    return std::nullopt;
}

} // namespace

bool loadInputScript(const CommandLine& cl, Runtime& rt, ScriptedInput& script) {
    if (cl.inputScript.empty()) {
        return true;
    }
    try {
        script = ScriptedInput::load(cl.inputScript);
    } catch (const EngineError& e) {
        std::fprintf(stderr, "skarvel: %s\n", e.what());
        return false;
    }
    findTapTargets(script, rt);
    return true;
}

void findTapTargets(ScriptedInput& script, Runtime& rt) {
    script.setLocator([&rt](std::string_view name) {
        const std::optional<Vec2> at = screenPointOf(rt, name);
        if (!at) {
            rt.log().write("input script: nothing named \"" + std::string(name) +
                           "\" on the screen to tap at frame " + std::to_string(rt.time().frameCount));
        }
        return at;
    });
}

} // namespace sk::app
