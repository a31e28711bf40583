/*
 * Drives a scene: it owns objects in generation-checked slots, raises component hooks, and runs
 * timers, coroutines, engine systems and scene loads from one per-frame call. New components pass
 * through a build scope that raises awake and onEnable once the outermost scope closes, then wait
 * in a pending list for start, and after that take part in the per-frame loops. Destruction has
 * two phases: requests are queued during the frame, then a flush runs the hooks and afterwards
 * releases the memory and slots. Scene code may create, stop or destroy things while a list is
 * being walked, so the loops use indexes, swapped-out batches and null or cancelled marks, and
 * compact the lists later. Exceptions from component handlers are turned into log lines, so one
 * failing handler does not end the frame.
 */
#include "platform/scene/Runtime.h"

#include "platform/core/Error.h"
#include "platform/scene/StaticReset.h"

#include <algorithm>
#include <atomic>

namespace sk {

namespace {
// For example, ten additions of 0.1 in double precision give 0.9999999999999999; adding the
// epsilon makes that count as having reached 1.0, instead of the call slipping to the next frame.
constexpr double kTimeEpsilon = 1e-6; // frame times summed in floating point land just short of a due time
}

// typeSlot<T>() calls this once per type and keeps the number in a static, so a type has the same
// slot in every Runtime of the process. Systems and services draw from the same counter, which
// leaves null gaps in both lookup tables.
size_t Runtime::nextTypeSlot() {
    static std::atomic<size_t> next{0};
    return next++;
}

// The reserved sizes are starting capacities, not limits; they spare the vectors their early
// regrowth.
Runtime::Runtime(const RuntimeOptions& options) : m_random(options.seed) {
    StaticReset::runAll();
    m_log.setEcho(options.echoLog);
    setScreenSize(options.screenWidth, options.screenHeight);
    m_components.reserve(1024);
    m_pendingStart.reserve(256);
    m_toDestroy.reserve(64);
    m_delayedDestroys.reserve(64);
}

Runtime::~Runtime() {
    // Tear down every object with its hooks, then the systems, then the services.
    m_inFrame = false;
    // destroyNow descends into children itself, so it is started on parentless objects only. It
    // runs hooks without releasing the objects, which therefore stay reachable for hooks of
    // objects torn down later in this loop.
    for (auto& slot : m_slots) {
        if (slot.object && !slot.object->m_parent) {
            destroyNow(*slot.object);
        }
    }
    flushDestroys();
    m_recycler.clear();
    // Routines still waiting (an HTTP reply, a delay) own their coroutine frames.
    for (auto& r : m_routines) {
        // Destroying a suspended coroutine runs the destructors of its locals, so this comes
        // before the systems and services are released.
        if (r.handle) {
            r.handle.destroy();
        }
    }
    m_routines.clear();
    m_systems.clear();
    m_services.clear();
}

// Objects --------------------------------------------------------------------------------------------

SceneObject& Runtime::allocate(std::string_view name) {
    uint32_t index;
    if (!m_freeSlots.empty()) {
        index = m_freeSlots.back();
        m_freeSlots.pop_back();
    } else {
        index = static_cast<uint32_t>(m_slots.size());
        m_slots.emplace_back();
    }
    Slot& slot = m_slots[index];
    const ObjectId id{index, slot.generation};
    if (std::unique_ptr<SceneObject> kept = m_recycler.takeObject()) {
        kept->reuse(id, name);
        slot.object = std::move(kept);
    } else {
        slot.object = std::make_unique<SceneObject>(*this, id, std::string(name));
        m_recycler.makeRoom(*slot.object);
    }
    // The counter is raised before a scene's builder runs, so everything that builder creates
    // carries the new scene's number.
    slot.object->m_scene = m_sceneCounter;
    return *slot.object;
}

SceneObject& Runtime::createObject(std::string name, SceneObject* parent) {
    SceneObject& obj = allocate(name);
    if (parent) {
        obj.setParent(parent);
    }
    return obj;
}

SceneObject& Runtime::createTemplate(std::string name) {
    SceneObject& obj = allocate(name);
    obj.m_template = true;
    return obj;
}

// Returns null for an index out of range, an empty slot or an outdated generation. An object
// queued for destruction still resolves until flushDestroys releases its slot.
SceneObject* Runtime::resolve(ObjectId id) const {
    if (id.index >= m_slots.size()) {
        return nullptr;
    }
    const Slot& s = m_slots[id.index];
    if (!s.object || s.generation != id.generation) {
        return nullptr;
    }
    return s.object.get();
}

// Unlike objects(), this also counts objects that are queued for destruction but not yet released.
size_t Runtime::objectCount() const {
    size_t n = 0;
    for (auto& s : m_slots) {
        n += (s.object && !s.object->m_template) ? 1 : 0;
    }
    return n;
}

// The order is slot order. A reused slot can put a newer object ahead of older ones.
std::vector<SceneObject*> Runtime::objects() const {
    std::vector<SceneObject*> out;
    for (auto& s : m_slots) {
        if (s.object && !s.object->m_template && !s.object->m_destroyPending) {
            out.push_back(s.object.get());
        }
    }
    return out;
}

// Copies the subtree depth first. Destroyed components and children awaiting destruction are left
// out, and the template and persistent flags are not carried over. Callers must hold a build
// scope, otherwise hooks could run on a half-copied tree.
SceneObject& Runtime::cloneTree(const SceneObject& original, SceneObject* parent) {
    SceneObject& copy = allocate(original.m_name);
    copy.m_active = original.m_active;
    copy.m_transform.localPosition = original.m_transform.localPosition;
    copy.m_transform.localScale = original.m_transform.localScale;
    if (parent) {
        copy.setParent(parent);
    }
    // Components first on the copy, with awake deferred to the caller's build scope.
    copy.m_components.reserve(original.m_components.size());
    copy.m_children.reserve(original.m_children.size());
    for (auto& c : original.m_components) {
        if (!c->m_destroyed) {
            copy.attach(m_recycler.copyOf(*c));
        }
    }
    for (SceneObject* child : original.m_children) {
        if (!child->m_destroyPending) {
            cloneTree(*child, &copy);
        }
    }
    return copy;
}

SceneObject& Runtime::instantiate(const ObjectRef& original, Vec3 position) {
    const SceneObject& src = original.get();
    // The scope stays open until the name and position are final, so awake sees both. Inside an
    // outer build(), finishBuild() only lowers the depth and the hooks wait for that outer scope.
    ++m_building; // a build scope, without the std::function of build()
    SceneObject* copy = nullptr;
    try {
        copy = &cloneTree(src, nullptr);
        copy->m_name.append("(Clone)");
        // The copy has no parent, so its local position is also its world position. This replaces
        // the position cloneTree took from the original.
        copy->m_transform.localPosition = position;
    } catch (...) {
        --m_building;
        throw;
    }
    finishBuild();
    return *copy;
}

// Even without a delay the object is only queued, so the calling code can go on using it until the
// flush. A reference that is already dead throws.
void Runtime::destroy(const ObjectRef& ref, float delay) {
    SceneObject* obj = ref.tryGet();
    if (!obj) {
        throw MissingReferenceError("destroy of an object that is not alive");
    }
    if (delay > 0) {
        // Stores the reference rather than the pointer, because the object may be destroyed by
        // other means before the delay has passed; step() then finds it gone and drops the entry.
        m_delayedDestroys.push_back({ref, m_time.time + delay});
        return;
    }
    // The flag keeps an object from being queued twice when several callers destroy it in one
    // frame.
    if (!obj->m_destroyPending) {
        obj->m_destroyPending = true;
        m_toDestroy.push_back(obj);
    }
}

// Accepts any object of a tree: it climbs to the root and marks everything below it. unloadScene()
// tests the flag on roots, so marking just the given child would not keep it.
void Runtime::dontDestroyOnLoad(SceneObject& obj) {
    SceneObject* root = &obj;
    while (root->m_parent) {
        root = root->m_parent;
    }
    std::vector<SceneObject*> stack{root};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        o->m_persistent = true;
        for (SceneObject* c : o->m_children) {
            stack.push_back(c);
        }
    }
}

