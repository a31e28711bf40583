#include "platform/render/RenderSystem.h"

#include "platform/core/SettingRegistry.h"
#include "platform/render/Pixel.h"
#include "platform/render/Renderer.h"
#include "platform/render/TextMesh.h"
#include "platform/scene/Runtime.h"
#include "platform/scene/SceneObject.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {
const sk::SettingDecl kSettings[] = {
    sk::settingInt("render.threads", "0", 0, 256,
                   "threads that draw a frame's bands (0: as many as suit the machine)")
        .fromAddress(),
};
SK_DECLARE_SETTINGS(kSettings);
} // namespace

namespace sk {

namespace {

// The range test comes first because shifting a 32-bit mask by a negative count or by 32 and more
// is undefined. With mask 8, layer 3 gives (8 >> 3) & 1 = 1 and is shown, while layer 2 gives 0.
bool showsLayer(const Camera& cam, int layer) {
    return layer >= 0 && layer < 32 && (cam.cullingMask >> layer) & 1u;
}

} // namespace

RenderSystem::RenderSystem(Runtime& rt) : m_rt(rt), m_fonts(&rt.log()), m_raster(&m_fonts) {
    m_fonts.configure(rt.settings());
    m_lists[1].shareTexts(m_lists[0]); // a text that stays is taken from the list before, not copied
    m_framebuffer.setRecorder(m_list);
    const long long asked = rt.settings().getInt("render.threads");
    const int threads = asked > 0 ? static_cast<int>(std::min<long long>(asked, kMaxThreads))
                                  : std::min(kDefaultThreads, BandPool::hardwareThreads());
    m_pool = std::make_unique<BandPool>(BandPool::threadsAvailable() ? threads : 1);
    for (int k = 0; k < m_pool->bands(); ++k) {
        m_bandRasters.push_back(std::make_unique<Rasterizer>(&m_fonts));
        m_bandRasters.back()->setDirect(true);
        m_bandRasters.back()->setPeriodStore(&m_periods);
    }
    m_bandsToRun.reserve(m_bandRasters.size());
    // Components that awoke before the system existed.
    for (SceneObject* obj : rt.objects()) {
        for (const auto& c : obj->components()) {
            if (auto* r = dynamic_cast<Renderer*>(c.get())) {
                add(*r);
            } else if (auto* t = dynamic_cast<TextMesh*>(c.get())) {
                add(*t);
            } else if (auto* cam = dynamic_cast<Camera*>(c.get())) {
                add(*cam);
            }
        }
    }
}

RenderSystem::~RenderSystem() {
    m_framebuffer.setRecorder(nullptr);
}

// A renderer listed twice would be drawn twice, and translucent ones would blend twice, hence the
// search before adding. The pointer is not owned; onObjectDestroyed() has to drop it before the
// component is gone.
void RenderSystem::add(Renderer& r) {
    if (std::find(m_renderers.begin(), m_renderers.end(), &r) == m_renderers.end()) {
        m_renderers.push_back(&r);
    }
}

void RenderSystem::add(TextMesh& t) {
    if (std::find(m_texts.begin(), m_texts.end(), &t) == m_texts.end()) {
        m_texts.push_back(&t);
    }
}

void RenderSystem::add(Camera& c) {
    if (std::find(m_cameras.begin(), m_cameras.end(), &c) == m_cameras.end()) {
        m_cameras.push_back(&c);
    }
}

// Asks each listed component for its object, so it must be called while the components of obj can
// still be read. m_activeCameras needs no purge, since it is rebuilt from m_cameras before each
// use.
void RenderSystem::onObjectDestroyed(SceneObject& obj) {
    std::erase_if(m_renderers, [&](Renderer* r) { return &r->object() == &obj; });
    std::erase_if(m_texts, [&](TextMesh* t) { return &t->object() == &obj; });
    std::erase_if(m_cameras, [&](Camera* c) { return &c->object() == &obj; });
}

void RenderSystem::onStage(FrameStage stage) {
    if (stage == FrameStage::Visibility) {
        updateVisibility();
    } else if (stage == FrameStage::Render) {
        render();
    } else if (stage == FrameStage::Drawn) {
        finishFrame();
    } else if (stage == FrameStage::EndOfFrame) {
        m_shots.deliver(m_rt.log());
        lookAtIdleTexture();
    }
}

void RenderSystem::onPausedFrame() {
    beginList(false);
    lookAtIdleTexture();
}

void RenderSystem::beginList(bool fromScratch) {
    finishFrame();
    m_shownValid = m_fromScratch;
    std::swap(m_list, m_shown);
    m_list->clear();
    m_list->setPrevious(m_shown);
    m_framebuffer.setRecorder(m_list);
    m_fromScratch = fromScratch;
    m_drawn = 0;
}

void RenderSystem::finishFrame() {
    if (m_drawn >= m_list->size()) {
        return;
    }
    const PixelBounds full{0, 0, m_framebuffer.width(), m_framebuffer.height()};
    PixelBounds limit = full;
    if (m_drawn == 0 && m_fromScratch && m_shownValid) {
        // Every pixel is set by the first draw that covers it (a clear, a fill or an opaque image), so
        // drawing the list within a rectangle gives there what drawing it whole would.
        limit = DrawList::changedPixels(*m_shown, *m_list, full);
    } else if (m_drawn > 0) {
        limit = {};
        for (size_t i = m_drawn; i < m_list->size(); ++i) {
            const PixelBounds b = m_list->commands()[i].bounds;
            limit = limit.empty() ? b
                                  : PixelBounds{std::min(limit.x0, b.x0), std::min(limit.y0, b.y0),
                                                std::max(limit.x1, b.x1), std::max(limit.y1, b.y1)};
        }
        limit = limit.intersect(full);
    }
    const size_t first = m_drawn;
    m_drawn = m_list->size();
    if (limit.empty()) {
        return;
    }
    drawBands(first, m_drawn, limit);
    m_changed = m_changed.empty()
                    ? limit
                    : PixelBounds{std::min(m_changed.x0, limit.x0), std::min(m_changed.y0, limit.y0),
                                  std::max(m_changed.x1, limit.x1), std::max(m_changed.y1, limit.y1)};
}

void RenderSystem::drawBands(size_t first, size_t last, PixelBounds limit) {
    const int bands = static_cast<int>(m_bandRasters.size());
    const int h = m_framebuffer.height();
    // Bands keep their rows from frame to frame, so the images each one keeps stay valid.
    const auto bandRows = [&](int k) {
        return PixelBounds{0, static_cast<int>(static_cast<int64_t>(h) * k / bands), m_framebuffer.width(),
                           static_cast<int>(static_cast<int64_t>(h) * (k + 1) / bands)};
    };
    m_bandsToRun.clear();
    for (int k = 0; k < bands; ++k) {
        Rasterizer& r = *m_bandRasters[static_cast<size_t>(k)];
        if (r.target() != &m_framebuffer) {
            r.setTarget(&m_framebuffer);
        }
        r.setImageBounds(bandRows(k));
        if (!bandRows(k).intersect(limit).empty()) {
            m_bandsToRun.push_back(k);
        }
    }
    // A small change (a pulsing button) lies in one band or two: its own rows are shared out among all
    // the threads instead. Each rasterizer then keeps images of that slice only, which draw the same
    // pixels; a period's image depends on the columns alone, so the bands' shared ones still serve.
    const int sliceRows = kMinSliceRows * bands;
    const bool slices =
        bands > 1 && static_cast<int>(m_bandsToRun.size()) < bands && limit.height() >= sliceRows;
    const auto sliceRowsOf = [&](int k) {
        const int64_t lh = limit.height();
        return PixelBounds{0, limit.y0 + static_cast<int>(lh * k / bands), m_framebuffer.width(),
                           limit.y0 + static_cast<int>(lh * (k + 1) / bands)};
    };
    if (slices) {
        m_bandsToRun.clear();
        for (int k = 0; k < bands; ++k) {
            m_bandRasters[static_cast<size_t>(k)]->setImageBounds(sliceRowsOf(k));
            m_bandsToRun.push_back(k);
        }
    }
    auto work = [&](int j) {
        const int k = m_bandsToRun[static_cast<size_t>(j)];
        const PixelBounds rows = slices ? sliceRowsOf(k) : bandRows(k);
        m_list->run(*m_bandRasters[static_cast<size_t>(k)], rows.intersect(limit), first, last);
    };
    m_pool->run(static_cast<int>(m_bandsToRun.size()), work);
    m_bandsRan = m_bandsRan || m_bandsToRun.size() > 1;
}

Framebuffer& RenderSystem::framebuffer() {
    finishFrame();
    // Whatever is written now is not in any list: the next frame is drawn whole.
    m_shownValid = false;
    m_fromScratch = false;
    m_changed = {0, 0, m_framebuffer.width(), m_framebuffer.height()};
    return m_framebuffer;
}

Rasterizer::CacheStats RenderSystem::drawingCacheStats() const {
    Rasterizer::CacheStats total;
    for (const auto& r : m_bandRasters) {
        const Rasterizer::CacheStats st = r->cacheStats();
        total.bytes += st.bytes;
        total.entries += st.entries;
        total.rowsFiltered += st.rowsFiltered;
        total.imagesMade += st.imagesMade;
    }
    total.bytes += m_periods.bytes();
    return total;
}

const Framebuffer& RenderSystem::frame() {
    finishFrame();
    return m_framebuffer;
}

PixelBounds RenderSystem::takeChangedPixels() {
    finishFrame();
    const PixelBounds c = m_changed;
    m_changed = {};
    return c;
}

// Holds the textures weakly, so an entry may expire at any time; lookAtIdleTexture() drops such
// entries when it reaches them.
void RenderSystem::releaseWhenIdle(const std::vector<std::shared_ptr<Texture>>& textures) {
    for (const std::shared_ptr<Texture>& t : textures) {
        if (t && t->mapped()) {
            m_paged.emplace_back(t);
        }
    }
}

void RenderSystem::lookAtIdleTexture() {
    // Every texture is looked at once in kIdleLookFrames frames, a few of them each frame: giving back
    // one texture's pages is a single short system call, never a hitch.
    size_t looks = (m_paged.size() + kIdleLookFrames - 1) / kIdleLookFrames;
    // The count of looks is rounded up: 17 textures give (17 + 7) / 8 = 3 looks a frame, and a
    // list of 1 to 8 gives one. Expired entries do not use up a look, but each one shortens the
    // list, so the loop still ends.
    while (looks > 0 && !m_paged.empty()) {
        // The index may lie past the end after the last look or after a removal; this wraps it to
        // the front. The loop condition keeps the divisor above zero.
        m_nextPaged %= m_paged.size();
        if (const std::shared_ptr<const Texture> t = m_paged[m_nextPaged].lock()) {
            t->releaseIfIdle();
            ++m_nextPaged;
            --looks;
            continue;
        }
        // m_nextPaged stays where it is, so the entry moved in here is the next one looked at.
        m_paged[m_nextPaged] = std::move(m_paged.back()); // gone: its place goes to the last one
        m_paged.pop_back();
    }
}

// Returns a reference to a member that the next call clears and refills, so a caller must not call
// it again while walking the result.
const std::vector<Camera*>& RenderSystem::activeCameras() {
    m_activeCameras.clear();
    for (Camera* c : m_cameras) {
        if (c->isActiveAndEnabled()) {
            m_activeCameras.push_back(c);
        }
    }
    // Serials are unique, so the order is total; std::sort also needs no buffer, unlike a stable sort.
    std::sort(m_activeCameras.begin(), m_activeCameras.end(), [](const Camera* a, const Camera* b) {
        return a->depth != b->depth ? a->depth < b->depth : a->serial() < b->serial();
    });
    return m_activeCameras;
}

// Works in two passes: the first settles m_visible for all renderers and only notes who vanished,
// the second calls the handlers. m_views runs parallel to cams, so index i means the same camera
// in both.
void RenderSystem::updateVisibility() {
    const auto& cams = activeCameras();
    m_views.clear();
    for (const Camera* c : cams) {
        m_views.push_back(c->view());
    }
    m_becameInvisible.clear();
    for (Renderer* r : m_renderers) {
        bool now = false;
        if (r->isActiveAndEnabled()) {
            const Vec3 p = r->transform().position();
            const Vec3 s = r->transform().lossyScale();
            const double hx = std::abs(s.x) * 0.5, hy = std::abs(s.y) * 0.5;
            for (size_t i = 0; i < cams.size() && !now; ++i) {
                const Camera::View& v = m_views[i];
                if (v.empty() || !showsLayer(*cams[i], r->layer)) {
                    continue;
                }
                // Half the view's size in world units: 800 pixels at 100 pixels per unit give 4. A
                // renderer of width 1 then counts as visible up to 4.5 units from the view's
                // centre, a touching edge included.
                const double vhx = v.width * 0.5 / v.pixelsPerUnit;
                const double vhy = v.height * 0.5 / v.pixelsPerUnit;
                now = std::abs(p.x - v.centerX) <= hx + vhx && std::abs(p.y - v.centerY) <= hy + vhy;
            }
        }
        // Compares with the result of the previous pass, so only the change from visible to not
        // visible is noted. A disabled renderer has now == false and is reported the same way.
        if (r->m_visible && !now) {
            m_becameInvisible.push_back(r->object().ref());
        }
        r->m_visible = now;
    }
    // Handlers may create or destroy objects, so they run after the pass, on objects still alive.
    for (const ObjectRef& ref : m_becameInvisible) {
        SceneObject* obj = ref.tryGet();
        if (!obj) {
            continue;
        }
        // The count is fixed before the first handler, so components added by a handler are not
        // called in this round. The second bound covers handlers that remove some, and the list is
        // indexed afresh each turn because it may have changed.
        const size_t count = obj->components().size();
        for (size_t i = 0; i < count && i < obj->components().size(); ++i) {
            Component* c = obj->components()[i].get();
            m_rt.guard(c, "onBecameInvisible", [&] { c->onBecameInvisible(); });
        }
    }
}

// Puts renderers and texts into one list so that they sort against each other. Each item has
// exactly one of its two pointers set, which is how render() tells them apart.
void RenderSystem::collect(const Camera& cam, const Camera::View& /*view*/) {
    m_items.clear();
    for (Renderer* r : m_renderers) {
        if (r->isActiveAndEnabled() && showsLayer(cam, r->layer) && !r->sharedMaterials.empty()) {
            m_items.push_back({r->transform().position().z, r->sortingOrder, r->serial(), r, nullptr});
        }
    }
    for (TextMesh* t : m_texts) {
        if (t->isActiveAndEnabled() && showsLayer(cam, t->layer) && !t->text.empty()) {
            m_items.push_back({t->transform().position().z, t->sortingOrder, t->serial(), nullptr, t});
        }
    }
    std::sort(m_items.begin(), m_items.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.z != b.z) {
            return a.z > b.z;
        }
        if (a.sortingOrder != b.sortingOrder) {
            return a.sortingOrder < b.sortingOrder;
        }
        return a.serial < b.serial;
    });
}

