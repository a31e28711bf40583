#pragma once
// The Android system calls that the identity gathering of the ad engine makes, written once against
// JavaEnv. Each is one JNI step; each raises NativeCallError when it fails (on the desktop the first
// step, currentActivity(), already fails). Null results from Android stay std::nullopt or null.
//
//   AndroidSystem android(env);
//   JavaRef activity = android.currentActivity();
//   JavaRef resolver = android.getContentResolver(activity);
//   JavaRef secure = android.findSettingsSecure();
//   JavaRef manager = android.getPackageManager(activity);
//   auto id = android.getSecureString(secure, resolver, "android_id");
//   auto name = android.getPackageName(activity);
//   JavaRef info = android.getPackageInfo(manager, name.value_or(""), 0);
//   auto version = android.getVersionName(info);

#include "platform/jni/JavaEnv.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sk {

class AndroidSystem {
public:
    static constexpr std::string_view kSettingsSecure = "android.provider.Settings$Secure";
    static constexpr std::string_view kContentResolver = "android.content.ContentResolver";
    static constexpr std::string_view kPackageManager = "android.content.pm.PackageManager";
    static constexpr std::string_view kPackageInfo = "android.content.pm.PackageInfo";

    explicit AndroidSystem(JavaEnv& env) : m_env(env) {}

    /// The engine's current activity (JavaEnv::currentActivity()).
    JavaRef currentActivity() { return m_env.currentActivity(); }
    /// activity.getContentResolver()
    JavaRef getContentResolver(const JavaRef& activity);
    /// The class android.provider.Settings$Secure.
    JavaRef findSettingsSecure();
    /// activity.getPackageManager()
    JavaRef getPackageManager(const JavaRef& activity);
    /// Settings.Secure.getString(resolver, name), for example name "android_id".
    std::optional<std::string> getSecureString(const JavaRef& settingsSecure, const JavaRef& resolver,
                                               const std::string& name);
    /// activity.getPackageName()
    std::optional<std::string> getPackageName(const JavaRef& activity);
    /// packageManager.getPackageInfo(packageName, flags)
    JavaRef getPackageInfo(const JavaRef& packageManager, const std::string& packageName, int32_t flags);
    /// packageInfo.versionName
    std::optional<std::string> getVersionName(const JavaRef& packageInfo);

private:
    JavaEnv& m_env;
};

} // namespace sk
