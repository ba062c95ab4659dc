// Titles and heroes as the character panels and the hero windows name them.
#pragma once
#include <cstdint>

#include "const/constids.h"

inline constexpr uint32_t CHAR_HEROES = 38;

struct ConstTitle {
    uint32_t id;
    uint32_t nameId;
};

struct ConstHero {
    uint32_t id;
    uint32_t value;  // 3000 or 6000
    uint32_t fileId;
    uint32_t nameId;
    uint32_t textIds[2];
};

const ConstTitle &ConstTitleGetClientData(uint32_t title);
const ConstHero &ConstHeroGetClientData(uint32_t hero);
