/*
 * Wraps single Android calls as JavaEnv calls, supplying the class names from which JavaEnv builds
 * the JNI signatures. The references returned by one step are the inputs of the next, and errors
 * pass through unchanged.
 */
#include "platform/jni/AndroidSystem.h"

namespace sk {

JavaRef AndroidSystem::getContentResolver(const JavaRef& activity) {
    return m_env.callObjectMethod(activity, "getContentResolver", kContentResolver);
}

JavaRef AndroidSystem::findSettingsSecure() {
    return m_env.findClass(kSettingsSecure);
}

JavaRef AndroidSystem::getPackageManager(const JavaRef& activity) {
    return m_env.callObjectMethod(activity, "getPackageManager", kPackageManager);
}

std::optional<std::string> AndroidSystem::getSecureString(const JavaRef& settingsSecure,
                                                          const JavaRef& resolver, const std::string& name) {
    // The resolver needs its class name spelled out because a reference does not carry its Java
    // type; the arguments become "(Landroid/content/ContentResolver;Ljava/lang/String;)".
    return m_env.callStaticStringMethod(settingsSecure, "getString",
                                        {JavaArg::object(resolver, std::string(kContentResolver)), name});
}

std::optional<std::string> AndroidSystem::getPackageName(const JavaRef& activity) {
    return m_env.callStringMethod(activity, "getPackageName");
}

JavaRef AndroidSystem::getPackageInfo(const JavaRef& packageManager, const std::string& packageName,
                                      int32_t flags) {
    // The argument order fixes the signature:
    // "(Ljava/lang/String;I)Landroid/content/pm/PackageInfo;".
    return m_env.callObjectMethod(packageManager, "getPackageInfo", kPackageInfo, {packageName, flags});
}

std::optional<std::string> AndroidSystem::getVersionName(const JavaRef& packageInfo) {
    return m_env.getStringField(packageInfo, "versionName");
}

} // namespace sk