// Leaves d untouched when it returns false. A material without a texture still draws, as a plain
// rectangle in its colour. d holds a bare texture pointer, so the texture must live until the
// entry is drawn.
bool RenderSystem::materialDraw(const Renderer& r, size_t index, const Camera::View& view,
                                ImageDraw& d) const {
    const Material* m = r.sharedMaterials[index].get();
    if (!m) {
        return false;
    }
    const Vec3 p = r.transform().position();
    const Vec3 s = r.transform().lossyScale();
    const Vec2 offset = m->textureOffset(Material::kMainTex);
    const Vec2 scale = m->textureScale(Material::kMainTex);
    d.dest = view.toPixels(p.x, p.y, s.x, s.y);
    d.texture = m->mainTexture().get();
    d.uv = {offset.x, offset.y, scale.x, scale.y};
    d.tint = m->color;
    return true;
}

void RenderSystem::drawText(const TextMesh& t, const Camera::View& view) {
    const Vec3 p = t.transform().position();
    const Vec3 s = t.transform().lossyScale();
    TextDraw d;
    d.text = t.text;
    d.position = view.toPixels(p.x, p.y);
    // Only the vertical scale sets the text size, and its sign is dropped: size 0.5, scale -2 and
    // 40 pixels per unit give 40 pixels.
    d.pixelSize = static_cast<float>(t.characterSize * std::abs(s.y) * view.pixelsPerUnit);
    d.color = t.color;
    d.anchor = t.anchor;
    d.bold = t.bold;
    m_raster.drawText(d);
}

