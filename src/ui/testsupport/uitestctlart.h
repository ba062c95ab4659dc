// Art of the game's control skins for tests: small nine-grid files written
// with the data tool's image writer, each third of a known colour, so pixel
// tests can tell corners, edges and middles of every skin apart.
#pragma once
#include <cstdint>
#include <vector>

struct DataFile;

enum UiTestArtPart : uint32_t {
    UI_TEST_ART_CORNER = 0,
    UI_TEST_ART_EDGE = 1,
    UI_TEST_ART_MIDDLE = 2,
    // Images of an image-list strip: UI_TEST_ART_IMAGE + index.
    UI_TEST_ART_IMAGE = 3,
};

// The colour (opaque ARGB) of a part of an art file written here.
uint32_t UiTestCtlArtColor(uint32_t fileId, uint32_t part);
// Appends the skins' art files.
void UiTestAddCtlArt(std::vector<DataFile> *files);
