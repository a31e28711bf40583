// make-app-icons: the build step that paints the game's icons from its art.
//   make-app-icons web OUT_DIR PAGE [PAGE_OUT]
//                                       the web page's icons in OUT_DIR/icons, its manifest
//                                       (OUT_DIR/manifest.webmanifest) and the page itself
//                                       (PAGE_OUT, by default OUT_DIR/index.html: PAGE with the colours
//                                       filled in)
//   make-app-icons desktop OUT_DIR      OUT_DIR/hicolor/<size>x<size>/apps/skarvel.png for the menu entry

#include "app/icons/AppIcon.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using sk::app::IconShape;

// Paints one icon and writes it as a PNG, making the folder first because writePng does not. A
// folder that is already there is fine; one that cannot be made throws and ends the program, while
// a PNG that cannot be written is reported here and returned as false.
bool writeIcon(int size, IconShape shape, const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    if (!sk::app::writePng(sk::app::paintAppIcon(size, shape), path.string())) {
        std::fprintf(stderr, "make-app-icons: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// Binary mode keeps the line ends as they are in the text. No folder is made here: OUT_DIR exists
// by then because writeIcon has made the icons folder inside it, but the folder of a PAGE_OUT
// elsewhere must exist beforehand.
bool writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) {
        std::fprintf(stderr, "make-app-icons: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// Works in place and goes on searching behind the inserted text, so a `to` that contains `from` is
// not replaced again: after "#rrggbb" goes in at position 100, the search resumes at 107. `from`
// must not be empty, or the loop would never end.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Writes the icons, then the manifest, then the page, and returns the process exit code. The first
// failure returns 1 and leaves the files written before it in place.
int makeWeb(const std::filesystem::path& out, const std::string& pagePath,
            const std::filesystem::path& pageOut) {
    struct Icon {
        int size;
        IconShape shape;
        // Relative to OUT_DIR, and also the manifest's "src" as it stands, which fits because the
        // manifest lies in OUT_DIR itself.
        const char* file;
        const char* purpose; ///< null: not listed in the manifest
    };
    // 192 and 512 are what phones ask of an installable page; 180 is the home-screen icon of iOS.
    const Icon icons[] = {
        {192, IconShape::Rounded, "icons/icon-192.png", "any"},
        {512, IconShape::Rounded, "icons/icon-512.png", "any"},
        {192, IconShape::FullBleed, "icons/icon-maskable-192.png", "maskable"},
        {512, IconShape::FullBleed, "icons/icon-maskable-512.png", "maskable"},
        {180, IconShape::FullBleed, "icons/apple-touch-icon.png", nullptr},
        {32, IconShape::Rounded, "icons/icon-32.png", nullptr},
    };
    nlohmann::json list = nlohmann::json::array();
    for (const Icon& icon : icons) {
        if (!writeIcon(icon.size, icon.shape, out / icon.file)) {
            return 1;
        }
        if (icon.purpose) {
            const std::string size = std::to_string(icon.size);
            list.push_back({{"src", icon.file},
                            {"sizes", size + "x" + size},
                            {"type", "image/png"},
                            {"purpose", icon.purpose}});
        }
    }
    const std::string theme = sk::app::themeColour();
    const std::string background = sk::app::backgroundColour();
    // The relative start_url and scope are resolved against the manifest's own address, so the
    // page can be served from a subfolder as well as from the root.
    const nlohmann::json manifest = {
        {"id", "./"},
        {"name", "Skarvel"},
        {"short_name", "Skarvel"},
        {"description", "An arcade driving game: tilt the phone to steer through the traffic."},
        {"lang", "en"},
        {"start_url", "./"},
        {"scope", "./"},
        {"display", "fullscreen"},
        {"orientation", "portrait"},
        {"theme_color", theme},
        {"background_color", background},
        {"categories", {"games"}},
        {"icons", list},
    };
    if (!writeText(out / "manifest.webmanifest", manifest.dump(2) + "\n")) {
        return 1;
    }

    std::ifstream in(pagePath, std::ios::binary);
    std::string page{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The iterators read the stream's buffer directly and leave its state flags alone, so a page
    // that could not be opened shows here as a failed stream. An empty page passes.
    if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "make-app-icons: cannot read %s\n", pagePath.c_str());
        return 1;
    }
    // The page gets the same two strings as the manifest, so their colours agree.
    replaceAll(page, "@THEME_COLOUR@", theme);
    replaceAll(page, "@BACKGROUND_COLOUR@", background);
    return writeText(pageOut.empty() ? out / "index.html" : pageOut, page) ? 0 : 1;
}

int makeDesktop(const std::filesystem::path& out) {
    for (int size : {48, 64, 128, 256, 512}) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        if (!writeIcon(size, IconShape::Rounded, out / "hicolor" / folder / "apps" / "skarvel.png")) {
            return 1;
        }
    }
    return 0;
}

} // namespace

// A build step: a failure ends it with the exception's message, which fails the build.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    // argc counts the program's name too: 4 is web, OUT_DIR and PAGE, and 5 adds PAGE_OUT. The
    // empty path passed without it makes makeWeb choose index.html.
    if (mode == "web" && (argc == 4 || argc == 5)) {
        return makeWeb(argv[2], argv[3], argc == 5 ? argv[4] : "");
    }
    if (mode == "desktop" && argc == 3) {
        return makeDesktop(argv[2]);
    }
    std::fprintf(stderr,
                 "usage: make-app-icons web OUT_DIR PAGE [PAGE_OUT] | make-app-icons desktop OUT_DIR\n");
    return 2;
}
