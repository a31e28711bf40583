#pragma once
// The app's store page, opened by the exit prompt's rate-us button and appended to the share message:
// https://<store.host>/store/apps/details?id=<app.package-id>, both parts settings.

#include "platform/core/Settings.h"

#include <string>

namespace sk {

inline std::string storePageUrl(const Settings& s) {
    return "https://" + s.get("store.host", "apps.skarvel.example") +
           "/store/apps/details?id=" + s.get("app.package-id", "com.skarvel.game");
}

} // namespace sk
