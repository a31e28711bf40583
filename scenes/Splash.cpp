/*
 * Builds the start-up scene in code. registerSplash adds the overlay's skin to the UI resources
 * and hands buildSplash to the runtime under the scene's name. buildSplash makes the camera and
 * logo, then the ad objects, then the shell object. The order at the end matters: the consent
 * dialog is a child of the shell object and aims its button at it, while the shell's main
 * component takes a reference to the finished dialog.
 */
#include "scenes/Splash.h"

#include "ads/prompts/AdPromptArt.h"
#include "ads/prompts/AdPromptsScene.h"
#include "ads/scene/AdSceneSetup.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Renderer.h"
#include "platform/ui/UiSystem.h"
#include "platform/ui/WidgetBuilder.h"
#include "scenes/GameAssets.h"
#include "scenes/ShellArt.h"
#include "shell/SpalshScreen.h"
#include "shell/corvalith_engine.h"
#include "shell/takeScreenShot.h"

namespace sk {

namespace {

// Each call makes a new material, so changing one picture's alpha leaves others that share the
// texture alone. Only the tint's alpha is set here.
std::shared_ptr<Material> materialFor(std::shared_ptr<Texture> tex, float alpha = 1) {
    auto m = std::make_shared<Material>();
    m->setMainTexture(std::move(tex));
    m->color.a = alpha;
    return m;
}

/// The consent dialog over everything, its accept button bound to the overlay's accept_privacy.
SceneObject& privacyDialog(Runtime& rt, const ArtBank& art, SceneObject& shell) {
    WidgetBuilder b(rt);
    SceneObject& root = b.group("privacy_policy_prompt", &shell, {0, 0});
    // The dialog keeps the prompts' margin on every screen shape (a 9:20 phone is 576 units wide).
    root.addComponent<UiFitWidth>([](UiFitWidth& f) { f.width = 640; });
    // Starts inactive, so building the scene does not itself show the dialog.
    root.setActive(false);
    // The layers run from 200 to 203: dim, panel, then text and button, then the button's caption.
    b.sprite("dim", &root, {0, 0}, {4000, 4000}, nullptr, 200, {0.02f, 0.03f, 0.08f, 0.72f});
    b.sprite("panel", &root, {0, 20}, {640, 800}, art.panel, 201);
    // The box spans y -180 to 290 (55 ± 235) and the button's top is at -250 + 65 = -185, so only
    // 5 units part them; longer text needs the layout moved.
    b.label("title", &root, {0, 315}, {600, 80}, "Privacy Policy", 50, 202, Color::white(), true);
    // Names everything that leaves the device once the player accepts: the ad service's form fields
    // and the sign-in.
    b.label("body", &root, {0, 55}, {580, 470},
            "Skarvel keeps your best score and\n"
            "settings on this device.\n\n"
            "To choose its ads, it sends our ad\n"
            "service your device id, the app's id,\n"
            "name and version, your OS version,\n"
            "device model and language, and signs\n"
            "you in to the game service for the\n"
            "leaderboard.\n\n"
            "Tap Accept to agree and play.",
            27, 202, {0.93f, 0.95f, 1.0f, 1}, false);
    // The prompts' glossy pill: its face spans the upper 144 of its 176 rows, so the caption sits a little
    // high.
    SceneObject& accept =
        b.sprite("acceptBtn", &root, {0, -250}, {380, 130}, AdPromptPictures::shared().greenButton, 202);
    // The target is the object, because its corvalith_engine component is added only after this
    // function returns. The method is named by a string, so the compiler will not catch a rename.
    b.bind(accept, shell, "accept_privacy");
    b.label("Label", &accept, {0, 8}, {380, 130}, "ACCEPT", 46, 203, Color::white(), true);
    return root;
}

void buildSplash(Runtime& rt) {
    GameAssets& assets = GameAssets::of(rt);
    const ArtBank& art = assets.art;

    SceneObject& cam = rt.createObject("Splash Camera");
    cam.transform().localPosition = {0, 0, -20};
    cam.addComponent<Camera>([](Camera& c) {
        c.orthographicSize = 16;
        constexpr unsigned rgb = ArtLayout::kSplashBackdropRgb;
        // Unpacks red, green and blue from high byte to low: 0x102030 would give 16, 32, 48.
        c.backgroundColor = Color::rgb8((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255);
    });
    SceneObject& logo = rt.createObject("logo");
    // orthographicSize is half the view's height, so the view is 32 units tall and, at 9:16, 18
    // wide: one unit is left on either side.
    const float logoWidth = 16.0f;
    logo.transform().localScale = {logoWidth,
                                   logoWidth * static_cast<float>(ArtLayout::kLogoTexHeight) /
                                       static_cast<float>(ArtLayout::kLogoTexWidth),
                                   1};
    // Alpha 0 keeps the logo invisible until its fade begins.
    logo.addComponent<Renderer>(
        [&](Renderer& r) { r.sharedMaterials.push_back(materialFor(art.titleLogo, 0)); });
    rt.createObject("SplashScreen").addComponent<SpalshScreen>([&](SpalshScreen& s) { s.logo = logo; });

    addAdObjects(rt);
    addAdPrompts(rt, {art.panel, art.coinIcon});

    SceneObject& shell = rt.createObject("corvalith_engine");
    shell.addComponent<takeScreenShot>();
    SceneObject& dialog = privacyDialog(rt, art, shell);
    FontLibrary& fonts = rt.system<RenderSystem>().fonts();
    shell.addComponent<corvalith_engine>([&](corvalith_engine& c) {
        c.privacy_policy_prompt = dialog;
        c.game_bg = gradientTexture(8, 64, Color::rgb8(22, 34, 70), Color::rgb8(8, 10, 24));
        // Equal end colours make the gradient a solid black.
        c.txt_bg = gradientTexture(4, 4, Color::black(), Color::black());
        c.txt_exit_text = textTexture(fonts, "Leaving already?\nDo you want to exit?", 40, Color::white());
        c.txt_exit = art.exitButton;
        c._txt_rateus = art.reviewButton;
        c.txt_back = art.backButton;
    });
}

} // namespace

void registerSplash(Runtime& rt) {
    // Without a UI system the skin is skipped, but the scene is still registered.
    if (UiSystem* ui = rt.findSystem<UiSystem>()) {
        ui->resources().addSkin("New GUISkin", overlaySkin());
    }
    rt.registerScene(kSplashScene, buildSplash);
}

} // namespace sk
