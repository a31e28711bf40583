// Device and app identity, gathered once the consent is given. On Android the steps go through the
// Java bridge first, then the platform's own device information; the first step that fails ends the
// sequence, and what was stored before it stays while the rest keeps its empty value. Off Android
// (the desktop, the browser) there is no activity: the platform's stand-ins give every field, the
// per-install random id as the device id and the app's own version as the package's. The desktop's
// stand-in of the host activity is a Java environment too, but it has no Android activity.

#include "ads/engine/AdEngine.h"

#include "platform/core/Error.h"
#include "platform/jni/AndroidSystem.h"
#include "platform/jni/DesktopActivity.h"
#include "platform/jni/JavaEnv.h"
#include "platform/scene/Runtime.h"
#include "platform/services/Application.h"

namespace sk {

void AdEngine::getAndroidId() {
    try {
        const Application& app = runtime().service<Application>();
        JavaEnv* env = runtime().findService<JavaEnv>();
        const DesktopActivity* standIn = runtime().findService<DesktopActivity>();
        if (env && static_cast<const JavaEnv*>(standIn) != env) {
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
        } else {
            versionName = app.version();
        }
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
