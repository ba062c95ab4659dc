// Writer of effect files ("AMET", version 1): a description of the
// effects, textures, colours and shader constants becomes the file's bytes,
// laid out with self-relative offsets the way the loader reads them.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One layer an effect adds to layered materials (file codes, unconverted).
struct AmetwLayer {
    uint32_t texOp = 0;
    uint32_t texType = 2;  // 0 colour, 1 texture, 2 none
    uint32_t texIndex = 0;
    uint32_t flags = 0;    // file bits
    int32_t coordSource = 0;
};

// The replacement of one AMAT file under one effect.
struct AmetwBinary {
    uint32_t fileId = 0;   // file-id tables; 0 = no replacement
    std::u16string path;   // path tables; empty = no replacement
    std::vector<uint32_t> texTypes;  // 1 effect texture, 2 the model's own layer
    std::vector<uint32_t> texIndexes;
    std::vector<uint32_t> constNames;  // indexes into AmetwFile::constNames
    std::vector<uint32_t> constTypes;  // 3 fixed, 4 animated
    std::vector<uint32_t> valueIndexes;
};

struct AmetwEffect {
    uint32_t id = 0;  // written in the order given (the loader expects ascending)
    uint32_t flags = 0;
    std::vector<AmetwLayer> layers;
    // Entry k for material key k; missing entries are written empty.
    std::vector<AmetwBinary> binary;
};

struct AmetwFile {
    uint32_t magic = 0x54454D41;
    uint32_t version = 1;
    uint32_t bytePosition = 0;  // header word 8
    uint32_t flags = 1;         // bit 0: keys and textures are file ids
    std::vector<AmetwEffect> effects;
    std::vector<uint32_t> materialIds;          // file-id tables
    std::vector<std::u16string> materialNames;  // path tables
    std::vector<uint32_t> textureIds;           // file-id tables
    std::vector<std::u16string> texturePaths;   // path tables
    std::vector<uint32_t> colors;               // ARGB
    std::vector<std::string> constNames;
    std::vector<std::array<uint32_t, 4>> constValues;
};

std::vector<uint8_t> AmetwWrite(const AmetwFile &file);

// Header field positions, for tests that damage a written file.
inline constexpr size_t AMETW_AT_EFFECT_COUNT = 16;
inline constexpr size_t AMETW_AT_EFFECT_IDS = 20;
inline constexpr size_t AMETW_AT_RECORDS = 28;
inline constexpr size_t AMETW_AT_MATERIAL_COUNT = 32;
inline constexpr size_t AMETW_AT_MATERIALS = 36;
inline constexpr size_t AMETW_AT_BINARY = 40;
inline constexpr size_t AMETW_AT_NAME_COUNT = 44;
inline constexpr size_t AMETW_AT_NAMES = 48;
inline constexpr size_t AMETW_AT_TEXTURE_COUNT = 52;
inline constexpr size_t AMETW_AT_TEXTURES = 56;
inline constexpr size_t AMETW_AT_COLOR_COUNT = 60;
inline constexpr size_t AMETW_AT_COLORS = 64;
inline constexpr size_t AMETW_AT_VALUE_COUNT = 68;
inline constexpr size_t AMETW_AT_VALUES = 72;
// Reads or replaces a little-endian word of a written file.
uint32_t AmetwGet(const std::vector<uint8_t> &b, size_t at);
void AmetwSet(std::vector<uint8_t> *b, size_t at, uint32_t value);
// The file position an offset field points at.
size_t AmetwTarget(const std::vector<uint8_t> &b, size_t at);
