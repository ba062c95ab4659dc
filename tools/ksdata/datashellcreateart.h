// Character select's info panel and character creation's state buttons,
// picker labels and cell frames, download icons and camera help picture.
#pragma once
#include <cstdint>

#include "ksdata/datashell.h"

const DataArt *DataShellCreateFrameArtList(uint32_t *count);
bool DataShellCreateFrameArtImage(uint32_t fileId, DataImage *image);
