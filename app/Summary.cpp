#include "app/Summary.h"

#include <cstdio>

namespace sk::app {

std::string summaryLine(Runtime& rt, int64_t frames, int captured) {
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "skarvel: %lld frames, %.2f s in scene \"%s\", %d frames captured, %zu objects",
                  static_cast<long long>(frames), rt.time().time, rt.activeSceneName().c_str(), captured,
                  rt.objectCount());
    return buf;
}

} // namespace sk::app
