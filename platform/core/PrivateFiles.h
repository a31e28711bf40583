#pragma once
// Files and folders that only their owner may read: the data folder can be an existing folder that
// others can list (app.data-dir), so every file made in it is created 0600 and every folder 0700,
// whatever the process's umask allows. Existing files keep the mode they have.

#include <cstdio>
#include <string>
#include <vector>

namespace sk {

/// Opens like std::fopen with mode "a", "ab", "w" or "wb"; a file it creates is 0600. nullptr (errno
/// set) on failure or another mode.
std::FILE* openPrivateFile(const std::string& path, const char* mode);
/// Replaces the file's content (created 0600 when missing); false when it could not be written whole.
bool writePrivateFile(const std::string& path, const std::string& content);
/// Creates the file empty with mode 0600 when it does not exist yet (so a library that creates files
/// with its own default mode finds it made); false when it cannot be made.
bool touchPrivateFile(const std::string& path);
/// Creates every missing folder of `path` with mode 0700; false when one cannot be made.
bool makePrivateFolders(const std::string& path);
/// Takes the group's and others' access away from what the program keeps in `folder`, where an older
/// version or a wide umask left it readable: the files whose names `owned` accepts and everything
/// below the folders it accepts, and `folder` itself when `folderToo` (the program's own data folder,
/// not one the player named, which may hold other things). Links are never followed. Returns one line
/// per change ("prefs.sqlite: 0644 -> 0600").
std::vector<std::string> tightenPrivateFiles(const std::string& folder, bool folderToo,
                                             bool (*owned)(const std::string& name));

} // namespace sk
