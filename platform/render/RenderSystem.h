#pragma once
// Draws the world each frame and tells objects when they leave the view. Add it to the runtime before
// building scenes: rt.addSystem<RenderSystem>(rt). Renderers, text meshes and cameras sign up when
// they awake (those that already exist are found when the system is created).
//
// Visibility stage: a renderer is visible when it is enabled on an active object and its rectangle
// overlaps the view of some enabled camera on an active object that shows its layer. When a renderer
// goes from visible to not visible, onBecameInvisible is raised on every component of its object, once
// per change, each call guarded by the runtime.
//
// Render stage: the framebuffer takes the screen size, then every enabled camera on an active object
// draws in increasing depth (creation order among equal depths). Within a camera, objects draw back
// to front: larger world z first, then lower sortingOrder, then creation order, so a child created
// after its parent draws on top at the same z. Whatever the largest opaque draw of a camera hides
// (the clear included) is not drawn, which leaves the picture unchanged. Pixels that no camera clearing
// to a solid colour covers are cleared to black first.
//
// Drawing is recorded, then done: every draw into the framebuffer (the world's here, the widgets', the
// GUI pass's, the ad screens') goes into a draw list (DrawList.h), which is drawn when the frame's
// drawing is over (the Drawn stage) or when its pixels are asked for. The list is drawn in row bands on
// "render.threads" threads (default: up to 4), each band by a rasterizer of its own, the same pixels
// as one thread. A frame whose list draws what the previous frame's did leaves the framebuffer as it is;
// otherwise only the rectangle around the draws that changed is drawn again. takeChangedPixels tells a
// front-end what to present.
//
// Textures whose pixels lie in a file mapping can be handed to releaseWhenIdle: at the end of each frame
// a few of them are looked at, in turn, each once in kIdleLookFrames frames, and one that nothing read
// since its previous look gives its memory pages back (Texture::releaseIfIdle), so pictures that only
// fed the rasterizer's caches, or belong to a screen not shown, stop holding memory within a few frames
// of their last use.

#include "platform/render/BandPool.h"
#include "platform/render/Camera.h"
#include "platform/render/DrawList.h"
#include "platform/render/FontLibrary.h"
#include "platform/render/Framebuffer.h"
#include "platform/render/Rasterizer.h"
#include "platform/render/ScreenshotWriter.h"
#include "platform/scene/System.h"

#include <memory>
#include <string>
#include <vector>

namespace sk {

class Renderer;
class Runtime;
class TextMesh;

class RenderSystem : public System {
public:
    explicit RenderSystem(Runtime& rt);
    ~RenderSystem() override;

    void onStage(FrameStage stage) override;
    void onPausedFrame() override;
    void onObjectDestroyed(SceneObject& obj) override;

    /// Works out visibility now and raises onBecameInvisible (the Visibility stage).
    void updateVisibility();
    /// Draws a frame now (the Render stage).
    void render();

    /// The frame, drawn now if it is not yet; for code that may write its pixels itself, so the next
    /// frame is drawn whole.
    Framebuffer& framebuffer();
    /// The frame, drawn now if it is not yet, to be read.
    const Framebuffer& frame();
    /// The image to draw into (with a rasterizer) for the frame being made: draws into it are recorded
    /// and drawn with the frame. Its size is the screen's from the Render stage on.
    Framebuffer& drawTarget() { return m_framebuffer; }
    /// Draws what is still to be drawn of the frame (see above).
    void finishFrame();
    /// The pixels that changed since the previous call (drawing the frame first): empty when the screen
    /// shows what it showed then; the whole framebuffer after a resize or an outside write.
    PixelBounds takeChangedPixels();
    /// The caches of the rasterizers that draw the bands, added up (the shared period images included).
    Rasterizer::CacheStats drawingCacheStats() const;
    /// Threads the frame is drawn on.
    int drawingThreads() const { return m_pool ? m_pool->bands() : 1; }
    /// Writes the last frame as a PNG now; a failure is logged and returns false.
    bool capturePng(const std::string& path);
    /// Copies the last frame now and writes it as a PNG on a worker thread, so the frame is not held
    /// up; a failure is logged between later frames. False (logged) when no frame was drawn yet.
    bool capturePngLater(const std::string& path);
    /// Waits for the captures asked for to be written and logs their failures.
    void waitForCaptures();
    FontLibrary& fonts() { return m_fonts; }
    /// Draws into the framebuffer (whole screen) for the GUI pass that follows the Render stage.
    Rasterizer& rasterizer() { return m_raster; }
    /// Off: the Render stage draws nothing (tests of pure logic skip the cost). Visibility still runs.
    void setDrawingEnabled(bool on) { m_drawing = on; }
    bool drawingEnabled() const { return m_drawing; }

