// mkicons: draws the game's icon at the sizes desktops and web pages ask for and writes them
// as OUTPUT_DIR/blockbreak-<size>.png.
#include <cstdio>
#include <filesystem>
#include <string>

#include "icon.h"
#include "png_file.h"

// Creates OUTPUT_DIR and any missing parents, then draws the icon at each of six fixed sizes and
// writes it there as a PNG, stopping at the first failed write. The exit status is 2 for a wrong
// argument count, 1 when the directory or a file cannot be made, and 0 once all six files are
// written.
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
    for (const int size : {48, 64, 128, 192, 256, 512}) {
        const std::string path = (dir / ("blockbreak-" + std::to_string(size) + ".png")).string();
        std::string error;
        if (!mkicons::writeRgbaPng(path, size, size, mkicons::drawIcon(size), &error)) {
            std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], path.c_str(), error.c_str());
            return 1;
        }
    }
    return 0;
}
