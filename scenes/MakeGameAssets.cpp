// make-game-assets: the build step that makes the game's art, sound and ad prompt pictures.
//   make-game-assets OUT_DIR     writes the banks the game loads at launch into OUT_DIR, named as
//                                GameAssets::fileNames(1) says (the art seed the game starts with)
//   make-game-assets --names     prints those names, one a line

#include "scenes/GameAssets.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--names") == 0) {
        for (const std::string& name : sk::GameAssets::fileNames(1)) {
            std::printf("%s\n", name.c_str());
        }
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-game-assets OUT_DIR | --names\n");
        return 2;
    }
    std::string why;
    if (!sk::GameAssets::writeAll(argv[1], 1, why)) {
        std::fprintf(stderr, "make-game-assets: %s\n", why.c_str());
        return 1;
    }
    // Installed for every user of the machine to read.
    namespace fs = std::filesystem;
    for (const std::string& name : sk::GameAssets::fileNames(1)) {
        std::error_code ec;
        fs::permissions(fs::path(argv[1]) / name,
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read,
                        ec);
    }
    return 0;
}
