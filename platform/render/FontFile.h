#pragma once
// A font file mapped read-only where the build can map files: only the pages of the glyphs drawn are ever
// read into memory, and they are the file cache's, shared. The desktop maps them (FontFileDesktop.cpp);
// the browser build does not (FontFileWeb.cpp), and FontLibrary reads the file whole instead.

#include <cstddef>
#include <string>

namespace sk {

/// The file at `path` mapped read-only, with its length in `size`; null (and `size` untouched) when it
/// cannot be mapped: missing, empty, or no mapping in this build.
void* mapFontFile(const std::string& path, size_t& size);
/// Gives back a mapping that mapFontFile made.
void unmapFontFile(void* mapped, size_t size);

} // namespace sk
