// TEMPORARY stand-in for the sample world (replace with the world's writer
// at merge): one small placeholder map file, so that the demo servers build
// and serve something before the world exists.
#include "ksworld/demoworld.h"

#include <cstddef>

std::vector<DemoWorldFile> DemoWorldFiles() {
    std::vector<uint8_t> bytes(256);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + 3);
    return {{DEMO_WORLD_MAP_FILE, bytes}};
}
