#pragma once
// Which settings the browser build's page address may set ("?set=name=value"). A link can carry any
// address, so it may only change how the game behaves: the ad SDK sandboxes' test ads (fill, timing,
// show outcome, ...), the version, the language, the canvas, the ad inspector. It never sets where the
// game sends the device's identity or what it loads: addresses, account ids, ad unit, zone and
// placement ids, test mode, files and folders keep their defaults.

#include <string_view>

namespace sk {

/// True when the page address may set the setting `name`.
bool settableFromAddress(std::string_view name);

} // namespace sk
