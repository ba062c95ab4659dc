// The score boxes' icons, the fallback item icon and its dye mask, the
// drag cursors' accepted look and refused mark, the observer list's game
// type icons, the tournament list's pennant and the map's shading ramp.
#pragma once
#include <cstdint>

#include "ksdata/datashell.h"

const DataArt *DataShellGameMiscArtList(uint32_t *count);
bool DataShellGameMiscArtImage(uint32_t fileId, DataImage *image);
