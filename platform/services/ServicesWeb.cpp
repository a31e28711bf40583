#include "platform/services/ServicesWeb.h"

#include "platform/services/Analytics.h"
#include "platform/services/AnalyticsUploader.h"
#include "platform/services/Application.h"
#include "platform/services/DataFolderWeb.h"
#include "platform/services/HttpClient.h"
#include "platform/services/PreferenceStoreWeb.h"
#include "platform/services/Screen.h"
#include "platform/services/Services.h"
#include "platform/services/SocialService.h"

namespace sk {

void installWebServices(Runtime& rt) {
    auto app = std::make_shared<Application>(rt);
    const std::string data = app->dataPath();
    mirrorFolderInLocalStorage(data, WebStorageKeys::kDataFolder);
    rt.setService<Application>(app);
    rt.setService<PreferenceStore>(
        std::make_shared<LocalStoragePreferenceStore>(rt.log(), WebStorageKeys::kPreferences));
    rt.setService<Screen>(std::make_shared<Screen>(rt));
    const std::string analyticsPath = data + "/analytics.jsonl";
    makeLocalStorageLog(analyticsPath, WebStorageKeys::kAnalytics, kWebAnalyticsLines);
    auto analytics = std::make_shared<Analytics>(rt, analyticsPath);
    rt.setService<Analytics>(analytics);
    auto social = std::make_shared<LocalSocialService>(rt);
    rt.setService<SocialService>(social);
    // First of all systems, so a game frame's measured CPU time holds every other system's work.
    rt.addSystem<AnalyticsSystem>(rt, analytics);
    rt.addSystem<HttpClient>(rt);
    // The lines written with consent go to the game service in batches kept in the data folder.
    rt.addSystem<AnalyticsUploader>(rt, *analytics, data);
    rt.addSystem<LocalSocialSystem>(social);
}

void installPlatformServices(Runtime& rt) {
    installWebServices(rt);
    // Looks up the Application service for its path, so installWebServices has to run first.
    rt.log().attachFile(rt.service<Application>().dataPath() + "/device.log");
}

} // namespace sk
