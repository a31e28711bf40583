#include "app/Engine.h"

#include "app/LeaderboardOverlay.h"

#include "ads/inspector/AdInspector.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioOutput.h"
#include "platform/jni/DesktopActivity.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/render/RenderSystem.h"
#include "platform/services/Application.h"
#if defined(__EMSCRIPTEN__)
#include "platform/services/ServicesWeb.h"
#else
#include "platform/services/Services.h"
#endif
#include "platform/tween/TweenSystem.h"
#include "platform/ui/UiSystem.h"

namespace sk::app {

void installEngine(Runtime& rt, EngineConfig config) {
    // Order matters: systems run in the order they were added at each frame stage.
#if defined(__EMSCRIPTEN__)
    installWebServices(rt); // the same services over fetch and localStorage (the data folder mirrored)
#else
    installDesktopServices(rt); // HTTP client and analytics systems, preference store, application...
#endif
    const std::string data = rt.service<Application>().dataPath();
#if defined(__EMSCRIPTEN__)
    rt.log().attachFile(data + "/device.log"); // the desktop services attach it before opening the store
#endif
    installDesktopActivity(rt, data);
    rt.addSystem<TweenSystem>(rt);
    rt.addSystem<PhysicsSystem>(rt);
    rt.addSystem<RenderSystem>(rt).setDrawingEnabled(config.drawing);
    // Idle unless "ads.inspector" is on; ahead of the widgets, so that it takes the taps while it is open.
    installAdInspector(rt);
    rt.addSystem<UiSystem>(rt);
    rt.addSystem<LeaderboardOverlay>(rt);
    rt.addSystem<AudioMixer>(rt, std::move(config.audio));
}

} // namespace sk::app