// Returns the first match in slot order, passing over inactive objects and those awaiting
// destruction.
SceneObject* Runtime::find(std::string_view name) const {
    for (auto& s : m_slots) {
        SceneObject* o = s.object.get();
        if (o && !o->m_destroyPending && o->m_name == name && o->activeInHierarchy()) {
            return o;
        }
    }
    return nullptr;
}

void Runtime::registerComponent(Component* c) {
    // Serials start at 1, which leaves 0 free to mean "no owner" in scene-loaded subscriptions.
    // Timers also use the serial to find their component again without holding a pointer.
    c->m_serial = m_nextSerial++;
    m_components.push_back(c);
    ++m_componentsVersion;
}

// May be called repeatedly for one component: awake runs once, and onEnable once per enabled
// period. The flags are set before the hooks run, so a hook that leads back here does not run
// twice, and a hook that throws is not retried.
void Runtime::raiseAwakeEnable(Component& c) {
    if (c.m_destroyed) {
        return;
    }
    if (!c.m_awoken) {
        c.m_awoken = true;
        guard(&c, "awake", [&] { c.awake(); });
    }
    // Checked after awake because awake itself may disable or destroy the component.
    if (c.m_enabled && !c.m_enabledCalled && !c.m_destroyed && c.m_object->activeInHierarchy()) {
        c.m_enabledCalled = true;
        guard(&c, "onEnable", [&] { c.onEnable(); });
        // A component that is enabled again after its start is not queued for another one.
        if (!c.m_started) {
            m_pendingStart.push_back(&c);
        }
    }
}

