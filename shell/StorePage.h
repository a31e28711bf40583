#pragma once
// The app's store page, opened by the exit prompt's rate-us button and appended to the share message:
// https://<store.host>/store/apps/details?id=<app.package-id>, both parts settings.

#include "platform/core/SettingRegistry.h"
#include "platform/core/Settings.h"

#include <string>

namespace sk {

inline constexpr SettingDecl kStorePageSettings[] = {
    settingText("store.host", "apps.skarvel.example", "the host of the app's store page"),
    settingText("app.package-id", "com.skarvel.game", "the app's package id on its store page"),
};
inline const bool storePageSettingsDeclared = SettingRegistry::declare(kStorePageSettings);

inline std::string storePageUrl(const Settings& s) {
    return "https://" + s.get("store.host") + "/store/apps/details?id=" + s.get("app.package-id");
}

} // namespace sk