    /// Looks after these textures' memory pages from now on (see above); they are not kept alive by it.
    /// Textures that own their pixels are left out.
    void releaseWhenIdle(const std::vector<std::shared_ptr<Texture>>& textures);
    /// Looks at the next textures in turn now (done at the end of every frame, paused ones included).
    void lookAtIdleTexture();
    static constexpr size_t kIdleLookFrames = 8;
    static constexpr int kDefaultThreads = 4;
    static constexpr int kMaxThreads = 16;
    /// A change this many rows high per thread or more, within fewer bands than threads, is drawn in
    /// slices of its own rows, one per thread.
    static constexpr int kMinSliceRows = 16;

    /// Sign-up from the components' awake.
    void add(Renderer& r);
    void add(TextMesh& t);
    void add(Camera& c);

    /// Enabled cameras on active objects, in drawing order.
    const std::vector<Camera*>& activeCameras();

private:
    struct DrawItem {
        float z;
        int sortingOrder;
        uint64_t serial;
        Renderer* renderer;
        TextMesh* text;
    };
    void collect(const Camera& cam, const Camera::View& view);
    /// The rectangle that material `index` of a renderer draws; false when the slot is empty.
    bool materialDraw(const Renderer& r, size_t index, const Camera::View& view, ImageDraw& d) const;
    /// Sets m_pieces to the parts of `bounds` outside `hole` (at most four rectangles).
    void splitAround(PixelBounds bounds, PixelBounds hole);
    /// Clears to black the pixels of `full` that no camera clearing to a solid colour covers.
    void clearUncovered(PixelBounds full);
    void drawText(const TextMesh& t, const Camera::View& view);
    /// Starts the list of a new frame, drawing what is left of the previous one; `fromScratch` for a
    /// frame drawn from an empty screen (a paused frame draws over the last one).
    void beginList(bool fromScratch);
    /// Draws commands [first, last) of the current list within `limit`, in bands.
    void drawBands(size_t first, size_t last, PixelBounds limit);

    Runtime& m_rt;
    Framebuffer m_framebuffer;
    FontLibrary m_fonts;
    Rasterizer m_raster;
    ScreenshotWriter m_shots;
    /// The list being recorded and the one whose picture the framebuffer holds before it.
    DrawList m_lists[2];
    DrawList* m_list = &m_lists[0];
    DrawList* m_shown = &m_lists[1];
    bool m_shownValid = false; ///< m_shown drew the framebuffer's picture from an empty screen
    bool m_fromScratch = false;
    size_t m_drawn = 0; ///< commands of m_list drawn so far
    PixelBounds m_changed;
    Rasterizer::PeriodStore m_periods;
    std::unique_ptr<BandPool> m_pool;
    std::vector<std::unique_ptr<Rasterizer>> m_bandRasters;
    std::vector<int> m_bandsToRun;
    bool m_bandsRan = false; ///< bands were drawn on several threads since the last Render stage
    bool m_drawing = true;

    std::vector<Renderer*> m_renderers;
    std::vector<TextMesh*> m_texts;
    std::vector<Camera*> m_cameras;
    std::vector<Camera*> m_activeCameras;
    std::vector<Camera::View> m_views;
    /// One material draw of a renderer, or a text, in drawing order.
    struct Entry {
        const DrawItem* item;
        ImageDraw draw;       ///< for a renderer's material
        PixelBounds core;     ///< pixels this draw covers with opaque colour
        PixelBounds hiddenBy; ///< pixels a later draw covers with opaque colour
    };
    std::vector<DrawItem> m_items;
    std::vector<Entry> m_entries;
    std::vector<PixelBounds> m_pieces;
    std::vector<ObjectRef> m_becameInvisible;
    std::vector<std::weak_ptr<const Texture>> m_paged;
    size_t m_nextPaged = 0;
};

} // namespace sk
