#pragma once
// The runtime owns the objects of the loaded scene and the persistent ones, the clock, input, the
// random generator, the device log, settings, the engine systems (tweens, physics, rendering...) and
// the platform services. The front-end calls step() once per frame; nothing here blocks or needs a
// thread. One frame:
//   1 input sampled            2 pending starts           3 update (creation order)
//   4 timed calls, routines, then systems' AfterTimers (tweens)
//   5 systems' Physics          6 lateUpdate               7 systems' Visibility
//   8 systems' Render, onGUI, systems' AfterGui            9 deferred destruction, pending scene load
// A failing handler is logged with its object, component and handler, and the frame goes on.

#include "platform/core/DeviceLog.h"
#include "platform/core/Random.h"
#include "platform/core/Settings.h"
#include "platform/input/InputState.h"
#include "platform/scene/ObjectRecycler.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/ScratchVectors.h"
#include "platform/scene/System.h"
#include "platform/scene/Time.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sk {

struct RuntimeOptions {
    uint64_t seed = 1;
    int screenWidth = 450;
    int screenHeight = 800;
    bool echoLog = true;
};

class Runtime {
public:
    using SceneBuilder = std::function<void(Runtime&)>;

    explicit Runtime(const RuntimeOptions& options = {});
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Objects ------------------------------------------------------------------------------------
    SceneObject& createObject(std::string name, SceneObject* parent = nullptr);
    /// An object that never takes part in the frame; instantiate() copies it (a prefab).
    SceneObject& createTemplate(std::string name);
    /// Copies a template (or any object) with its subtree and components at a world position, at the top
    /// level. The copy is named after the original with the suffix "(Clone)".
    SceneObject& instantiate(const ObjectRef& original, Vec3 position);
    /// Destroys the object and its subtree at the end of the frame, or after `delay` seconds.
    void destroy(const ObjectRef& obj, float delay = 0);
    /// Keeps a top-level object (and its subtree) when another scene is loaded.
    void dontDestroyOnLoad(SceneObject& obj);
    /// First active object with this name across the loaded scene and the persistent objects.
    SceneObject* find(std::string_view name) const;
    /// First component of type T on an active object, or nullptr.
    template <class T> T* findComponent() const {
        for (Component* c : m_components) {
            if (c && !c->m_destroyed && c->isActiveAndEnabled()) {
                if (auto* t = dynamic_cast<T*>(c)) {
                    return t;
                }
            }
        }
        return nullptr;
    }
    SceneObject* resolve(ObjectId id) const;
    /// Every component in creation order; entries of components destroyed this frame are null.
    const std::vector<Component*>& components() const { return m_components; }
    /// Changes whenever a component is added to components() or taken out of it, so a system can keep
    /// what it found there until the next change instead of looking through every component each frame.
    uint64_t componentsVersion() const { return m_componentsVersion; }
    size_t objectCount() const;
    /// Every live, non-template object in creation order.
    std::vector<SceneObject*> objects() const;
    /// Calls fn for every object objects() lists, without making the list (for work in every frame).
    template <class F> void forEachObject(F&& fn) const {
        for (const Slot& s : m_slots) {
            if (s.object && !s.object->m_template && !s.object->m_destroyPending) {
                fn(*s.object);
            }
        }
    }

    // Scenes -------------------------------------------------------------------------------------
    void registerScene(std::string name, SceneBuilder builder);
    bool hasScene(std::string_view name) const;
    /// Replaces the current scene after this frame; an unknown name is logged and ignored.
    void loadScene(std::string_view name);
    /// Replaces the current scene now (start-up, tests).
    void loadSceneNow(std::string_view name);
    const std::string& activeSceneName() const { return m_activeScene; }
    /// Subscribes to the scene-loaded notification; the subscription ends with `owner` when given.
    uint64_t onSceneLoaded(std::function<void(const std::string&)> fn, Component* owner = nullptr);
    void removeSceneLoaded(uint64_t id);
    /// Runs `fn` as a scene builder does: awake/onEnable of everything created inside run after it returns.
    void build(const std::function<void()>& fn);

