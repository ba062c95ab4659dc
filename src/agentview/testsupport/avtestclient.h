// The agent view as the clients' tests need it: the manager over a fixed
// rectangle with the character module up, and model-less character views
// placed by the test. The scope shuts everything down again.
#pragma once
#include <cstdint>

class CCharView;

class AvTestClientViews {
public:
    AvTestClientViews();
    ~AvTestClientViews();
    AvTestClientViews(const AvTestClientViews &) = delete;
    AvTestClientViews &operator=(const AvTestClientViews &) = delete;

    // A character view of agent `id` over its cached record, standing at
    // `position` with cylinder-1 height `height`.
    static CCharView *AddChar(uint32_t id, const float position[3] = nullptr, float height = 72,
                              uint32_t playerId = 0);
};
