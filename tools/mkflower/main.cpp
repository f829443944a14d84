// mkflower: writes flower.elf, the VU1 object the game loads, to the path given.
#include <cstdio>
#include <fstream>

#include "flower.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkflower OUTPUT.elf\n");
        return 2;
    }
    const auto bytes = mkflower::buildFlower();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
