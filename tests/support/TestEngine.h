#pragma once
// A runtime with the whole engine (systems and services) for tests: its data folder is a fresh
// temporary directory (removed when the test process ends), nothing opens a browser, no sound device is used.

#include "app/Engine.h"
#include "platform/audio/AudioOutput.h"
#include "platform/scene/Runtime.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace sktest {

namespace detail {

// The folder that holds every temporary folder a test process makes, removed with all of it when that
// process ends. Only the process that made it removes it: a forked child that exits leaves it alone.
class TempRoot {
public:
    TempRoot() : m_owner(::getpid()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "skarvel-tests-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~TempRoot() {
        if (!m_path.empty() && ::getpid() == m_owner) {
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;
    /// Empty when the folder could not be made (the folders then go straight into the temporary folder).
    const std::filesystem::path& path() const { return m_path; }

private:
    pid_t m_owner;
    std::filesystem::path m_path;
};

inline const std::filesystem::path& tempRoot() {
    static const TempRoot root;
    return root.path();
}

} // namespace detail

/// A new, empty folder for one test; it lasts until the test process ends.
inline std::string freshTempDir(const std::string& tag) {
    static std::mt19937_64 rng{std::random_device{}()};
    const std::filesystem::path& root = detail::tempRoot();
    auto dir = (root.empty() ? std::filesystem::temp_directory_path() : root) /
               ("skarvel-" + tag + "-" + std::to_string(rng()));
    std::filesystem::create_directories(dir);
    return dir.string();
}

struct TestEngineOptions {
    int width = 450;
    int height = 800;
    bool drawing = false;
    const char* dataDir = nullptr; ///< none: a fresh temporary folder
    uint64_t seed = 1;
    /// Settings in place before the engine is put together (those that its services read once).
    std::vector<std::pair<std::string, std::string>> settings = {};
};

class TestEngine {
public:
    explicit TestEngine(const TestEngineOptions& o = {}) {
        sk::RuntimeOptions ro;
        ro.echoLog = false;
        ro.screenWidth = o.width;
        ro.screenHeight = o.height;
        ro.seed = o.seed;
        rt = std::make_unique<sk::Runtime>(ro);
        dataDir = o.dataDir ? std::string(o.dataDir) : freshTempDir("test");
        rt->settings().useEnvironment(false);
        rt->settings().set("app.data-dir", dataDir);
        rt->settings().set("app.open-urls", "false");
        // Tests share one cache of the generated art and sound instead of making them in every folder.
        rt->settings().set("assets.cache-dir",
                           (std::filesystem::temp_directory_path() / "skarvel-test-asset-cache").string());
        for (const auto& [name, value] : o.settings) {
            rt->settings().set(name, value);
        }
        sk::app::EngineConfig config;
        auto out = std::make_unique<sk::MemoryOutput>();
        audio = out.get();
        config.audio = std::move(out);
        config.drawing = o.drawing;
        sk::app::installEngine(*rt, std::move(config));
    }
    /// Steps n frames of dt seconds.
    void run(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) {
            rt->step(dt);
        }
    }
    sk::Runtime& operator*() { return *rt; }
    sk::Runtime* operator->() { return rt.get(); }

    std::unique_ptr<sk::Runtime> rt;
    std::string dataDir;
    sk::MemoryOutput* audio = nullptr;
};

} // namespace sktest