// Scopes nest by counting depth. On an exception the depth is lowered before rethrowing; otherwise
// it would never reach zero again and later builds would not raise their hooks.
void Runtime::build(const std::function<void()>& fn) {
    ++m_building;
    try {
        fn();
    } catch (...) {
        --m_building;
        throw;
    }
    finishBuild();
}

void Runtime::finishBuild() {
    if (--m_building == 0) {
        // Awake and enable in creation order once every field of the batch is set.
        std::vector<Component*> queue = m_componentScratch.take();
        // Swapping leaves m_buildQueue free for components that the hooks themselves create, so
        // the loop below walks a list that is not growing.
        queue.swap(m_buildQueue);
        for (Component* c : queue) {
            raiseAwakeEnable(*c);
        }
        m_componentScratch.give(std::move(queue));
    }
}

// Scenes ---------------------------------------------------------------------------------------------

void Runtime::registerScene(std::string name, SceneBuilder builder) {
    // Registering a name again replaces its earlier builder.
    m_scenes[std::move(name)] = std::move(builder);
}

bool Runtime::hasScene(std::string_view name) const {
    return m_scenes.find(name) != m_scenes.end();
}

// Only records the request; step() carries it out at the end of the frame, when no component loop
// is running. With several requests in one frame, the last registered name wins.
void Runtime::loadScene(std::string_view name) {
    if (!hasScene(name)) {
        m_log.write("scene \"" + std::string(name) + "\" is not registered; load ignored");
        return;
    }
    m_pendingScene = name;
    m_hasPendingScene = true;
}

void Runtime::loadSceneNow(std::string_view name) {
    if (!hasScene(name)) {
        throw ConfigurationError("scene \"" + std::string(name) + "\" is not registered");
    }
    doLoadScene(std::string(name));
}

// Queues the non-persistent roots; their children go with them in flushDestroys().
void Runtime::unloadScene() {
    for (auto& s : m_slots) {
        SceneObject* o = s.object.get();
        if (o && !o->m_parent && !o->m_persistent && !o->m_destroyPending) {
            o->m_destroyPending = true;
            m_toDestroy.push_back(o);
        }
    }
    flushDestroys();
    // Delayed destroys of persistent objects stay in force across the load.
    std::erase_if(m_delayedDestroys, [](const DelayedDestroy& d) { return !d.obj.alive(); });
}

