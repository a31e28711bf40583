// Compiles every public header of the module on its own.
#include "platform/services/Analytics.h"
#include "platform/services/Application.h"
#include "platform/services/HttpClient.h"
#include "platform/services/PreferenceStore.h"
#include "platform/services/Screen.h"
#include "platform/services/Services.h"
#include "platform/services/SocialService.h"
