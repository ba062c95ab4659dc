// Test support of the social and trade clients: a frame that keeps the UI
// notifications it hears, each as its id and the first words of its data.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "engine/frame/frapi.h"

struct SocialNotice {
    uint32_t id;
    std::vector<uint32_t> words;
    bool operator==(const SocialNotice &) const = default;
};

class SocialTestFrame {
public:
    // Pairs of {notification id, words of its data to keep}.
    explicit SocialTestFrame(std::initializer_list<std::pair<uint32_t, uint32_t>> notices)
        : SocialTestFrame(std::vector<std::pair<uint32_t, uint32_t>>(notices)) {}
    explicit SocialTestFrame(const std::vector<std::pair<uint32_t, uint32_t>> &notices);
    ~SocialTestFrame();
    SocialTestFrame(const SocialTestFrame &) = delete;
    SocialTestFrame &operator=(const SocialTestFrame &) = delete;
    std::vector<SocialNotice> Take();

private:
    FrameId m_frame = 0;
    bool m_ownsRoot = false;
};