void Runtime::doLoadScene(const std::string& name) {
    // Callers have already checked that the name is registered, so the iterator can be
    // dereferenced below.
    auto it = m_scenes.find(name);
    unloadScene();
    // Counter, active name and load time are set before the builder runs, so the builder and the
    // awake hooks already see the new scene's values.
    ++m_sceneCounter;
    m_activeScene = name;
    m_time.sceneLoadTime = m_time.time;
    build([&] { it->second(*this); });
    // Runs after the build so that the templates the scene has just created are included. Child
    // templates are skipped here; the recycler is given top-level ones.
    for (const Slot& s : m_slots) {
        if (s.object && s.object->m_template && !s.object->m_parent) {
            m_recycler.prepareFor(*s.object);
        }
    }
    // Copy: a subscriber may subscribe or unsubscribe while being told.
    auto subs = m_sceneLoaded;
    for (auto& sub : subs) {
        // Caught per subscriber, so one that fails does not keep the rest from being told.
        try {
            sub.fn(name);
        } catch (const std::exception& e) {
            m_log.write("error in scene-loaded subscriber for \"" + name + "\": " + e.what());
        }
    }
}

// With an owner, destroyNow() removes the subscription by the owner's serial, so the callback does
// not outlive the component it may refer to.
uint64_t Runtime::onSceneLoaded(std::function<void(const std::string&)> fn, Component* owner) {
    uint64_t id = m_nextSub++;
    m_sceneLoaded.push_back({id, owner ? owner->serial() : 0, std::move(fn)});
    return id;
}

void Runtime::removeSceneLoaded(uint64_t id) {
    // An unknown id changes nothing. A removal made during a notification applies from the next
    // one, because doLoadScene() walks a copy.
    std::erase_if(m_sceneLoaded, [id](const SceneLoadedSub& s) { return s.id == id; });
}

// Destruction ----------------------------------------------------------------------------------------

void Runtime::destroyNow(SceneObject& obj) {
    // The child list is copied because hooks may reparent or add children while it is being
    // walked.
    std::vector<SceneObject*> children = m_objectScratch.take();
    children.assign(obj.m_children.begin(), obj.m_children.end());
    for (SceneObject* child : children) {
        destroyNow(*child);
    }
    m_objectScratch.give(std::move(children));
    for (auto& c : obj.m_components) {
        if (c->m_destroyed) {
            continue;
        }
        // onDisable pairs with an earlier onEnable and comes before onDestroy. A component that
        // was never awoken gets neither call.
        if (c->m_enabledCalled) {
            c->m_enabledCalled = false;
            guard(c.get(), "onDisable", [&] { c->onDisable(); });
        }
        if (c->m_awoken) {
            guard(c.get(), "onDestroy", [&] { c->onDestroy(); });
        }
        c->m_destroyed = true;
        const uint64_t serial = c->m_serial;
        std::erase_if(m_sceneLoaded, [serial](const SceneLoadedSub& s) { return s.ownerSerial == serial; });
    }
    for (auto& s : m_systems) {
        s->onObjectDestroyed(obj);
    }
    // destroy() marks only the object it was given; this marks the descendants too, so find() and
    // objects() stop returning them.
    obj.m_destroyPending = true;
}

