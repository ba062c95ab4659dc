#include "ui/game/neighbours/gmnbhud.h"

#include "main/neighbours/nbrecord.h"

void GmNbGuildPostStoredTexts() {
    NbRecord("GuildPostStoredTexts");
}
