// Stand-ins, recorded with NbRecord, of the game screen's windows and
// services that are not built yet: the HUD windows (frames that record
// their creation and fill their rectangle with a colour tests can give),
// the sub-contexts of the game-UI context, and the calls the
// game view makes into the agent view, map, model and help guide libraries
// that do not offer them yet.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// ------------------------------------------------------------ HUD windows
// One procedure for every HUD window not built yet; it records "Hud
// create(code)" and fills its client rectangle with the colour given for
// its code (none by default).
int32_t GmNbHudProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The map thumbnail control (create param: the mission id); records
// "MapThumb create(mission)".
int32_t GmNbMapThumbProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The composite of a monster model for a doll; records
// "CompositeCreateMonster(model, part)" and answers none.
const void *GmNbCompositeCreateMonster(uint32_t modelFile, uint32_t partFile);
void GmNbHudSetColour(int32_t code, uint32_t argb);
void GmNbHudClearColours();

// ------------------------------------------------------ calls of the view
void GmNbAvApplyPrefs();
void GmNbAvSetNameMasks(uint32_t names, uint32_t bars);
void GmNbGuildPostStoredTexts();
// Plays a sound file with flags.
void GmNbSndPlay(uint32_t fileId, uint32_t flags);
