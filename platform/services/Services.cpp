#include "platform/services/Services.h"

#include "platform/services/Analytics.h"
#include "platform/services/AnalyticsUploader.h"
#include "platform/services/Application.h"
#include "platform/services/HttpClient.h"
#include "platform/services/PreferenceStore.h"
#include "platform/services/Screen.h"
#include "platform/services/SocialService.h"

namespace sk {

void installDesktopServices(Runtime& rt) {
    auto app = std::make_shared<Application>(rt);
    const std::string data = app->dataPath();
    rt.setService<Application>(app);
    // The device log file first, so what the preference store says at open (a damaged or locked file)
    // reaches it too.
    rt.log().attachFile(data + "/device.log");
    rt.setService<PreferenceStore>(std::make_shared<SqlitePreferenceStore>(data + "/prefs.sqlite", rt.log()));
    rt.setService<Screen>(std::make_shared<Screen>(rt));
    auto analytics = std::make_shared<Analytics>(rt, data + "/analytics.jsonl");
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
    installDesktopServices(rt); // attaches the device log file itself, before it opens the store
}

} // namespace sk
