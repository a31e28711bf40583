#pragma once
// Which settings the browser build's page address may set ("?set=name=value"): those whose declaration
// says so (SettingDecl::fromAddress). A link can carry any address, so it may only change how the game
// behaves: the ad SDK sandboxes' test ads (fill, timing, show outcome, ...), the version, the language,
// the canvas, the ad inspector. It never sets where the game sends the device's identity or what it
// loads: addresses, account ids, ad unit, zone and placement ids, test mode, files and folders keep
// their defaults.

#include <string_view>

namespace sk {

/// Declares the settings that come from descriptions rather than from the code that reads them (the ad
/// SDKs'); a front-end calls it before it checks or lists the settings.
void declareEverySetting();

/// True when the page address may set the setting `name`.
bool settableFromAddress(std::string_view name);

} // namespace sk
