// Character model files for the agent views' tests: a small quad over a
// two-bone skeleton carrying the sequences, triggers and action points a test
// asks for, written by the model library's own writers into the test archive.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/model/testsupport/mdlwriteexp.h"

struct AvTestCharSeq {
    uint32_t id = 0;
    float seconds = 1.0f;
    // Trigger code (1..255) and its time into the sequence in seconds.
    std::vector<std::pair<uint8_t, float>> triggers;
};

struct AvTestCharPoint {
    uint32_t key = 0;
    float position[3] = {};
};

struct AvTestChar {
    // In index order; an empty list writes one sequence of id 1 (a model
    // file has at least one).
    std::vector<AvTestCharSeq> sequences;
    std::vector<AvTestCharPoint> actionPoints;
    float height = 72;  // bounding cylinder 0, from 0 up
    float radius = 10;
    float scale = 1;    // the file's scale
    uint32_t classFlags = 0;
    // The model's sound list: a key and a sound file name, in any order.
    std::vector<std::pair<uint32_t, std::u16string>> sounds;
};

// The sequence of an animation key for a weapon letter, `seconds` long.
AvTestCharSeq AvTestCharSeqOf(uint32_t key, char letter, float seconds = 1.0f);

MdlExpSkeleton AvTestCharSkeleton(const AvTestChar &c);
std::vector<uint8_t> AvTestCharFile(const AvTestChar &c);
// Writes the model file as file id of the test archive the test opened and
// answers the path that names it.
std::u16string AvTestPutChar(uint32_t fileId, const AvTestChar &c);
// An effect model: a quad with the attach key and class flags given, written
// as file id of the test archive.
void AvTestPutEffect(uint32_t fileId, uint32_t attachKey, uint32_t classFlags = 0, float radius = 10);
