#pragma once
// A component that runs a function once, from its own frame step, so a benchmark can start work (posting
// the configuration requests, say) inside a real frame of the runtime it measures.

#include "platform/scene/Component.h"

#include <functional>
#include <utility>

namespace sk {

class BenchTrigger : public Component {
    SK_COMPONENT(BenchTrigger)
public:
    std::function<void()> action;
    void update() override {
        if (action) {
            auto run = std::move(action);
            action = nullptr;
            run();
        }
    }
};

} // namespace sk
