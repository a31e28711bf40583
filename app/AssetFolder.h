#pragma once
// Where the program finds the files it loads at run time (the scripted inputs, and whatever the build
// makes for it): a folder found relative to the program itself, so a build folder and an installed
// prefix both work without a setting.
//
//   <prefix>/bin/skarvel          ->  <prefix>/share/skarvel      (installed: cmake --install, the .deb)
//   build/<preset>/app/skarvel    ->  build/<preset>/assets       (the build folder; SKARVEL_ASSET_DIR)
//
// and else the data folder of the prefix the program was built for. The setting "app.assets-dir"
// names another folder.

#include "platform/core/Settings.h"

#include <string>

namespace sk::app {

/// The running program's own path (empty when the system does not tell).
std::string programPath();

/// The asset folder for a program at `program`, or `builtFor` (the prefix's folder) when neither
/// folder next to it exists; empty when that does not exist either.
std::string findAssetFolder(const std::string& program, const std::string& builtFor);

/// Sets "app.assets-dir" to the folder found for this program, unless it is set already.
void useAssetFolder(Settings& settings);

/// A file the user named: as given when it exists (or is absolute), else the same relative path inside
/// the asset folder when it is there, so `--input scripts/showcase.input` works from any folder.
std::string resolveAsset(const Settings& settings, const std::string& path);

} // namespace sk::app