// The pieces never overlap, which matters because a translucent draw is repeated once per piece
// and must blend only once per pixel. For bounds 100 x 100 and a hole from (20, 30) to (60, 70)
// they are two bands of 100 x 30, a left part of 20 x 40 and a right part of 40 x 40: 8400 pixels,
// the full 10000 less the hole's 1600. A hole over the whole of bounds leaves no piece, so the
// caller draws nothing.
void RenderSystem::splitAround(PixelBounds bounds, PixelBounds hole) {
    m_pieces.clear();
    hole = hole.intersect(bounds);
    if (hole.empty()) {
        m_pieces.push_back(bounds);
        return;
    }
    // Bands above and below the hole, and the parts left and right of it.
    const PixelBounds parts[4] = {{bounds.x0, bounds.y0, bounds.x1, hole.y0},
                                  {bounds.x0, hole.y1, bounds.x1, bounds.y1},
                                  {bounds.x0, hole.y0, hole.x0, hole.y1},
                                  {hole.x1, hole.y0, bounds.x1, hole.y1}};
    for (const PixelBounds& p : parts) {
        if (!p.empty()) {
            m_pieces.push_back(p);
        }
    }
}

// Reads m_activeCameras as render() has just filled it, and leaves the clip and m_pieces changed,
// so the caller must set both again before drawing.
void RenderSystem::clearUncovered(PixelBounds full) {
    // A camera that clears to a solid colour paints every pixel of its viewport, so the black under it
    // would never show: only the screen around the largest such viewport is cleared, less the parts that
    // another one takes whole (bands of cameras around a main one leave nothing to clear).
    const auto paints = [&](const Camera* c) {
        return c->clearFlags == CameraClear::SolidColor ? c->view().bounds.intersect(full) : PixelBounds{};
    };
    PixelBounds largest{};
    int64_t largestArea = 0;
    for (const Camera* c : m_activeCameras) {
        const PixelBounds b = paints(c);
        const int64_t area = b.empty() ? 0 : static_cast<int64_t>(b.width()) * b.height();
        if (area > largestArea) {
            largest = b;
            largestArea = area;
        }
    }
    splitAround(full, largest);
    for (const PixelBounds& piece : m_pieces) {
        // A piece is spared only when a single camera contains all of it. One covered by two
        // cameras together is still cleared, which costs time but does not show, as both paint
        // over it later.
        if (std::none_of(m_activeCameras.begin(), m_activeCameras.end(),
                         [&](const Camera* c) { return paints(c).contains(piece); })) {
            m_raster.setClip(piece);
            m_raster.fill(Color{0, 0, 0, 1});
        }
    }
}

