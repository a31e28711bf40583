// Device and app identity, gathered once when the engine is created: the Android steps through the
// Java bridge first, then the platform's own device information. The first step that fails ends the
// sequence; what was stored before it stays and the rest keeps its empty value. On the desktop there is
// no Android activity, so nothing is gathered and the configuration posts carry only "AppId".

#include "ads/engine/AdEngine.h"

#include "platform/core/Error.h"
#include "platform/jni/AndroidSystem.h"
#include "platform/jni/JavaEnv.h"
#include "platform/scene/Runtime.h"
#include "platform/services/Application.h"

namespace sk {

void AdEngine::getAndroidId() {
    try {
        JavaEnv* env = runtime().findService<JavaEnv>();
        if (!env) {
            throw NativeCallError("no Java environment, so no current Android activity");
        }
        AndroidSystem android(*env);
        JavaRef activity = android.currentActivity();
        JavaRef resolver = android.getContentResolver(activity);
        JavaRef secure = android.findSettingsSecure();
        JavaRef manager = android.getPackageManager(activity);
        // A null text from Android becomes an empty one: the form needs a text for every field.
        android_id = android.getSecureString(secure, resolver, "android_id").value_or("");
        packageName = android.getPackageName(activity).value_or("");
        JavaRef info = android.getPackageInfo(manager, packageName, 0);
        versionName = android.getVersionName(info).value_or("");

        const Application& app = runtime().service<Application>();
        language = app.systemLanguage();
        osVersion = app.operatingSystem();
        model = app.deviceModel();
        deviceId = app.deviceUniqueIdentifier();
        appname = app.productName();
    } catch (const std::exception& e) {
        log().write(std::string("ad engine: device identity not gathered: ") + e.what());
    }
}

} // namespace sk
