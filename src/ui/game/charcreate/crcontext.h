// The model behind the character-creation wizard. Every page reads and
// writes it, and every change is announced with a CR_MSG_ broadcast so that
// the pages, the doll and the state bar refresh themselves. It also keeps
// the game server's creation character in step with the player's choices:
// profession changes and item dyes go out throttled, one at a time.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t CR_MSG_APPEARANCE_CHANGED = 0x20000000;  // property
inline constexpr uint32_t CR_MSG_SEX_CHANGED = 0x20000001;
inline constexpr uint32_t CR_MSG_CHAPTER_CHANGED = 0x20000002;  // chapter
inline constexpr uint32_t CR_MSG_READY_CHANGED = 0x20000003;
inline constexpr uint32_t CR_MSG_SLOT_ITEM_CHANGED = 0x20000004;  // slot
inline constexpr uint32_t CR_MSG_FLAGS_CHANGED = 0x20000005;
inline constexpr uint32_t CR_MSG_PROFESSION_CHANGED = 0x20000006;
// Sent by nothing in creation: the doll and the pages that register it
// refresh as on an appearance change.
inline constexpr uint32_t CR_MSG_APPEARANCE_REFRESH = 0x20000007;
inline constexpr uint32_t CR_MSG_STATE_CHANGED = 0x20000008;

inline constexpr uint32_t CREATE_STATES = 6;
inline constexpr uint32_t EQUIPMENT_SLOTS = 9;
// pendingProfession when no profession request waits.
inline constexpr uint32_t CR_PROFESSION_NONE = 11;

inline constexpr uint32_t CR_FLAG_SHOW_HELM = 0x1;  // the doll wears the head piece
inline constexpr uint32_t CR_FLAG_PVP = 0x2;        // a PvP character

// A creation slot without an item-client equipment slot.
inline constexpr uint32_t CR_EQUIP_SLOT_NONE = 9;
// Profession requests leave at most this often; dye requests wait for this
// much quiet after the last change.
inline constexpr uint32_t CR_PROFESSION_INTERVAL_MS = 50;
inline constexpr uint32_t CR_SLOT_QUIET_MS = 500;
// One appearance word per race, sex and profession 0-10.
inline constexpr uint32_t CR_APPEARANCE_WORDS = 3 * 2 * 11;
// Music mode of the profession cues.
inline constexpr int32_t CR_MUSIC_MODE_PROFESSION = 4;

class CrContext {
public:
    explicit CrContext(FrameId stage);
    CrContext(const CrContext &) = delete;
    CrContext &operator=(const CrContext &) = delete;

    // Both set the state to chapter.
    void SetRoleplay();
    void SetPvp();
    bool IsPvp() const { return (m_flags & CR_FLAG_PVP) != 0; }

    uint32_t GetState() const { return m_state; }
    void SetState(uint32_t state);
    uint32_t GetChapter() const { return m_chapter; }
    // Always broadcast; a chapter of 1-3 also chooses the body's race and
    // brings the server's profession in line with it.
    void SetChapter(uint32_t chapter);
    uint32_t GetRace() const { return m_race; }
    uint32_t GetSex() const { return m_sex; }
    void SetSex(uint32_t sex);
    uint32_t GetProfession() const { return m_profession; }
    // Whether the current chapter offers the profession.
    bool IsProfessionAllowed(uint32_t profession) const;

    uint32_t GetAppearance() const;
    uint32_t GetAppearanceFor(uint32_t sex) const;
    uint32_t GetAppearanceProperty(uint32_t property) const;
    // A choice index of property 0, 1, 2 or 7, or the body scale itself for
    // property 5. Appearance travels only in the create request.
    void SetAppearanceProperty(uint32_t property, uint32_t choiceIndex);

    // The profession page's choice; leaves at once or through Tick.
    void ScheduleProfession(uint32_t profession);
    // The server confirmed the controlled agent's profession.
    void OnProfessionChanged(uint32_t profession);

