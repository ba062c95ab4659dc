// Writes the install's thumbnail table:
//
//   ks_thumbmake SOURCE [JPEG]
//
// SOURCE is the C++ file the client builds (src/base/os/install/inthumbnail.cpp);
// JPEG, when given, receives the picture itself for viewing.
#include <cstdio>
#include <fstream>

#include "ksdata/datathumb.h"

int main(int argc, char **argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: ks_thumbmake SOURCE [JPEG]\n");
        return 2;
    }
    std::vector<uint8_t> jpeg;
    if (!DataThumbEncode(DataThumbDraw(), &jpeg)) {
        std::fprintf(stderr, "ks_thumbmake: the JPEG writer refused the picture\n");
        return 1;
    }
    std::ofstream(argv[1], std::ios::binary) << DataThumbTableSource(jpeg);
    if (argc == 3)
        std::ofstream(argv[2], std::ios::binary).write(reinterpret_cast<const char *>(jpeg.data()),
                                                       std::streamsize(jpeg.size()));
    std::printf("ks_thumbmake: %u x %u, %zu bytes\n", DATA_THUMB_WIDTH, DATA_THUMB_HEIGHT, jpeg.size());
    return 0;
}
