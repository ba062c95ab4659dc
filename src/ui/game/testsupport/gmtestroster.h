// The rosters' and deck builder's tests: a mission of no special rules (not
// of chapter 5, no sealed deck, no skill variants), for windows that read
// the current mission. Header-only.
#pragma once
#include <cstdint>

#include "const/constmission.h"
#include "const/programmer/constsealeddeck.h"

inline uint32_t GmTestPlainMission() {
    for (uint32_t m = 0; m < MISSIONS; ++m) {
        const ConstMission &c = ConstMissionGetClientData(m);
        if (c.chapter != 5 && c.type != 4 && !(c.flags & 0x40000) && !ConstSealedDeckIsSealedMission(m))
            return m;
    }
    return 0;
}
