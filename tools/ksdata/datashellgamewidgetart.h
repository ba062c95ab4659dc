// Game screen art of small widgets: the titled panel's strip, the compass's
// quest burst and the minimap's ground beyond the map, the frontier strips
// of the two factions, the tournament view's mode icons, the footprints for
// normal-mapped ground, the observer party buttons, the battle guide's icons
// and the score history's label glyphs.
#pragma once
#include <cstdint>
#include <vector>

#include "ksdata/datashell.h"

const DataArt *DataShellGameWidgetArtList(uint32_t *count);
bool DataShellGameWidgetArtImage(uint32_t fileId, DataImage *image);
// The files that are no plain texture: the minimap's block-compressed ground
// and the label glyphs.
void DataShellGameWidgetFiles(std::vector<DataFile> *files);
// The minimap ground's picture before its compression.
DataImage DataShellMinimapGround();
// Footprints in a 4 x 2 grid of cells a quarter wide and half high: boots
// left, bare feet right, two variants each; firm ground above, deep below.
// With `raised`, a lit rim round each print (normal-mapped ground).
void DataShellFootprints(DataImage *image, bool raised);
