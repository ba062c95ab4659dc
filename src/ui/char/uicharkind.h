// The character-kind page of the pre-game frame (its child 2): before a new
// character is made the player picks a roleplaying (PvM) or a PvP character
// from a two-card carousel; Next or a double click confirms, Back returns to
// character select.
#pragma once
#include <cstdint>

#include "engine/gr/grmaterial.h"
#include "ui/controls/uictlinstance.h"
#include "ui/neighbours/uinbctl.h"

// Children.
inline constexpr int32_t CHAR_KIND_CHILD_TITLE = 1;
inline constexpr int32_t CHAR_KIND_CHILD_CARDS = 2;
inline constexpr int32_t CHAR_KIND_CHILD_BACK = 3;
inline constexpr int32_t CHAR_KIND_CHILD_NEXT = 4;

// The card index is the kind.
inline constexpr uint32_t CHAR_KIND_PVM = 0;
inline constexpr uint32_t CHAR_KIND_PVP = 1;
inline constexpr uint32_t CHAR_KIND_COUNT = 2;

// Notifications to the pre-game frame: back, and the chosen kind.
inline constexpr int32_t CHAR_KIND_NOTIFY_BACK = 6;
inline constexpr int32_t CHAR_KIND_NOTIFY_CHOSEN = 7;

inline constexpr uint32_t CHAR_KIND_SOUND_BUTTON = 175328;

struct CharKindCard {
    uint32_t pictureFile;
    uint32_t captionTextId;
};
extern const CharKindCard CHAR_KIND_CARDS[CHAR_KIND_COUNT];

class CCharCreatePvpPvm : public CUiCtlInstance {
public:
    ~CCharCreatePvpPvm();
    void OnCreate(const void *msg) override;
    void OnNotify(const FrameMsgNotify *msg) override;
    void OnShow(const void *msg) override;
    void OnRebuildContent(const FrameMsgPaint *msg) override;

    // The card pictures the carousel shows (the carousel borrows them).
    HGrMaterial m_materials[CHAR_KIND_COUNT] = {};
};

void CharKindPageCreate(CCharCreatePvpPvm *page);
void CharKindPageNotify(CCharCreatePvpPvm *page, const FrameMsgNotify &notify);
void CharKindPageConfirm(CCharCreatePvpPvm *page);
void CharKindPageOnShow(CCharCreatePvpPvm *page, int32_t shown);
void CharKindPageDrawArt(CUiCtlInstance *page, const FrameMsgPaint &paint);
