// Tile textures in a scratch folder for the terrain tests, over the tile
// writers (trntilewrite.h beside the map library).
#pragma once

#include <string>
#include <vector>

#include "engine/map/write/trntilewrite.h"

// A scratch folder removed with the object; Write puts bytes in a file of
// the folder and returns its name as the terrain takes it (a path).
class TrnTestTileDir {
public:
    TrnTestTileDir();
    ~TrnTestTileDir();
    TrnTestTileDir(const TrnTestTileDir &) = delete;
    TrnTestTileDir &operator=(const TrnTestTileDir &) = delete;
    std::u16string Write(const std::string &name, const std::vector<uint8_t> &bytes) const;
    // The plain or the stored form of a tile.
    std::u16string WriteTile(const std::string &name, const TrnTestTile &tile, bool stored) const;
    std::vector<uint8_t> Read(const std::string &name) const;
    const std::string &Native() const { return m_dir; }

private:
    std::string m_dir;
};

// Names back to back, each ended by a zero character (the tile list as the
// terrain import hands it over), plus the closing empty name.
std::u16string TrnTestNameList(const std::vector<std::u16string> &names);
