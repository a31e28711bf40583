#pragma once
// The value-tweening package: timed changes of an object's position, scale or alpha, or of a plain value
// handed to a named callback. Added once per runtime (rt.addSystem<TweenSystem>(rt)); it steps every tween
// at FrameStage::AfterTimers, after the timed calls and routines.
//
// A tween waits for its delay, then starts: move, scale and fade tweens read their start value at that
// moment, the start callback runs once, and from then on every frame sets the eased value and calls the
// update callback. The frame that reaches the end sets the end value exactly, calls the update callback
// with it and then the complete callback. Looping tweens never complete: Loop starts again from the start
// value, PingPong runs back and forth. Time is the runtime's scaled time; a tween pauses while its object
// is inactive and ends, without callbacks, when its object is destroyed.
//
// Callbacks are method names called with SceneObject::sendMessage on the callback target (the tweened
// object unless given). A name that no component declares is logged once per tween. A callback may start
// and stop tweens, including its own.

#include "platform/core/Math.h"
#include "platform/scene/Handle.h"
#include "platform/scene/System.h"
#include "platform/tween/Ease.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sk {

class Runtime;
class SceneObject;

enum class LoopType { None, Loop, PingPong };

struct TweenParams {
    float time = 1;  ///< seconds from start to end (one way for PingPong)
    float delay = 0; ///< seconds before the tween starts
    Ease ease = Ease::EaseOutExpo;
    LoopType loop = LoopType::None;
    std::string onStart, onUpdate, onComplete; ///< method names; empty for none
    ObjectRef callbackTarget;                  ///< empty: the tweened object itself
};

/// Names one tween; 0 is never a valid id. Ids of ended tweens are never reused.
using TweenId = uint64_t;

class TweenSystem : public System {
public:
    explicit TweenSystem(Runtime& rt);
    ~TweenSystem() override;
    TweenSystem(const TweenSystem&) = delete;
    TweenSystem& operator=(const TweenSystem&) = delete;

    /// Moves the object to a world position.
    TweenId moveTo(ObjectRef obj, Vec3 worldPosition, const TweenParams& p);
    /// Moves the object to a position relative to its parent.
    TweenId moveLocalTo(ObjectRef obj, Vec3 localPosition, const TweenParams& p);
    /// Changes the object's local scale.
    TweenId scaleTo(ObjectRef obj, Vec3 scale, const TweenParams& p);
    /// Pushes the local scale by `amount` and lets it spring back to the start scale within the time (a
    /// damped oscillation, see punchValue). The punch has its own shape, so `p.ease` does not change it;
    /// Loop and PingPong repeat the punch.
    TweenId punchScale(ObjectRef obj, Vec3 amount, const TweenParams& p);
    /// Drives the alpha of every Fadeable component on the object and its descendants. The start alpha is
    /// that of the first Fadeable found (the object's own first). A fade that starts stops every fade on
    /// the same object that is already running.
    TweenId fadeTo(ObjectRef obj, float alpha, const TweenParams& p);
    /// Tweens a plain value; the update callback gets the current value as its float argument, and the
    /// value tween runs while `target` lives.
    TweenId valueTo(ObjectRef target, float from, float to, const TweenParams& p);

    /// Ends the tween at once, without its complete callback. Unknown or ended ids are ignored.
    void stop(TweenId id);
    /// Ends every tween that drives this object.
    void stopAll(ObjectRef obj);
    /// True while the tween waits for its delay or runs.
    bool isActive(TweenId id) const;
    /// Tweens waiting or running.
    size_t activeCount() const { return m_active; }

    void onStage(FrameStage stage) override;
    void onObjectDestroyed(SceneObject& obj) override;

private:
    enum class Kind : uint8_t { Move, MoveLocal, Scale, Punch, Fade, Value };
    enum class State : uint8_t { Free, Waiting, Running };
    struct Tween {
        uint32_t generation = 1;
        State state = State::Free;
        Kind kind = Kind::Value;
        Ease ease = Ease::Linear;
        LoopType loop = LoopType::None;
        uint8_t missingLogged = 0; ///< one bit per callback whose name no component declares
        float time = 0;
        float delay = 0;
        double elapsed = 0; ///< scaled seconds since creation, counted while the object is active
        int64_t bornFrame = 0;
        uint64_t bornPass = 0;
        ObjectRef obj;
        ObjectRef callbackTarget;
        Vec3 from, to; ///< value tweens use x; punch keeps the amount in `to`
        std::string onStart, onUpdate, onComplete;
    };
    // Tweens live in fixed-size chunks so that neither they nor their callback names move while a callback
    // starts new tweens.
    static constexpr size_t kChunk = 64;
    using Chunk = std::array<Tween, kChunk>;

    TweenId add(Kind kind, ObjectRef obj, Vec3 from, Vec3 to, const TweenParams& p);
    Tween& at(uint32_t index) { return (*m_chunks[index / kChunk])[index % kChunk]; }
    const Tween& at(uint32_t index) const { return (*m_chunks[index / kChunk])[index % kChunk]; }
    static TweenId makeId(uint32_t index, uint32_t generation) {
        return (static_cast<uint64_t>(generation) << 32) | index;
    }
    void release(uint32_t index);
    void advance(uint32_t index, float dt);
    void begin(Tween& t, SceneObject& o);
    Vec3 apply(Tween& t, SceneObject& o, float progress, bool finished);
    void stopOtherFades(uint32_t index, ObjectId obj);
    /// Calls one callback; false when the tween was stopped by it.
    bool callback(uint32_t index, uint32_t generation, int which, float value);
    float readAlpha(const SceneObject& o) const;
    void writeAlpha(SceneObject& o, float alpha);

    Runtime& m_rt;
    std::vector<std::unique_ptr<Chunk>> m_chunks;
    uint32_t m_size = 0; ///< slots handed out so far
    std::vector<uint32_t> m_free;
    std::vector<uint32_t> m_releasedInPass; ///< freed while stepping; reusable once the pass is over
    size_t m_active = 0;
    uint64_t m_pass = 0;
    bool m_stepping = false;
};

} // namespace sk