void Runtime::flushDestroys() {
    // Hooks run below may queue further objects, so batches are taken until none is left.
    while (!m_toDestroy.empty()) {
        std::vector<SceneObject*> batch = m_objectScratch.take();
        batch.swap(m_toDestroy);
        std::vector<SceneObject*> roots = m_objectScratch.take();
        for (SceneObject* o : batch) {
            // A child whose ancestor is also in the batch goes with the ancestor.
            bool covered = false;
            // If both A and its child B are queued, B finds A among its ancestors and only A
            // becomes a root. Treating both as roots would release B twice.
            for (SceneObject* p = o->m_parent; p; p = p->m_parent) {
                covered = covered || std::find(batch.begin(), batch.end(), p) != batch.end();
            }
            if (!covered) {
                roots.push_back(o);
            }
        }
        // All hooks run before anything is released, so a hook under one root can still reach
        // objects under another.
        for (SceneObject* o : roots) {
            destroyNow(*o);
        }
        for (SceneObject* o : roots) {
            // The subtree is collected in full first, because parents are released before their
            // children and m_children could not be read after that.
            std::vector<SceneObject*> stack = m_objectScratch.take();
            std::vector<SceneObject*> all = m_objectScratch.take();
            stack.push_back(o);
            while (!stack.empty()) {
                SceneObject* x = stack.back();
                stack.pop_back();
                all.push_back(x);
                for (SceneObject* c : x->m_children) {
                    stack.push_back(c);
                }
            }
            // A surviving parent must not keep a pointer to the released child.
            if (o->m_parent) {
                std::erase(o->m_parent->m_children, o);
            }
            for (SceneObject* x : all) {
                for (auto& c : x->m_components) {
                    // Entries are nulled rather than erased so that indexes in step()'s loops stay
                    // valid if a flush happens inside one. step() compacts the list later.
                    std::replace(m_components.begin(), m_components.end(), c.get(),
                                 static_cast<Component*>(nullptr));
                    std::erase(m_pendingStart, c.get());
                    std::erase(m_buildQueue, c.get());
                    // The coroutine is not destroyed here because it may be the one running.
                    // runRoutines() destroys it on finding the owner null.
                    for (auto& r : m_routines) {
                        if (r.owner == c.get()) {
                            r.owner = nullptr;
                        }
                    }
                }
                m_componentsDirty = true;
                ++m_componentsVersion;
                Slot& slot = m_slots[x->m_id.index];
                // Outdates existing ids before the slot can be handed out again. Timers need no
                // clean-up here: they look up their owner through its reference and cancel
                // themselves.
                slot.generation++;
                m_freeSlots.push_back(x->m_id.index);
                m_recycler.keep(std::move(slot.object));
            }
            m_objectScratch.give(std::move(stack));
            m_objectScratch.give(std::move(all));
        }
        m_objectScratch.give(std::move(roots));
        m_objectScratch.give(std::move(batch));
    }
}

// Timers and routines --------------------------------------------------------------------------------

bool Runtime::callByName(Component& c, std::string_view method, float argument) {
    const NamedMethod* m = c.findMethod(method);
    if (!m || !m->call) {
        if (m && m->routine) {
            guard(&c, method, [&] { startRoutine(c, m->routine(c)); });
            return true;
        }
        reportFailure(&c, method, "no method of that name is declared");
        return false;
    }
    guard(&c, method, [&] { m->call(c, argument); });
    return true;
}

void Runtime::addTimer(Component& c, std::string_view method, float delay, float interval) {
    // An unknown name fails here, where the caller can see it, rather than when the timer falls
    // due.
    if (!c.findMethod(method)) {
        throw ConfigurationError(std::string(c.typeName()) + " declares no method \"" + std::string(method) +
                                 "\"");
    }
    // Due times are in scaled game time, so a timer slows with the time scale and stands still
    // while paused.
    m_timers.push_back({c.objectRef(), c.serial(), std::string(method), m_time.time + delay, interval});
}

// An empty method name cancels all timers of the component. Entries are only marked, since this
// may be called from inside runTimers(), which erases them when its loop is over.
void Runtime::cancelTimers(Component& c, std::string_view method) {
    for (auto& t : m_timers) {
        if (t.serial == c.serial() && (method.empty() || t.method == method)) {
            t.cancelled = true;
        }
    }
}

