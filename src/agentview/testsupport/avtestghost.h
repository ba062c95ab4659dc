// The active ghosts as lines a test compares: the model's file, the flags,
// the agents followed and faced, the followed action point, the scale and
// the seconds left until the ghost's destruction starts ("inf" when none is
// due) and its position.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "agentview/avghost.h"
#include "agentview/avtrigger.h"
#include "base/rtl/rtlfile.h"
#include "engine/model/mdlapi.h"

inline std::string AvTestGhostLine(const AvGhost *g) {
    char16_t name[64] = {};
    if (g->model)
        ModelGetFileName(g->model, 64, name);
    double ends = __builtin_inf();
    for (const IAgentView::CTrigger *t = g->triggers.Head(); t; t = g->triggers.Next(t))
        if (t->m_code == TRIGGER_TYPE_GHOST_DESTROY_START)
            ends = double(t->m_dueTime) - TriggerGetClock();
    char line[200];
    snprintf(line, sizeof(line), "0x%x flags=0x%x source=%u target=%u key=0x%x scale=%.2f ends=%.2f at=%.1f,%.1f,%.1f",
             name[0] ? ExtractArchiveFileId(name, nullptr) : 0, g->flags, g->sourceAgent, g->targetAgent,
             g->actionPointKey, g->model ? double(ModelGetScale(g->model)) : 0.0, ends, double(g->position[0]),
             double(g->position[1]), double(g->position[2]));
    return line;
}

inline std::vector<std::string> AvTestGhosts() {
    std::vector<std::string> out;
    for (const AvGhost *g = GhostGetFirst(); g; g = GhostGetNext(g))
        out.push_back(AvTestGhostLine(g));
    return out;
}
