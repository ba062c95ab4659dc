// Stand-ins, recorded with NbRecord, of the calls the game view makes into
// libraries that do not offer them yet: the map thumbnail of an unlock
// blurb, the composite of its creature, the agent view's preference options
// and the guild client's stored texts.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// The map thumbnail control (create param: the mission id); records
// "MapThumb create(mission)".
int32_t GmNbMapThumbProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The composite of a monster model for a doll; records
// "CompositeCreateMonster(model, part)" and answers none.
const void *GmNbCompositeCreateMonster(uint32_t modelFile, uint32_t partFile);

// ------------------------------------------------------ calls of the view
void GmNbAvApplyPrefs();
void GmNbGuildPostStoredTexts();