void Runtime::runTimers() {
    // Timers added while running wait for the next frame; index loop because the vector may grow.
    const size_t n = m_timers.size();
    for (size_t i = 0; i < n; ++i) {
        int guardCount = 0;
        // One frame may owe several calls: with due and interval both 0.1 and the time at 0.35,
        // the calls for 0.1, 0.2 and 0.3 run and the loop ends at 0.4. At most 64 run per timer
        // and frame; the rest follow in later frames.
        while (!m_timers[i].cancelled && m_time.time + kTimeEpsilon >= m_timers[i].due && guardCount++ < 64) {
            SceneObject* o = m_timers[i].owner.tryGet();
            // The object may be alive while this component is gone, so both are looked up again
            // before each call.
            Component* c = o ? o->componentBySerial(m_timers[i].serial) : nullptr;
            if (!c) {
                m_timers[i].cancelled = true;
                break;
            }
            if (m_timers[i].interval < 0) {
                m_timers[i].cancelled = true;
            } else {
                // Advances from the previous due time, not from now, so late frames cause no
                // drift. The minimum step keeps an interval of 0 moving forward.
                m_timers[i].due += std::max(m_timers[i].interval, 1e-4f);
            }
            // The call may add timers and move the vector: nothing of m_timers[i] is used across it.
            const NamedMethod* m = c->findMethod(m_timers[i].method);
            if (m && m->call) {
                guard(c, m->name, [&] { m->call(*c, 0.f); });
            }
        }
    }
    std::erase_if(m_timers, [](const Timer& t) { return t.cancelled; });
}

// Takes over the coroutine and runs its first step at once; it joins m_routines only if it is
// still waiting afterwards. The id is returned even if the routine has already finished, and 0
// means there was no coroutine.
uint64_t Runtime::startRoutine(Component& c, Routine routine) {
    Routine::Handle h = routine.release();
    if (!h) {
        return 0;
    }
    RoutineEntry entry{m_nextRoutine++, c.serial(), &c, h};
    if (resumeRoutine(entry)) {
        m_routines.push_back(entry);
    }
    return entry.id;
}

// Runs one step, from one wait to the next. On false the handle has been destroyed, and the caller
// must drop its copy.
bool Runtime::resumeRoutine(RoutineEntry& r) {
    auto& p = r.handle.promise();
    p.wait = Routine::Wait::None;
    // A running coroutine cannot be destroyed: a stop requested during this step is only noted here
    // and carried out once the step has suspended or finished.
    ResumingRoutine self{r.id, r.owner, false, m_resuming};
    // The records live on the call stack and link outward, so when routine A starts B, the chain
    // is B then A and a stop request can find either one. The outer record is restored afterwards.
    m_resuming = &self;
    r.handle.resume();
    m_resuming = self.outer;
    if (p.error) {
        std::exception_ptr err = p.error;
        p.error = nullptr;
        // The exception was kept in the promise; rethrowing it inside guard() gives it the same
        // log line as any other handler failure.
        guard(r.owner, "routine", [&] { std::rethrow_exception(err); });
    }
    if (r.handle.done() || self.stopped) {
        r.handle.destroy();
        return false;
    }
    if (p.wait == Routine::Wait::Seconds) {
        // The wait counts from the moment of suspension: a 2 second wait begun at time 5 resumes
        // at 7.
        p.resumeAt = m_time.time + p.seconds;
    }
    return true;
}

void Runtime::runRoutines() {
    // Routines started during this pass have already run their first step, so they are left for
    // the next frame. Entries are not erased inside the loop, which keeps the index valid.
    const size_t n = m_routines.size();
    for (size_t i = 0; i < n; ++i) {
        RoutineEntry& r = m_routines[i];
        if (!r.handle) {
            continue;
        }
        if (!r.owner) {
            r.handle.destroy();
            r.handle = nullptr;
            continue;
        }
        auto& p = r.handle.promise();
        bool ready = false;
        switch (p.wait) {
        case Routine::Wait::None:
        case Routine::Wait::NextFrame:
            ready = true;
            break;
        case Routine::Wait::Seconds:
            ready = m_time.time + kTimeEpsilon >= p.resumeAt;
            break;
        case Routine::Wait::Until:
            // A wait without a condition is ready at once.
            ready = true;
            if (p.condition && !guard(r.owner, "routine condition", [&] { ready = p.condition(); })) {
                r.handle.destroy(); // a failing condition ends the routine
                r.handle = nullptr;
                continue;
            }
            break;
        }
        if (ready) {
            RoutineEntry copy = r; // resume may start routines and grow the vector
            if (!resumeRoutine(copy)) {
                // resumeRoutine() has already destroyed the coroutine. The entry is reached by
                // index because the reference r may no longer be valid after the resume.
                m_routines[i].handle = nullptr;
            }
        }
    }
    std::erase_if(m_routines, [](const RoutineEntry& r) { return !r.handle; });
}

