// Records of the character-select page that the selector reads, until the
// page's own header provides them.
#pragma once
#include <cstdint>

#include "net/cli/gcapi.h"
#include "ui/char/uicharstage.h"

using CharacterInfo = GcCharacter;

// One slot of the list: an empty slot has an all-zero record.
struct CharSelectEntry {
    int32_t slotIndex;  // -1 until placed
    CharacterInfo info;
};

// Payload of the selector's message 70; both null for an empty slot.
struct CharSelectSlotParam {
    const CharSelectEntry *entry;
    CharStageModel *model;
};

// Payload of the selector's message 75.
struct CharSelectRename {
    char16_t oldName[GC_NAME_CHARS];
    char16_t newName[GC_NAME_CHARS];
};
