/*
 * Keeps tweens in numbered slots and steps the live ones once per frame. The start methods funnel
 * into add, which fills a slot and returns an id made of slot index and generation; onStage then
 * runs advance on each slot, which captures the start state through begin, writes the object
 * through apply and reports through callback. Named callbacks can re-enter the system, so slots
 * freed during a pass stay parked until it ends, and advance goes by the generation to learn
 * whether its tween survived a callback.
 */
#include "platform/tween/TweenSystem.h"

#include "platform/core/Error.h"
#include "platform/scene/Runtime.h"
#include "platform/tween/Fadeable.h"

#include <cmath>

namespace sk {

namespace {
constexpr double kTimeEpsilon = 1e-6; // frame times summed in floating point land just short of an end
constexpr size_t kInitialChunks = 4;  // 256 tweens before the first growth

// Exact at both ends, so an eased value of 1 lands on the end value and not a rounding step beside it.
float mix(float a, float b, float e) {
    if (e == 0.f) {
        return a;
    }
    if (e == 1.f) {
        return b;
    }
    // The factor is not clamped: EaseInBack dips below 0 early on, and mix(0, 10, -0.1) gives -1,
    // so the value first backs away from its target.
    return a + (b - a) * e;
}
Vec3 mix(Vec3 a, Vec3 b, float e) {
    return {mix(a.x, b.x, e), mix(a.y, b.y, e), mix(a.z, b.z, e)};
}

// Releases happening while the tweens are stepped are parked until the pass is over.
// The object's own first, then its descendants depth first.
const Fadeable* firstFadeable(const SceneObject& o) {
    for (const auto& c : o.components()) {
        if (const auto* f = dynamic_cast<const Fadeable*>(c.get())) {
            return f;
        }
    }
    for (const SceneObject* child : o.children()) {
        if (const Fadeable* f = firstFadeable(*child)) {
            return f;
        }
    }
    return nullptr;
}

// Clears the flag on every way out of the pass, exceptions included, so that later releases go
// straight to the free list again.
struct SteppingScope {
    bool& flag;
    explicit SteppingScope(bool& f) : flag(f) { flag = true; }
    ~SteppingScope() { flag = false; }
    SteppingScope(const SteppingScope&) = delete;
    SteppingScope& operator=(const SteppingScope&) = delete;
};
} // namespace

TweenSystem::TweenSystem(Runtime& rt) : m_rt(rt) {
    for (size_t i = 0; i < kInitialChunks; ++i) {
        m_chunks.push_back(std::make_unique<Chunk>());
    }
    // Both lists have room for every slot (4 * 64 = 256 here, more as add grows), and a slot is
    // listed at most once, so release does not have to allocate.
    m_free.reserve(kInitialChunks * kChunk);
    m_releasedInPass.reserve(kInitialChunks * kChunk);
}

TweenSystem::~TweenSystem() = default;

// Starting tweens -------------------------------------------------------------------------------------

TweenId TweenSystem::moveTo(ObjectRef obj, Vec3 worldPosition, const TweenParams& p) {
    return add(Kind::Move, obj, {}, worldPosition, p);
}

TweenId TweenSystem::moveLocalTo(ObjectRef obj, Vec3 localPosition, const TweenParams& p) {
    return add(Kind::MoveLocal, obj, {}, localPosition, p);
}

TweenId TweenSystem::scaleTo(ObjectRef obj, Vec3 scale, const TweenParams& p) {
    return add(Kind::Scale, obj, {}, scale, p);
}

TweenId TweenSystem::punchScale(ObjectRef obj, Vec3 amount, const TweenParams& p) {
    return add(Kind::Punch, obj, {}, amount, p);
}

TweenId TweenSystem::fadeTo(ObjectRef obj, float alpha, const TweenParams& p) {
    return add(Kind::Fade, obj, {}, {alpha, 0, 0}, p);
}

TweenId TweenSystem::valueTo(ObjectRef target, float from, float to, const TweenParams& p) {
    return add(Kind::Value, target, {from, 0, 0}, {to, 0, 0}, p);
}

// Takes the most recently freed slot if there is one, else the next unused one. The start value
// passed in matters only for value tweens; begin overwrites it for the other kinds.
TweenId TweenSystem::add(Kind kind, ObjectRef obj, Vec3 from, Vec3 to, const TweenParams& p) {
    SceneObject& o = obj.get(); // a missing scene reference is the caller's error
    if (&o.runtime() != &m_rt) {
        throw ConfigurationError("tween on '" + o.name() + "', an object of another runtime");
    }
    uint32_t index;
    if (!m_free.empty()) {
        index = m_free.back();
        m_free.pop_back();
    } else {
        // With 256 slots in use a fifth chunk makes room for 320. Only the vector of pointers may
        // move, not the tweens, so references held further up the call stack stay valid.
        if (m_size == m_chunks.size() * kChunk) {
            m_chunks.push_back(std::make_unique<Chunk>());
            m_free.reserve(m_chunks.size() * kChunk);
            m_releasedInPass.reserve(m_chunks.size() * kChunk);
        }
        index = m_size++;
    }
    Tween& t = at(index);
    t.state = State::Waiting;
    t.kind = kind;
    t.ease = p.ease;
    t.loop = p.loop;
    t.missingLogged = 0;
    // Negative, infinite and NaN times become 0, which makes a non-looping tween finish on the
    // step in which it starts.
    t.time = std::isfinite(p.time) && p.time > 0 ? p.time : 0.f;
    t.delay = std::isfinite(p.delay) && p.delay > 0 ? p.delay : 0.f;
    t.elapsed = 0;
    t.bornFrame = m_rt.time().frameCount;
    t.bornPass = m_pass; // a tween started inside a pass waits for the next one
    t.obj = o.ref();
    t.callbackTarget = p.callbackTarget;
    t.from = from;
    t.to = to;
    t.onStart = p.onStart;
    t.onUpdate = p.onUpdate;
    t.onComplete = p.onComplete;
    ++m_active;
    // Generations start at 1, so the first id is 1 << 32 and not 0.
    return makeId(index, t.generation);
}

// Ending tweens ---------------------------------------------------------------------------------------

void TweenSystem::release(uint32_t index) {
    Tween& t = at(index);
    if (t.state == State::Free) {
        return;
    }
    // Marking the slot free makes a second release do nothing, and raising the generation turns
    // the ids already handed out stale.
    t.state = State::Free;
    ++t.generation;
    t.obj = {};
    t.callbackTarget = {};
    // The callback names stay: a callback that stops its own tween is still running with them.
    --m_active;
    (m_stepping ? m_releasedInPass : m_free).push_back(index);
}

void TweenSystem::stop(TweenId id) {
    // The low 32 bits are the slot, the high 32 its generation. An id whose slot has been reused
    // fails the comparison, so it cannot stop the newer tween.
    const auto index = static_cast<uint32_t>(id & 0xffffffffu);
    const auto generation = static_cast<uint32_t>(id >> 32);
    if (index < m_size && at(index).generation == generation) {
        release(index);
    }
}

bool TweenSystem::isActive(TweenId id) const {
    const auto index = static_cast<uint32_t>(id & 0xffffffffu);
    const auto generation = static_cast<uint32_t>(id >> 32);
    return index < m_size && at(index).generation == generation && at(index).state != State::Free;
}

void TweenSystem::stopAll(ObjectRef obj) {
    for (uint32_t i = 0; i < m_size; ++i) {
        // Only the driven object counts; tweens that merely use it as callback target go on.
        if (at(i).state != State::Free && at(i).obj == obj) {
            release(i);
        }
    }
}

void TweenSystem::onObjectDestroyed(SceneObject& obj) {
    const ObjectRef ref = obj.ref();
    for (uint32_t i = 0; i < m_size; ++i) {
        if (at(i).state != State::Free && at(i).obj == ref) {
            release(i);
        }
    }
}

// Called once the new fade is Running, hence the index test. Fades still waiting are spared: a
// fade with a delay of 2 leaves the current one alone until it starts itself, and then ends it.
void TweenSystem::stopOtherFades(uint32_t index, ObjectId obj) {
    for (uint32_t i = 0; i < m_size; ++i) {
        const Tween& t = at(i);
        if (i != index && t.state == State::Running && t.kind == Kind::Fade && t.obj.id() == obj) {
            release(i);
        }
    }
}

// Stepping --------------------------------------------------------------------------------------------

void TweenSystem::onStage(FrameStage stage) {
    if (stage != FrameStage::AfterTimers) {
        return;
    }
    {
        SteppingScope scope(m_stepping);
        // Raised before the first callback can run, so a tween started inside the pass carries
        // this pass's number.
        ++m_pass;
        const float dt = m_rt.time().deltaTime;
        const uint32_t n = m_size; // tweens started by callbacks wait for the next frame
        for (uint32_t i = 0; i < n; ++i) {
            const Tween& t = at(i);
            // The limit n covers only slots added during the pass. A callback's new tween may also
            // take an older free slot that the loop has yet to reach, and bornPass is what skips
            // it.
            if (t.state != State::Free && t.bornPass != m_pass) {
                advance(i, dt);
            }
        }
    }
    // Parked slots become reusable only now. Reuse during the pass could overwrite the callback
    // names of a tween whose callback is still running.
    m_free.insert(m_free.end(), m_releasedInPass.begin(), m_releasedInPass.end());
    m_releasedInPass.clear();
}

void TweenSystem::advance(uint32_t index, float dt) {
    Tween& t = at(index); // chunks never move, so this stays valid across callbacks
    // Kept from before the callbacks; a different generation afterwards means the tween was
    // stopped.
    const uint32_t generation = t.generation;
    SceneObject* o = t.obj.tryGet();
    if (!o) {
        release(index);
        return;
    }
    if (o->destroyed() || !o->activeInHierarchy()) {
        return; // paused while hidden; a destroyed object is let go by onObjectDestroyed
    }
    if (t.bornFrame != m_rt.time().frameCount) {
        t.elapsed += dt; // a tween started during this frame has had no time yet
    }
    if (t.state == State::Waiting) {
        // With a delay of 0.3, an elapsed sum of 0.2999995 already counts as reached.
        if (t.elapsed + kTimeEpsilon < t.delay) {
            return;
        }
        // The start state is read only now, so changes made to the object during the delay are
        // included and a new fade picks up the alpha the old one had reached.
        begin(t, *o);
        if (t.kind == Kind::Fade) {
            stopOtherFades(index, o->id());
        }
        const float startValue = t.kind == Kind::Value || t.kind == Kind::Fade ? t.from.x : 0.f;
        if (!callback(index, generation, 0, startValue)) {
            return;
        }
        // The start callback may have destroyed the object, so the pointer is looked up again.
        o = t.obj.tryGet();
        if (!o) {
            release(index);
            return;
        }
    }

    // Time beyond the delay counts towards the tween: a delay of 0.5 and 0.516 elapsed give 0.016.
    // The lower bound absorbs a start that the epsilon let through slightly early.
    const double active = std::max(0.0, t.elapsed - t.delay);
    float progress = 1;
    bool finished = false;
    // Avoids dividing by zero. A looping tween of no length never finishes and is set to progress
    // 1 on each step.
    if (t.time <= 0) {
        finished = t.loop == LoopType::None;
    } else if (t.loop == LoopType::None) {
        finished = active + kTimeEpsilon >= t.time;
        progress = finished ? 1.f : static_cast<float>(active / t.time);
    } else {
        // For PingPong with time 2, 2.5 active seconds are 1.25 cycles: one whole cycle is odd, so
        // it runs backwards at 1 - 0.25 = 0.75. Easing is applied after this, so the way back
        // retraces the same curve.
        const double cycles = active / t.time;
        const double whole = std::floor(cycles);
        const auto part = static_cast<float>(cycles - whole);
        const bool backwards = t.loop == LoopType::PingPong && std::fmod(whole, 2.0) != 0.0;
        progress = backwards ? 1.f - part : part;
    }

    const Vec3 value = apply(t, *o, progress, finished);
    float updateArgument;
    // Value tweens report the current value, punches the raw progress, and the remaining kinds the
    // eased fraction.
    if (t.kind == Kind::Value) {
        updateArgument = value.x;
    } else if (t.kind == Kind::Punch) {
        updateArgument = progress;
    } else {
        updateArgument = easeValue(t.ease, progress);
    }
    if (!callback(index, generation, 1, updateArgument)) {
        return;
    }
    if (finished) {
        const float endValue = t.kind == Kind::Value || t.kind == Kind::Fade ? t.to.x : 1.f;
        // The slot is released after the complete callback, so the tween still counts as active
        // while that runs.
        if (callback(index, generation, 2, endValue)) {
            release(index);
        }
    }
}

void TweenSystem::begin(Tween& t, SceneObject& o) {
    switch (t.kind) {
    case Kind::Move:
        t.from = o.transform().position();
        break;
    case Kind::MoveLocal:
        t.from = o.transform().localPosition;
        break;
    case Kind::Scale:
    case Kind::Punch:
        // For a punch this is the rest scale that the oscillation is added to and finally returns
        // to.
        t.from = o.transform().localScale;
        break;
    case Kind::Fade:
        t.from = {readAlpha(o), 0, 0};
        break;
    case Kind::Value:
        break;
    }
    t.state = State::Running;
}

Vec3 TweenSystem::apply(Tween& t, SceneObject& o, float progress, bool finished) {
    const float e = finished ? 1.f : easeValue(t.ease, progress);
    switch (t.kind) {
    case Kind::Move: {
        const Vec3 v = mix(t.from, t.to, e);
        o.transform().setPosition(v);
        return v;
    }
    case Kind::MoveLocal:
        o.transform().localPosition = mix(t.from, t.to, e);
        return o.transform().localPosition;
    case Kind::Scale:
        o.transform().localScale = mix(t.from, t.to, e);
        return o.transform().localScale;
    case Kind::Punch:
        // With rest scale 1, amount 0.2 and progress 1/12, punchValue is about 0.56 and the scale
        // about 1.11. The last step restores the rest scale itself.
        o.transform().localScale = finished ? t.from : t.from + t.to * punchValue(progress);
        return o.transform().localScale;
    case Kind::Fade: {
        const float a = mix(t.from.x, t.to.x, e);
        writeAlpha(o, a);
        return {a, 0, 0};
    }
    case Kind::Value:
        return {mix(t.from.x, t.to.x, e), 0, 0};
    }
    return {};
}

// `which` is 0 for start, 1 for update and 2 for complete. An empty name or a target that is gone
// sends nothing and does not end the tween.
bool TweenSystem::callback(uint32_t index, uint32_t generation, int which, float value) {
    Tween& t = at(index);
    const std::string& name = which == 0 ? t.onStart : which == 1 ? t.onUpdate : t.onComplete;
    if (name.empty()) {
        return true;
    }
    SceneObject* target = t.callbackTarget.id().empty() ? t.obj.tryGet() : t.callbackTarget.tryGet();
    if (target && !target->destroyed()) {
        if (target->sendMessage(name, value) == 0) {
            // Bits 1, 2 and 4 stand for the three callbacks, so an update name nobody declares is
            // logged once and not every frame.
            const auto bit = static_cast<uint8_t>(1u << which);
            if (!(t.missingLogged & bit)) {
                t.missingLogged |= bit;
                m_rt.log().write("tween callback \"" + name + "\" is declared by no component of '" +
                                 target->name() + "'");
            }
        }
    }
    return t.generation == generation && t.state != State::Free;
}

// Alpha ------------------------------------------------------------------------------------------------

float TweenSystem::readAlpha(const SceneObject& o) const {
    const Fadeable* f = firstFadeable(o);
    return f ? f->fadeAlpha() : 1.f; // nothing to fade: treated as opaque
}

void TweenSystem::writeAlpha(SceneObject& o, float alpha) {
    // Every Fadeable gets the same alpha, though readAlpha took the start from just the first, so
    // parts that differed jump to a common value. Inactive children are written too.
    for (size_t i = 0; i < o.components().size(); ++i) {
        Component* c = o.components()[i].get();
        if (auto* f = dynamic_cast<Fadeable*>(c)) {
            m_rt.guard(c, "fade", [&] { f->setFadeAlpha(alpha); });
        }
    }
    for (size_t i = 0; i < o.children().size(); ++i) {
        writeAlpha(*o.children()[i], alpha);
    }
}

} // namespace sk