void RenderSystem::render() {
    beginList(m_drawing);
    if (!m_drawing) {
        return;
    }
    // The bands are handed out once this frame's draws are recorded: the workers wake now, so they are
    // ready by then. A frame after one that drew nothing in bands leaves them asleep (a still screen).
    if (m_bandsRan) {
        m_pool->wake();
        m_bandsRan = false;
    }
    const Vec2 screen = m_rt.screenSize();
    const int oldW = m_framebuffer.width(), oldH = m_framebuffer.height();
    m_framebuffer.resize(static_cast<int>(screen.x), static_cast<int>(screen.y));
    if (m_framebuffer.width() != oldW || m_framebuffer.height() != oldH) {
        m_shownValid = false;
    }
    m_raster.setTarget(&m_framebuffer);
    m_raster.nextFrame();
    for (const auto& r : m_bandRasters) {
        r->nextFrame();
    }
    m_periods.nextFrame();
    if (m_framebuffer.empty()) {
        return;
    }
    const PixelBounds full{0, 0, m_framebuffer.width(), m_framebuffer.height()};
    const auto& cams = activeCameras();
    if (cams.empty()) {
        m_raster.fill(Color{0, 0, 0, 1});
    }
    for (size_t ci = 0; ci < cams.size(); ++ci) {
        const Camera& cam = *cams[ci];
        const Camera::View view = cam.view();
        const PixelBounds bounds = view.bounds.intersect(full);
        m_raster.setClip(bounds);
        collect(cam, view);

        // One entry per material draw or text, in drawing order, with the pixels it is sure to cover
        // with opaque colour.
        m_entries.clear();
        if (!view.empty()) {
            for (const DrawItem& item : m_items) {
                if (!item.renderer) {
                    m_entries.push_back({&item, {}, {}, {}});
                    continue;
                }
                for (size_t m = 0; m < item.renderer->sharedMaterials.size(); ++m) {
                    Entry e{&item, {}, {}, {}};
                    if (materialDraw(*item.renderer, m, view, e.draw)) {
                        e.core = m_raster.opaqueCore(e.draw);
                        m_entries.push_back(e);
                    }
                }
            }
        }
        // Back from the last entry: each entry need not touch the largest core drawn after it, since
        // what it puts there is covered anyway.
        PixelBounds hidden{};
        int64_t hiddenArea = 0;
        for (size_t i = m_entries.size(); i-- > 0;) {
            Entry& e = m_entries[i];
            e.hiddenBy = hidden;
            const int64_t area = e.core.empty() ? 0 : static_cast<int64_t>(e.core.width()) * e.core.height();
            if (area > hiddenArea) {
                hidden = e.core;
                hiddenArea = area;
            }
        }

        if (ci == 0 && !(bounds == full && (cam.clearFlags == CameraClear::SolidColor || hidden == full))) {
            clearUncovered(full);
        }
        if (cam.clearFlags == CameraClear::SolidColor) {
            splitAround(bounds, hidden);
            for (const PixelBounds& p : m_pieces) {
                m_raster.setClip(p);
                m_raster.fill(cam.backgroundColor);
            }
        }
        for (const Entry& e : m_entries) {
            splitAround(bounds, e.hiddenBy);
            for (const PixelBounds& p : m_pieces) {
                m_raster.setClip(p);
                if (e.item->renderer) {
                    m_raster.drawImage(e.draw);
                } else {
                    drawText(*e.item->text, view);
                }
            }
        }
    }
    m_raster.resetClip();
}

bool RenderSystem::capturePngLater(const std::string& path) {
    if (m_shots.save(frame(), path)) {
        return true;
    }
    m_rt.log().write("screen capture skipped, no frame drawn yet: " + path);
    return false;
}

void RenderSystem::waitForCaptures() {
    m_shots.finish(m_rt.log());
}

bool RenderSystem::capturePng(const std::string& path) {
    if (frame().writePng(path)) {
        return true;
    }
    m_rt.log().write(m_framebuffer.empty() ? "screen capture skipped, no frame drawn yet: " + path
                                           : "screen capture could not be written: " + path);
    return false;
}

} // namespace sk
