/*
 * Records the call by name and has no other effect.
 */
#include "ui/game/neighbours/gmnbhud.h"

#include "main/testsupport/nbrecord.h"

void GmNbGuildPostStoredTexts() {
    NbRecord("GuildPostStoredTexts");
}