// A suspended routine is destroyed immediately. One in the middle of a step is only flagged, and
// resumeRoutine() destroys it after that step. The entry is cleared in both cases, and an unknown
// id has no effect.
void Runtime::stopRoutine(uint64_t id) {
    bool running = false;
    for (ResumingRoutine* s = m_resuming; s; s = s->outer) {
        if (s->id == id) {
            s->stopped = running = true;
        }
    }
    for (auto& r : m_routines) {
        if (r.id == id && r.handle) {
            if (!running) {
                r.handle.destroy();
            }
            r.handle = nullptr;
        }
    }
}

void Runtime::stopRoutines(Component& c) {
    // Looks through the chain as well as the list, because a routine in its first step is not in
    // m_routines yet.
    for (ResumingRoutine* s = m_resuming; s; s = s->outer) {
        if (s->owner == &c) {
            s->stopped = true;
        }
    }
    for (auto& r : m_routines) {
        if (r.owner == &c && r.handle) {
            bool running = false;
            for (ResumingRoutine* s = m_resuming; s; s = s->outer) {
                running = running || s->id == r.id;
            }
            if (!running) {
                r.handle.destroy();
            }
            r.handle = nullptr;
        }
    }
}

// Frame ----------------------------------------------------------------------------------------------

void Runtime::reportFailure(Component* c, std::string_view handler, std::string_view what) {
    std::string line = "error in ";
    if (c && c->m_object) {
        line += "object '" + c->m_object->name() + "' ";
    }
    if (c) {
        line += "component " + std::string(c->typeName()) + " ";
    }
    line += "handler " + std::string(handler) + ": " + std::string(what);
    m_log.write(line);
}

void Runtime::throwMissing(const char* kind, const char* type) {
    throw ConfigurationError(std::string("the runtime has no ") + kind + " " + type);
}

// Systems run in the order they were added; a failure in one is logged and the following ones
// still run.
void Runtime::stage(FrameStage s) {
    for (auto& sys : m_systems) {
        try {
            sys->onStage(s);
        } catch (const std::exception& e) {
            m_log.write(std::string("error in engine system: ") + e.what());
        }
    }
}

void Runtime::runStarts() {
    // Starts raised by other starts run in the same pass.
    for (size_t i = 0; i < m_pendingStart.size(); ++i) {
        Component* c = m_pendingStart[i];
        if (c && !c->m_started && !c->m_destroyed && c->isActiveAndEnabled()) {
            // Set before the call, so a start that throws is not repeated each frame and a
            // duplicate list entry is skipped.
            c->m_started = true;
            guard(c, "start", [&] { c->start(); });
        }
    }
    // Components not yet able to start (disabled again, object hidden) wait in the list.
    std::erase_if(m_pendingStart, [](Component* c) { return !c || c->m_started || c->m_destroyed; });
}

void Runtime::betweenFrames() {
    for (auto& sys : m_systems) {
        try {
            sys->onBetweenFrames();
        } catch (const std::exception& e) {
            m_log.write(std::string("error in engine system: ") + e.what());
        }
    }
}

