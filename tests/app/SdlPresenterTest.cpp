// The desktop's presenter on SDL's offscreen video driver and software renderer: a frame that changed
// nothing on screen uploads and presents nothing; a change, a new size or an exposed window presents.

#include "app/SdlPresenter.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/scene/Runtime.h"
#include "platform/sdl/SdlLibrary.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace sk;

// SDL's video start-up loads the system's graphics libraries, which keep (and SDL's shutdown unloads)
// allocations the leak checker cannot follow; what is allocated while one of these lives is not reported.
struct SystemLibraryAllocations {
#if defined(__SANITIZE_ADDRESS__)
    SystemLibraryAllocations() {
        __lsan_disable();
    }
    ~SystemLibraryAllocations() {
        __lsan_enable();
    }
#else
    SystemLibraryAllocations() {}
    ~SystemLibraryAllocations() {}
#endif
    SystemLibraryAllocations(const SystemLibraryAllocations&) = delete;
    SystemLibraryAllocations& operator=(const SystemLibraryAllocations&) = delete;
};

TEST(SdlPresenter, AFrameThatChangedNothingIsNotPresentedAgain) {
    std::string why;
    const SdlLibrary* sdl = sdlLibrary(&why);
    ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    {
        const SystemLibraryAllocations outside;
        if (!sdl || sdl->InitSubSystem(SDL_INIT_VIDEO) != 0) {
            GTEST_SKIP() << "no SDL video here: " << (sdl ? std::string(sdl->GetError()) : why);
        }
        window = sdl->CreateWindow("test", 0, 0, 64, 48, SDL_WINDOW_HIDDEN);
        renderer = window ? sdl->CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    }
    ASSERT_NE(renderer, nullptr) << sdl->GetError();
    {
        Runtime rt({.screenWidth = 64, .screenHeight = 48, .echoLog = false});
        RenderSystem& render = rt.addSystem<RenderSystem>(rt);
        rt.createObject("camera").addComponent<Camera>([](Camera& c) { c.orthographicSize = 3; });
        auto texture = std::make_shared<Texture>(1, 1, FilterMode::Nearest);
        texture->fill(Color::rgb8(200, 40, 40));
        SceneObject& car = rt.createObject("car");
        car.addComponent<Renderer>(
            [&](Renderer& r) { r.sharedMaterials = {std::make_shared<Material>(texture, "car")}; });
        app::SdlPresenter presenter(*sdl, renderer);
        // SDL's software renderer keeps pixel formats in a list of its own as textures come and go.
        const auto present = [&](bool gameFrame) {
            const SystemLibraryAllocations outside;
            return presenter.present(render, gameFrame);
        };
        const auto frame = [&] {
            rt.step(1.f / 60);
            return present(true);
        };
        EXPECT_TRUE(frame()) << "the first frame";
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(frame()) << "still frame " << i;
        }
        EXPECT_FALSE(present(false)) << "no game frame ran";
        car.transform().localPosition = {1, 0, 0};
        EXPECT_TRUE(frame()) << "the car moved";
        EXPECT_FALSE(frame());
        presenter.invalidate(); // exposed
        EXPECT_TRUE(present(false));
        rt.setScreenSize(80, 48);
        EXPECT_TRUE(frame()) << "a new size";
        EXPECT_FALSE(frame());
    }
    const SystemLibraryAllocations outside;
    sdl->DestroyRenderer(renderer);
    sdl->DestroyWindow(window);
    sdl->QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace
