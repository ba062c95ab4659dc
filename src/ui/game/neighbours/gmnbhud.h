// Stand-ins, recorded with NbRecord, of the calls the game view makes into
// libraries that do not offer them yet: the map thumbnail of an unlock
// blurb and the guild client's stored texts.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// The map thumbnail control (create param: the mission id); records
// "MapThumb create(mission)".
int32_t GmNbMapThumbProc(const FrameMsgHdr *hdr, const void *msg, void *out);

void GmNbGuildPostStoredTexts();
