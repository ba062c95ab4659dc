// Stand-in, recorded with NbRecord, of a call the game view makes into the
// guild client, which keeps no stored texts yet.
#pragma once

void GmNbGuildPostStoredTexts();
