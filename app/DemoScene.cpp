/*
 * Builds a scene with a camera, a text label and a checkered box whose component moves it sideways
 * while a tween pulses its scale. A repeating named call counts ticks, and each tick updates the
 * label and writes a log line with the box's position. The label is created before the box because
 * the mover is given a reference to it.
 */
#include "app/DemoScene.h"

#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "platform/render/TextMesh.h"
#include "platform/tween/TweenSystem.h"

#include <string>

namespace sk::app {

namespace {

/// Drives its object across the view and back, and counts the timed calls it receives.
class DemoMover : public Component {
    SK_COMPONENT(DemoMover)
public:
    float speed = 6;
    int ticks = 0;
    Ref<TextMesh> label;

    void start() override {
        // The first call comes after half a second and the next ones at the same spacing. The
        // method is given by name, so the string has to agree with the entry in SK_NAMED_METHODS
        // below.
        invokeRepeating("Tick", 0.5f, 0.5f);
        TweenParams pulse;
        pulse.time = 0.6f;
        pulse.loop = LoopType::PingPong;
        pulse.ease = Ease::EaseOutSine;
        // The box is built at scale 3 by 3, so the tween swings it between that and 5 by 5 without
        // end.
        runtime().system<TweenSystem>().scaleTo(objectRef(), {5, 5, 1}, pulse);
    }
    void update() override {
        Vec3 p = transform().position();
        // Scaling by the frame time makes speed a rate in units per second: at 6 and a frame of
        // 1/60 s the box moves 0.1.
        p.x += speed * time().deltaTime;
        if (p.x > 8 || p.x < -8) {
            speed = -speed;
        }
        transform().setPosition(p);
    }
    void Tick() {
        ++ticks;
        // The label is optional; without one the ticks are still counted and logged.
        if (label) {
            label->text = "ticks " + std::to_string(ticks);
        }
        log().write("demo: tick " + std::to_string(ticks) +
                    " at x = " + std::to_string(transform().position().x));
    }
    SK_NAMED_METHODS(SK_METHOD(DemoMover, Tick))
};

std::shared_ptr<Material> checker() {
    // Nearest filtering keeps the squares hard-edged when the 8 by 8 texture is stretched over the
    // box.
    auto tex = std::make_shared<Texture>(8, 8, FilterMode::Nearest);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // The sum of the coordinates is odd on every other pixel, and each row starts with the
            // opposite colour to the one before: (0,0) is red, (1,0) and (0,1) are yellow.
            tex->setPixel(x, y, ((x + y) & 1) ? Color::rgb8(255, 196, 0) : Color::rgb8(230, 60, 40));
        }
    }
    auto m = std::make_shared<Material>();
    m->setMainTexture(tex);
    return m;
}

} // namespace

void registerDemoScene(Runtime& rt) {
    rt.registerScene("Demo", [](Runtime& r) {
        SceneObject& cam = r.createObject("Main Camera");
        cam.transform().localPosition = {0, 0, -10};
        cam.addComponent<Camera>([](Camera& c) {
            c.orthographicSize = 10;
            c.backgroundColor = Color::rgb8(30, 40, 60);
        });
        SceneObject& text = r.createObject("Label");
        text.transform().localPosition = {0, 7, 0};
        TextMesh& tm = text.addComponent<TextMesh>([](TextMesh& t) {
            // Matches the text Tick writes, so the label reads correctly during the half second
            // before the first tick.
            t.text = "ticks 0";
            t.characterSize = 1.5f;
        });
        SceneObject& box = r.createObject("Box");
        box.transform().localScale = {3, 3, 1};
        box.addComponent<Renderer>([](Renderer& rd) { rd.sharedMaterials.push_back(checker()); });
        box.addComponent<DemoMover>([&](DemoMover& m) { m.label = tm; });
    });
}

} // namespace sk::app
