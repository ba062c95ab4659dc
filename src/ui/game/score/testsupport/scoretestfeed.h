// The game server's side of the score store for tests: whole histories and
// single time slices sent through the character protocol, one value per
// team and slice (all three score types carry it).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class CharTestWire;

class ScoreTestFeed {
public:
    ScoreTestFeed();
    ~ScoreTestFeed();
    // values[team][slice]; an empty team has no samples. Every team given
    // samples needs the same slice count.
    bool History(const std::vector<std::vector<uint32_t>> &values);
    // One slice: values[team]; teams past the end or marked NONE get none.
    static constexpr uint32_t NONE = 0xFFFFFFFF;
    bool Slice(const std::vector<uint32_t> &values);

private:
    std::unique_ptr<CharTestWire> m_wire;
    uint32_t m_slices = 0;
};
