#pragma once
// The per-user data folder in the browser. The program's file system lives in memory, so what must last
// is kept in localStorage, per origin:
//
//  - mirrorFolderInLocalStorage restores the files of a folder (the host-activity stand-in's sign-in and
//    leaderboard, the device id) and syncMirroredFolders, called by the front-end after every frame,
//    stores each file that changed, was replaced or was deleted. A page cannot be closed in the middle of
//    a frame, so a file written in a frame is kept as surely as one written straight through. Pictures
//    (*.png) and devices are not mirrored.
//  - makeLocalStorageLog turns a path into a device whose written lines go to a capped log in
//    localStorage (the analytics lines): the newest `maxLines` are kept.

#include <string>

namespace sk {

/// Creates `folder` if needed and restores its mirrored files; later syncs keep them under
/// "<storagePrefix><file name>". Several folders can be mirrored under different prefixes.
void mirrorFolderInLocalStorage(const std::string& folder, const std::string& storagePrefix);

/// Stores every change in the mirrored folders since the last call (cheap when nothing changed).
void syncMirroredFolders();

/// Makes `path` a write-only device; each complete line written to it is appended to the text kept in
/// localStorage under `storageKey`, of which the newest `maxLines` lines are kept.
void makeLocalStorageLog(const std::string& path, const std::string& storageKey, int maxLines);

} // namespace sk
