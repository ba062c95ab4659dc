/*
 * Plays the server for score tests by turning plain values into the messages the client expects.
 * Sample words go first in collect messages, and a closing history or slice message then says how
 * many slices, or which slice, and which teams they belong to.
 */
#include "ui/game/score/testsupport/scoretestfeed.h"

#include <algorithm>

#include "char/cli/charclimorale.h"
#include "char/cli/testsupport/charclitestwire.h"

namespace {

constexpr uint32_t MSG_COLLECT = 192, MSG_HISTORY = 194, MSG_SLICE = 195;
// Words a collect message carries at most in the tests' chunks.
constexpr size_t CHUNK = 64;

// Sends the words in order, 150 of them as 64, 64 and 22, and stops at the first failed send. No
// words means no message and still true.
bool Collect(CharTestWire *wire, const std::vector<uint32_t> &words) {
    for (size_t at = 0; at < words.size(); at += CHUNK) {
        const size_t end = std::min(words.size(), at + CHUNK);
        if (!wire->Send(CharTestRecv(MSG_COLLECT, {std::vector<uint32_t>(words.begin() + long(at), words.begin() + long(end))})))
            return false;
    }
    return true;
}

}  // namespace

ScoreTestFeed::ScoreTestFeed() : m_wire(std::make_unique<CharTestWire>()) {}
ScoreTestFeed::~ScoreTestFeed() = default;

bool ScoreTestFeed::History(const std::vector<std::vector<uint32_t>> &values) {
    std::vector<uint32_t> words;
    uint32_t mask = 0, slices = 0;
    for (size_t team = 0; team < values.size(); ++team) {
        if (values[team].empty())
            continue;
        mask |= 1u << team;
        slices = uint32_t(values[team].size());
        // One value fills each score column of its slice.
        for (uint32_t v : values[team])
            words.insert(words.end(), CHAR_SCORE_COLUMNS, v);
    }
    m_slices = slices;
    return Collect(m_wire.get(), words) && m_wire->Send(CharTestRecv(MSG_HISTORY, {slices, mask}));
}

bool ScoreTestFeed::Slice(const std::vector<uint32_t> &values) {
    std::vector<uint32_t> words;
    uint32_t mask = 0;
    for (size_t team = 0; team < values.size(); ++team) {
        if (values[team] == NONE)
            continue;
        mask |= 1u << team;
        words.insert(words.end(), CHAR_SCORE_COLUMNS, values[team]);
    }
    // The counter moves on only after the collect succeeds: after a history of 5 slices the next
    // slice is sent as 5, then 6.
    return Collect(m_wire.get(), words) && m_wire->Send(CharTestRecv(MSG_SLICE, {m_slices++, mask}));
}
