/*
 * The marked agents form one shared set, and being in it is the whole answer. Marking twice or
 * clearing an absent mark does no harm.
 */
#include "ui/game/neighbours/gmnbitems.h"

#include <set>

namespace {

std::set<uint32_t> s_marked;

}  // namespace

bool GmNbAvCharHasInteractionMark(uint32_t agent) {
    return s_marked.count(agent) != 0;
}

void GmNbItemsSetInteractionMark(uint32_t agent, bool on) {
    if (on)
        s_marked.insert(agent);
    else
        s_marked.erase(agent);
}

void GmNbItemsReset() {
    s_marked.clear();
}