    // Frame --------------------------------------------------------------------------------------
    /// Runs one frame of `dt` seconds (before time scale).
    void step(float dt);
    /// Lets the systems do work that belongs to no frame (onBetweenFrames). A front-end calls it once its
    /// game frames for a displayed frame ran, in time it would otherwise spend waiting for the next one;
    /// a front-end that never calls it loses nothing but that: such work then runs in a later frame.
    void betweenFrames();
    Time& time() { return m_time; }
    const Time& time() const { return m_time; }
    InputState& input() { return m_input; }
    void setInputSource(InputSource* source) { m_inputSource = source; }
    InputSource* inputSource() const { return m_inputSource; }
    Random& random() { return m_random; }
    DeviceLog& log() { return m_log; }
    Settings& settings() { return m_settings; }
    const Settings& settings() const { return m_settings; }
    Vec2 screenSize() const { return m_screen; }
    void setScreenSize(int width, int height) {
        m_screen = {static_cast<float>(width), static_cast<float>(height)};
    }
    void requestQuit() { m_quit = true; }
    bool quitRequested() const { return m_quit || (m_inputSource && m_inputSource->wantsQuit()); }
    /// While paused, step() runs no scene code: only input and the systems' onPausedFrame.
    void setPaused(bool paused) { m_paused = paused; }
    bool paused() const { return m_paused; }

    // Systems and services -----------------------------------------------------------------------
    template <class T, class... Args> T& addSystem(Args&&... args) {
        auto s = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *s;
        size_t slot = typeSlot<T>();
        if (m_systemBySlot.size() <= slot) {
            m_systemBySlot.resize(slot + 1, nullptr);
        }
        m_systemBySlot[slot] = &ref;
        m_systems.push_back(std::move(s));
        return ref;
    }
    template <class T> T* findSystem() const {
        size_t slot = typeSlot<T>();
        return slot < m_systemBySlot.size() ? static_cast<T*>(m_systemBySlot[slot]) : nullptr;
    }
    /// The system of type T; ConfigurationError when the front-end did not add it.
    template <class T> T& system() const {
        if (T* s = findSystem<T>()) {
            return *s;
        }
        throwMissing("system", typeid(T).name());
    }
    template <class T> void setService(std::shared_ptr<T> service) {
        size_t slot = typeSlot<T>();
        if (m_services.size() <= slot) {
            m_services.resize(slot + 1);
        }
        m_services[slot] = std::move(service);
    }
    template <class T> T* findService() const {
        size_t slot = typeSlot<T>();
        return slot < m_services.size() ? static_cast<T*>(m_services[slot].get()) : nullptr;
    }
    template <class T> T& service() const {
        if (T* s = findService<T>()) {
            return *s;
        }
        throwMissing("service", typeid(T).name());
    }

    // Handlers -----------------------------------------------------------------------------------
    /// Runs fn; an exception is logged as one line naming the object, component and handler.
    template <class F> bool guard(Component* c, std::string_view handler, F&& fn) {
        try {
            fn();
            return true;
        } catch (const std::exception& e) {
            reportFailure(c, handler, e.what());
        } catch (...) {
            reportFailure(c, handler, "unknown error");
        }
        return false;
    }
    void reportFailure(Component* c, std::string_view handler, std::string_view what);
    /// Calls a named method of the component (guarded). False when the component does not declare it.
    bool callByName(Component& c, std::string_view method, float argument = 0);

