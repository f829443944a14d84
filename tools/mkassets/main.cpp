// mkassets: synthesizes the game's sound effects and draws its title picture into a folder.
#include <cstdio>
#include <filesystem>

#include "assets.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "%s: cannot create %s: %s\n", argv[0], dir.c_str(),
                     ec.message().c_str());
        return 1;
    }
    const bool sounds = mkassets::writeSounds(dir);
    const bool title = mkassets::writeTitlePicture(dir);
    return sounds && title ? 0 : 1;
}