// Advances the runtime by one frame. Unscaled time and the frame count move even while paused;
// scaled time does not.
void Runtime::step(float dt) {
    m_inFrame = true;
    m_time.unscaledDeltaTime = dt;
    m_time.unscaledTime += dt;
    m_time.frameCount++;

    // 1: input
    if (m_inputSource) {
        // The clock has not advanced yet, so the source is given the time this frame will have
        // when not paused: at time 10, with dt 0.02 and scale 0.5, that is 10.01.
        m_inputSource->sample(m_input, m_time.frameCount, m_time.time + dt * m_time.timeScale, m_screen);
        // Whatever the source, the frame reads values a replay holds exactly and every build sees alike.
        m_input.quantize();
    }
    stage(FrameStage::Input);

    // A paused frame ends here, so timers, routines, queued destroys and a pending scene load wait
    // until the pause is lifted.
    if (m_paused) {
        m_time.deltaTime = 0;
        for (auto& sys : m_systems) {
            sys->onPausedFrame();
        }
        stage(FrameStage::Drawn);
        m_inFrame = false;
        return;
    }

    m_time.deltaTime = dt * m_time.timeScale;
    m_time.time += m_time.deltaTime;

    // 2: starts
    runStarts();
    // 3: update, in creation order; components created now wait for their start next frame
    const size_t n = m_components.size();
    // The size is taken once, and entries may turn null during the loop. Components without a
    // completed start, or with the lacks-update bit set, are passed over.
    for (size_t i = 0; i < n; ++i) {
        Component* c = m_components[i];
        if (c && c->m_started && !(c->m_lacks & Component::kLacksUpdate) && c->isActiveAndEnabled()) {
            guard(c, "update", [&] { c->update(); });
        }
    }
    // 4: timed calls, routines, tweens
    runTimers();
    runRoutines();
    stage(FrameStage::AfterTimers);
    // 5: physics
    stage(FrameStage::Physics);
    // 6: late update
    const size_t n2 = m_components.size();
    // Counted afresh, since updates, timers and routines may have added components; the started
    // check still holds the new ones back.
    for (size_t i = 0; i < n2; ++i) {
        Component* c = m_components[i];
        if (c && c->m_started && !(c->m_lacks & Component::kLacksLateUpdate) && c->isActiveAndEnabled()) {
            guard(c, "lateUpdate", [&] { c->lateUpdate(); });
        }
    }
    // 7: visibility
    stage(FrameStage::Visibility);
    // 8: rendering and the GUI pass
    stage(FrameStage::Render);
    const size_t n3 = m_components.size();
    for (size_t i = 0; i < n3; ++i) {
        Component* c = m_components[i];
        if (c && c->m_started && !(c->m_lacks & Component::kLacksGui) && c->isActiveAndEnabled()) {
            guard(c, "onGUI", [&] { c->onGUI(); });
        }
    }
    stage(FrameStage::AfterGui);
    stage(FrameStage::Drawn);

    // 9: destruction and scene load
    for (auto& d : m_delayedDestroys) {
        if (m_time.time + kTimeEpsilon >= d.due) {
            if (SceneObject* o = d.obj.tryGet(); o && !o->m_destroyPending) {
                o->m_destroyPending = true;
                m_toDestroy.push_back(o);
            }
            // Due times are positive, so -1 marks an entry as handled. The entries are removed
            // before flushDestroys(), whose hooks may add new delayed destroys.
            d.due = -1;
        }
    }
    std::erase_if(m_delayedDestroys, [](const DelayedDestroy& d) { return d.due < 0; });
    flushDestroys();
    if (m_componentsDirty) {
        // No loop is walking the list at this point, so positions may shift. The version is raised
        // again for systems that remember what they found there.
        std::erase(m_components, nullptr);
        m_componentsDirty = false;
        ++m_componentsVersion;
    }
    stage(FrameStage::EndOfFrame);
    m_inFrame = false;
    if (m_hasPendingScene) {
        // Cleared before loading, so a loadScene() call made while the new scene is being built is
        // kept for the end of the next frame.
        m_hasPendingScene = false;
        doLoadScene(m_pendingScene);
    }
}

} // namespace sk