    // The name page's answer; a change of readiness is broadcast.
    void SetNameValid(uint32_t valid);
    // Only a ready context may commit: a valid name and no request out or
    // waiting.
    uint32_t IsReady() const;
    // The create request was answered: no further server requests.
    void SetCreatePending();

    uint32_t GetFlags(uint32_t mask) const { return m_flags & mask; }
    void SetFlags(uint32_t mask);
    void ClearFlags(uint32_t mask);

    // Creation slots 0-8.
    uint32_t SlotGetEquipSlot(uint32_t slot) const;
    // The item the player's inventory holds in the slot's equipment slot.
    uint32_t SlotGetEquippedItem(uint32_t slot) const;
    // The item the server reported for the slot (0 none).
    uint32_t SlotGetItem(uint32_t slot) const;
    uint32_t SlotGetColor(uint32_t slot) const;
    // A dye request for the slot waits or is out.
    bool SlotIsBusy(uint32_t slot) const;
    void SetSlotColor(uint32_t slot, uint32_t color);

    // The item client's notices of the creation character's items.
    void OnItemAdded(uint32_t itemId);
    void OnItemRemoved(uint32_t itemId);

    // Once per frame update: sends what waits when its time has come.
    void Tick();
    FrameId GetStageFrame() const { return m_stage; }

private:
    struct SlotRecord {
        uint32_t color;
        uint32_t changed;  // bit 0: the colour changed since the last request
    };

    uint32_t &Word(uint32_t race, uint32_t sex, uint32_t profession);
    uint32_t WordAt(uint32_t race, uint32_t sex, uint32_t profession) const;
    void SendProfessionRequest(uint32_t profession);
    void ScheduleSlotRequest(uint32_t slot);
    void SendSlotRequest(uint32_t slot);
    bool BeginNetRequest();
    void EndNetRequest();
    void BroadcastIfReadyChanged(uint32_t wasReady);
    void PlayProfessionMusic() const;

    uint32_t m_appearance[CR_APPEARANCE_WORDS] = {};
    uint32_t m_nameValid = 0;
    uint32_t m_createPending = 0;
    uint32_t m_netRequestPending = 0;
    uint32_t m_flags = 0;
    uint32_t m_race = 0;
    FrameId m_stage = 0;
    uint32_t m_sex = 0;
    uint32_t m_state = CREATE_STATES;
    uint32_t m_slotItems[EQUIPMENT_SLOTS] = {};
    SlotRecord m_slots[EQUIPMENT_SLOTS] = {};
    uint32_t m_requestedSlots = 0;
    uint32_t m_pendingSlots = 0;
    uint32_t m_lastSlotTime = 0;
    uint32_t m_chapter = 0;
    uint32_t m_profession = 1;
    uint32_t m_lastProfessionTime = 0;
    uint32_t m_pendingProfession = CR_PROFESSION_NONE;
};

// The appearance choices the pickers offer: a choice index 0..count-1 maps
// to the value the appearance word stores, so that values of all races
// share one numbering. Indexes the tables do not know map to themselves.
uint32_t CrAppearanceChoiceCount(uint32_t race, uint32_t sex, uint32_t profession, uint32_t property);
uint32_t CrAppearanceIndexToValue(uint32_t property, uint32_t index, uint32_t race, uint32_t sex, uint32_t profession);
uint32_t CrAppearanceValueToIndex(uint32_t property, uint32_t value, uint32_t race, uint32_t sex, uint32_t profession);
// A random appearance word of a new character; 0 when the data offers no
// face, hair style, or hair or skin colour for a new character.
uint32_t CrRandomAppearance(uint32_t race, uint32_t profession, uint32_t sex);
uint32_t CrRandomDyeColor();

// Tests: the flag words of the hair and skin colours (null restores the
// game's tables, whose colours are not yet marked for new characters).
using CrColorFlagsProc = uint32_t (*)(uint32_t color);
void CrContextTestSetColorFlags(CrColorFlagsProc hair, CrColorFlagsProc skin);