    void addTimer(Component& c, std::string_view method, float delay, float interval);
    void cancelTimers(Component& c, std::string_view method);
    uint64_t startRoutine(Component& c, Routine routine);
    /// Ends a routine. A routine may stop itself, or be stopped by code it calls (for example the
    /// onDisable of the object it deactivates): its current step runs to its next wait, and it is not
    /// resumed again.
    void stopRoutine(uint64_t id);
    void stopRoutines(Component& c);
    size_t timerCount() const { return m_timers.size(); }
    size_t routineCount() const { return m_routines.size(); }

private:
    friend class SceneObject;
    friend class Component;
    friend class ObjectRef;

    struct Slot {
        std::unique_ptr<SceneObject> object;
        uint32_t generation = 1;
    };
    struct Timer {
        ObjectRef owner;
        uint64_t serial;
        std::string method;
        double due;
        float interval; ///< < 0 for a single call
        bool cancelled = false;
    };
    struct RoutineEntry {
        uint64_t id;
        uint64_t serial;
        Component* owner;
        Routine::Handle handle;
    };
    /// A routine step in progress (steps nest when a routine starts another one).
    struct ResumingRoutine {
        uint64_t id;
        Component* owner;
        bool stopped;
        ResumingRoutine* outer;
    };
    struct SceneLoadedSub {
        uint64_t id;
        uint64_t ownerSerial; ///< 0 when not tied to a component
        std::function<void(const std::string&)> fn;
    };
    struct DelayedDestroy {
        ObjectRef obj;
        double due;
    };

    SceneObject& allocate(std::string_view name);
    void registerComponent(Component* c);
    void activateNew(SceneObject& obj);
    void raiseAwakeEnable(Component& c);
    /// Ends a build scope: the outermost raises awake/onEnable of what was created inside it.
    void finishBuild();
    void runStarts();
    void runTimers();
    void runRoutines();
    bool resumeRoutine(RoutineEntry& r); ///< false when the routine is over
    void destroyNow(SceneObject& obj);
    void flushDestroys();
    void unloadScene();
    void doLoadScene(const std::string& name);
    SceneObject& cloneTree(const SceneObject& original, SceneObject* parent);
    void stage(FrameStage s);
    [[noreturn]] static void throwMissing(const char* kind, const char* type);

    static size_t nextTypeSlot();
    template <class T> static size_t typeSlot() {
        static const size_t slot = nextTypeSlot();
        return slot;
    }

    std::vector<Slot> m_slots;
    std::vector<uint32_t> m_freeSlots;
    ObjectRecycler m_recycler; ///< memory of destroyed objects, for later ones
    ScratchVectors<SceneObject*> m_objectScratch;
    ScratchVectors<Component*> m_componentScratch;
    std::vector<Component*> m_components; ///< creation order; nulls compacted at end of frame
    std::vector<Component*> m_pendingStart;
    std::vector<Component*> m_buildQueue;
    int m_building = 0;
    std::vector<SceneObject*> m_toDestroy;
    std::vector<DelayedDestroy> m_delayedDestroys;
    bool m_componentsDirty = false;
    uint64_t m_componentsVersion = 1;
    uint64_t m_nextSerial = 1;

    std::vector<Timer> m_timers;
    std::vector<RoutineEntry> m_routines;
    uint64_t m_nextRoutine = 1;
    ResumingRoutine* m_resuming = nullptr;

    std::map<std::string, SceneBuilder, std::less<>> m_scenes;
    std::string m_activeScene;
    std::string m_pendingScene;
    bool m_hasPendingScene = false;
    int m_sceneCounter = 0;
    std::vector<SceneLoadedSub> m_sceneLoaded;
    uint64_t m_nextSub = 1;

    std::vector<std::unique_ptr<System>> m_systems;
    std::vector<System*> m_systemBySlot;
    std::vector<std::shared_ptr<void>> m_services;

    Time m_time;
    InputState m_input;
    InputSource* m_inputSource = nullptr;
    Random m_random;
    DeviceLog m_log;
    Settings m_settings;
    Vec2 m_screen;
    bool m_quit = false;
    bool m_paused = false;
    bool m_inFrame = false;
};

} // namespace sk
