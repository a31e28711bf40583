#pragma once
// A counting test double: records every lifecycle call of the components that carry it, in order.

#include "platform/scene/Runtime.h"

#include <string>
#include <vector>

namespace sktest {

struct CallLog {
    std::vector<std::string> calls;
    std::string joined() const {
        std::string s;
        for (auto& c : calls) {
            s += (s.empty() ? "" : " ") + c;
        }
        return s;
    }
};

class Recorder : public sk::Component {
    SK_COMPONENT(Recorder)
    CallLog* log = nullptr;
    std::string tag = "r";
    int value = 0;
    float lastArg = 0;

    void awake() override { add("awake"); }
    void onEnable() override { add("enable"); }
    void start() override { add("start"); }
    void update() override { add("update"); }
    void lateUpdate() override { add("late"); }
    void onDisable() override { add("disable"); }
    void onDestroy() override { add("destroy"); }
    void onBecameInvisible() override { add("invisible"); }
    void onContact(sk::Collider&) override { add("contact"); }

    void Ping() { add("Ping"); }
    void Set(float v) {
        lastArg = v;
        add("Set");
    }
    SK_NAMED_METHODS(SK_METHOD(Recorder, Ping), SK_METHOD_F(Recorder, Set))

    void add(const char* what) {
        if (log) {
            log->calls.push_back(tag + ":" + what);
        }
    }
};

/// Keeps only the entries that do not end in one of the frame hooks, for compact expectations.
inline std::string lifecycleOnly(const CallLog& l) {
    std::string s;
    for (auto& c : l.calls) {
        if (c.ends_with(":update") || c.ends_with(":late")) {
            continue;
        }
        s += (s.empty() ? "" : " ") + c;
    }
    return s;
}

} // namespace sktest
