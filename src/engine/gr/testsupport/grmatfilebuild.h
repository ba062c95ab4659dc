// Builds material file images in the "AMAT" chunk format for tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct GrTestMatLayer {
    uint32_t op;  // file numbering
    int32_t texArray;
    int32_t texTransform;
    uint32_t flags;  // file bit layout
    uint32_t slot;
};

struct GrTestMatFile {
    uint32_t version = 4;
    bool withParams = true;
    uint8_t texArrayRange = 1;
    uint8_t textureCount = 1;
    uint8_t texTransformRange = 0;
    uint8_t sortCode = 1;
    uint16_t fileFlags = 0;
    uint16_t typeMask = 0;
    uint32_t masks[4] = {1, 1, 1, 1};
    std::vector<GrTestMatLayer> layers{{0, 0, -1, 0, 0}};
    std::vector<uint8_t> deviceBlock{1, 2, 3, 4};  // "DX9S"

    std::vector<uint8_t> Build() const;
};

// Offsets of the chunks' size words in a built image, for damaging them.
std::vector<size_t> GrTestMatFileSizeFields(const std::vector<uint8_t> &image);
