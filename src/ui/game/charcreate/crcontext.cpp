/*
 * Holds the choices made for a new character and passes profession and dye changes on to the
 * server. A setter stores its change first and then broadcasts, so that listeners read the new
 * value back from the context. Server requests share one open-request flag: a change that cannot
 * leave at once is kept as a waiting profession or a slot bit, and Tick sends it later. The
 * server's answers arrive through OnProfessionChanged, OnItemAdded and OnItemRemoved, which close
 * the open request. The free functions convert between picker indexes and stored appearance values
 * and draw random starting looks.
 */
#include "ui/game/charcreate/crcontext.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlrand.h"
#include "base/rtl/rtltime.h"
#include "char/chardata.h"
#include "char/cli/charclicmd.h"
#include "composite/cpsapi.h"
#include "const/constcolorchar.h"
#include "const/programmer/constchar.h"
#include "const/tool/constitemcolor.h"
#include "engine/frame/frapi.h"
#include "engine/sound/sndmain.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itclicmd.h"
#include "pref/prapi.h"
#include "ui/uiicon.h"

namespace {

// Races are 0-2 and chapters 1-3; SetChapter converts with race = chapter - 1.
constexpr uint32_t RACES = 3;
constexpr uint32_t PROFESSIONS = 11;  // 0 (none) and 1-10

// The weapon sets of the weapon bar a new character starts with.
constexpr uint32_t PREF_FLAG_WEAPON_SET1 = 13;
constexpr uint32_t PREF_FLAG_WEAPON_SET2 = 14;  // follows PvP
constexpr uint32_t PREF_FLAG_WEAPON_SET3 = 15;
constexpr uint32_t PREF_FLAG_WEAPON_SET4 = 16;

// Composite kinds of the face and hair-style choices, by sex.
constexpr uint32_t KIND_FACE[2] = {11, 10};
constexpr uint32_t KIND_HAIR_STYLE[2] = {13, 12};

// Item-client equipment slot of each creation slot: head, torso, legs,
// hands, feet (the dyeable armour), then the weapons, then none.
constexpr uint32_t s_slotEquip[EQUIPMENT_SLOTS] = {4, 2, 3, 6, 5, 0, 1, CR_EQUIP_SLOT_NONE, CR_EQUIP_SLOT_NONE};

constexpr uint32_t s_professionMusic[PROFESSIONS] = {
    0,          0xBD8403A2, 0xBFC032E8, 0x84342CB6, 0x4362D1C8, 0xC7B94686,
    0x57339EEC, 0xA068CDB1, 0xD22A5138, 0xBD6A64DC, 0xBEC4444D,
};

// These two are shared by the whole process, so procs set through CrContextTestSetColorFlags stay
// in force until they are set again.
CrColorFlagsProc s_hairFlags = ConstColorHairGetFlags;
CrColorFlagsProc s_skinFlags = ConstColorSkinGetFlags;

// False for 0 and for 11 and above, so CR_PROFESSION_NONE is not a valid profession either.
bool ValidProfession(uint32_t profession) {
    return profession && profession < PROFESSIONS;
}

// Encoding all ones gives the mask of the property's field. The old bits must be cleared with it
// first, because OR alone would mix the old value with the new one.
uint32_t Replace(uint32_t word, uint32_t property, uint32_t value) {
    return (word & ~CharCliAppearanceSlotEncode(property, ~0u)) | CharCliAppearanceSlotEncode(property, value);
}

// The constant tables' value of a choice of races 1 and 2; the picker's
// count comes from other data (the composite file), so an index past the
// tables' choices stays as it is rather than reading past them.
uint32_t TableValue(uint32_t property, uint32_t index, uint32_t race, uint32_t sex, uint32_t profession) {
    if (index >= ConstCharGetAppearanceChoiceCount(property, race, profession, sex))
        return index;
    return ConstCharAppearanceFromChapter(property, index, race, profession, sex);
}

// The argument order changes on the way: sex comes before profession here, but after it in the
// constant tables' functions.
uint32_t FaceCount(uint32_t race, uint32_t sex, uint32_t profession) {
    return ConstCharGetAppearanceChoiceCount(CHAR_APPEARANCE_FACE, race, profession, sex);
}

// The indexes below count whose colour the random appearance may take.
uint32_t Candidates(uint32_t count, CrColorFlagsProc flags, uint32_t limit, uint32_t *out) {
    uint32_t n = 0;
    // Two bounds apply: count is what the table offers, limit is the room in out. With count 5 and
    // bit 0 set for colours 1 and 3, out becomes {1, 3} and the result is 2.
    for (uint32_t i = 0; i < count && i < limit; ++i)
        if (flags(i) & 1)
            out[n++] = i;
    return n;
}

}  // namespace

// ---- Appearance choices.

uint32_t CrAppearanceChoiceCount(uint32_t race, uint32_t sex, uint32_t profession, uint32_t property) {
    ASSERTMSG(sex <= 1, "sex <= 1");
    // Stays 0 for a property that has no list of choices, such as the body size.
    uint32_t count = 0;
    switch (property) {
    case CHAR_APPEARANCE_FACE:
        CompositeGetChoiceCount(KIND_FACE[sex], race, profession, &count);
        break;
    case CHAR_APPEARANCE_HAIR_STYLE:
        CompositeGetChoiceCount(KIND_HAIR_STYLE[sex], race, profession, &count);
        break;
    case CHAR_APPEARANCE_HAIR_COLOR:
        ConstColorHairGet(race, sex, profession, &count);
        break;
    case CHAR_APPEARANCE_SKIN_COLOR:
        ConstColorSkinGet(race, sex, profession, &count);
        break;
    default:
        break;
    }
    return count;
}

uint32_t CrAppearanceIndexToValue(uint32_t property, uint32_t index, uint32_t race, uint32_t sex,
                                  uint32_t profession) {
    // Race 0 needs no conversion: its faces come first in the shared numbering, and its other
    // choices are stored as the index itself. CrAppearanceValueToIndex has to mirror this.
    if (!race || !ValidProfession(profession))
        return index;
    switch (property) {
    case CHAR_APPEARANCE_FACE: {
        uint32_t value = index;
        // Skips the faces of the races before this one. If races 0, 1 and 2 had 5, 6 and 7 faces,
        // index 2 of race 2 would become 2 + 5 + 6 = 13.
        for (uint32_t r = 0; r < race; ++r)
            value += FaceCount(r, sex, profession);
        return value;
    }
    case CHAR_APPEARANCE_HAIR_STYLE:
    case CHAR_APPEARANCE_HAIR_COLOR:
    case CHAR_APPEARANCE_SKIN_COLOR:
        return TableValue(property, index, race, sex, profession);
    default:
        return index;
    }
}

uint32_t CrAppearanceValueToIndex(uint32_t property, uint32_t value, uint32_t race, uint32_t sex,
                                  uint32_t profession) {
    if (!ValidProfession(profession))
        return value;
    switch (property) {
    // The race argument plays no part for faces, since the value alone tells whose face it is.
    case CHAR_APPEARANCE_FACE: {
        // Faces of all races share one numbering: find the value's race.
        uint32_t below = 0;
        // With 5, 6 and 7 faces, value 13 is not below 5 nor below 11, but is below 18, so the
        // result is 13 - 11 = 2. A value past the last race's faces is returned unchanged.
        for (uint32_t r = 0; r < RACES; ++r) {
            const uint32_t count = FaceCount(r, sex, profession);
            if (value < below + count)
                return value - below;
            below += count;
        }
        return value;
    }
    case CHAR_APPEARANCE_HAIR_STYLE:
    case CHAR_APPEARANCE_HAIR_COLOR:
    case CHAR_APPEARANCE_SKIN_COLOR: {
        // For race 0 the stored value is already the index, as in CrAppearanceIndexToValue.
        if (!race)
            return value;
        const uint32_t count = ConstCharGetAppearanceChoiceCount(property, race, profession, sex);
        // The tables have no reverse lookup here, so the choices are tried in turn. The first
        // match wins, and a value that no choice produces comes back as it is.
        for (uint32_t i = 0; i < count; ++i)
            if (ConstCharAppearanceFromChapter(property, i, race, profession, sex) == value)
                return i;
        return value;
    }
    default:
        return value;
    }
}

// Takes profession before sex, unlike the conversion functions above; both are plain integers, so
// the compiler does not notice a swap.
uint32_t CrRandomAppearance(uint32_t race, uint32_t profession, uint32_t sex) {
    ASSERTMSG(race < RACES, "race < 3");
    ASSERTMSG(sex <= 1, "sex <= 1");
    ASSERTMSG(ValidProfession(profession), "profession 1-10");
    const uint32_t faces = CrAppearanceChoiceCount(race, sex, profession, CHAR_APPEARANCE_FACE);
    const uint32_t hairStyles = CrAppearanceChoiceCount(race, sex, profession, CHAR_APPEARANCE_HAIR_STYLE);
    uint32_t count = 0;
    uint32_t hair[CHAR_HAIR_COLORS];
    ConstColorHairGet(race, sex, profession, &count);
    // The list holds colour indexes that still need converting to stored values. Its length can be
    // smaller than count, so the draw below must use hairCount.
    const uint32_t hairCount = Candidates(count, s_hairFlags, CHAR_HAIR_COLORS, hair);
    uint32_t skin[CHAR_SKIN_COLORS];
    ConstColorSkinGet(race, sex, profession, &count);
    const uint32_t skinCount = Candidates(count, s_skinFlags, CHAR_SKIN_COLORS, skin);
    // Guards the four remainders below against division by zero. It returns before the first draw,
    // so a failed call takes nothing from the random stream.
    if (!faces || !hairStyles || !hairCount || !skinCount)
        return 0;

    // The draws keep this order: a seeded stream gives the same character.
    const uint32_t face = CrAppearanceIndexToValue(CHAR_APPEARANCE_FACE, RandomUnsigned() % faces, race, sex, profession);
    const uint32_t hairStyle =
        CrAppearanceIndexToValue(CHAR_APPEARANCE_HAIR_STYLE, RandomUnsigned() % hairStyles, race, sex, profession);
    // The draw picks a position in the candidate list, and the entry there is the colour index to
    // convert.
    const uint32_t hairColor =
        CrAppearanceIndexToValue(CHAR_APPEARANCE_HAIR_COLOR, hair[RandomUnsigned() % hairCount], race, sex, profession);
    const uint32_t skinColor =
        CrAppearanceIndexToValue(CHAR_APPEARANCE_SKIN_COLOR, skin[RandomUnsigned() % skinCount], race, sex, profession);
    // Gives -8 to 7 in unsigned arithmetic: a draw of 3 becomes 0xFFFFFFFB, the bit pattern of -5.
    // The encoder then places it in the size field.
    const uint32_t scale = (RandomUnsigned() & 15) - 8;
    return CharCliAppearanceSlotEncode(CHAR_APPEARANCE_SIZE, scale) |
           CharCliAppearanceSlotEncode(CHAR_APPEARANCE_SKIN_COLOR, skinColor) |
           CharCliAppearanceSlotEncode(CHAR_APPEARANCE_HAIR_COLOR, hairColor) |
           CharCliAppearanceSlotEncode(CHAR_APPEARANCE_HAIR_STYLE, hairStyle) |
           CharCliAppearanceSlotEncode(CHAR_APPEARANCE_FACE, face) | CharCliAppearanceSlotEncode(CHAR_APPEARANCE_RACE, race) |
           CharCliAppearanceSlotEncode(CHAR_APPEARANCE_PROFESSION, profession) |
           CharCliAppearanceSlotEncode(CHAR_APPEARANCE_SEX, sex);
}

// The choices end at the first 0, so they are counted anew on each call. With no choices the
// result is 0 and no random number is drawn.
uint32_t CrRandomDyeColor() {
    uint32_t count = 0;
    while (ConstItemColorGetCreationChoice(count))
        ++count;
    return count ? ConstItemColorGetCreationChoice(RandomUnsigned() % count) : 0;
}

// The two procs are replaced independently: passing null for one restores that one only.
void CrContextTestSetColorFlags(CrColorFlagsProc hair, CrColorFlagsProc skin) {
    s_hairFlags = hair ? hair : ConstColorHairGetFlags;
    s_skinFlags = skin ? skin : ConstColorSkinGetFlags;
}

// ---- The context.

CrContext::CrContext(FrameId stage) : m_stage(stage) {
    PrefSetFlag(PREF_FLAG_WEAPON_SET1, 1);
    PrefSetFlag(PREF_FLAG_WEAPON_SET3, 0);
    PrefSetFlag(PREF_FLAG_WEAPON_SET4, 0);
    // This draw comes before those of the appearance words, and the dye draw comes last; changing
    // the order changes what a seeded stream produces.
    m_sex = RandomUnsigned() & 1;
    // SetSex returns early when the sex stays the same, so the text system has to be told the
    // starting sex here.
    TextSetSex(m_sex);
    // A look is drawn for each combination up front, so switching sex, chapter or profession shows
    // a finished character. The words of profession 0 are left at 0.
    for (uint32_t race = 0; race < RACES; ++race)
        for (uint32_t sex = 0; sex < 2; ++sex)
            for (uint32_t profession = 1; profession < PROFESSIONS; ++profession)
                Word(race, sex, profession) = CrRandomAppearance(race, profession, sex);
    // One draw for all slots, so the starting outfit has a single colour.
    const uint32_t color = CrRandomDyeColor();
    for (SlotRecord &slot : m_slots)
        slot.color = color;
}

// Race is the outermost index, with 22 words per race and 11 per sex. Race 2, sex 1, profession 10
// is 44 + 11 + 10 = 65, the last of the 66 words.
uint32_t &CrContext::Word(uint32_t race, uint32_t sex, uint32_t profession) {
    ASSERT(race < RACES && sex <= 1 && profession < PROFESSIONS);
    return m_appearance[race * 22 + sex * 11 + profession];
}

// Uses the same index formula as Word; the two have to change together.
uint32_t CrContext::WordAt(uint32_t race, uint32_t sex, uint32_t profession) const {
    ASSERT(race < RACES && sex <= 1 && profession < PROFESSIONS);
    return m_appearance[race * 22 + sex * 11 + profession];
}

// Changes the flag directly, without CR_MSG_FLAGS_CHANGED. Listeners hear only the state change,
// and not even that if the state is already 0.
void CrContext::SetRoleplay() {
    m_flags &= ~CR_FLAG_PVP;
    PrefSetFlag(PREF_FLAG_WEAPON_SET2, 0);
    SetState(0);
}

void CrContext::SetPvp() {
    m_flags |= CR_FLAG_PVP;
    PrefSetFlag(PREF_FLAG_WEAPON_SET2, 1);
    SetState(0);
}

// m_state starts at CREATE_STATES, which is no real state, so the first call gets past the
// equality test even for state 0.
void CrContext::SetState(uint32_t state) {
    ASSERTMSG(state < CREATE_STATES, "state < CREATE_STATES");
    if (state == m_state)
        return;
    m_state = state;
    FrameBroadcastMsg(CR_MSG_STATE_CHANGED, nullptr, nullptr);
    if (state == 1)
        PlayProfessionMusic();
}

// The index stays in range because m_profession starts at 1 and OnProfessionChanged stores only
// 1-10.
void CrContext::PlayProfessionMusic() const {
    SndSetMusicMode(CR_MUSIC_MODE_PROFESSION, int32_t(s_professionMusic[m_profession]));
}

void CrContext::SetChapter(uint32_t chapter) {
    ASSERTMSG(chapter <= RACES, "chapter <= 3");
    const uint32_t wasReady = IsReady();
    m_chapter = chapter;
    if (chapter) {
        m_race = chapter - 1;
        uint32_t &word = Word(m_race, m_sex, m_profession);
        // SetAppearanceProperty reads the race back from this word, so its race field has to agree
        // with m_race.
        word = Replace(word, CHAR_APPEARANCE_RACE, m_race);
        // A profession of another chapter cannot stay.
        const uint32_t own = ConstCharGetProfessionChapter(m_profession);
        const uint32_t profession = own == 1 || own == chapter ? m_profession : 1;
        // A second request must not start while one is open, so the profession waits for Tick.
        // Unlike ScheduleProfession, this does not test the interval: with nothing open, a chapter
        // change sends at once.
        if (m_createPending || m_netRequestPending) {
            m_pendingProfession = profession;
            m_lastProfessionTime = TimeGetMs();
        } else {
            SendProfessionRequest(profession);
        }
    } else {
        // Without a chapter there is nothing to ask for, so a waiting profession is dropped.
        m_pendingProfession = CR_PROFESSION_NONE;
    }
    BroadcastIfReadyChanged(wasReady);
    const uint32_t param = chapter;
    FrameBroadcastMsg(CR_MSG_CHAPTER_CHANGED, &param, nullptr);
}

// Each sex has its own appearance word, so switching away and back brings the earlier choices
// back. No server request is made.
void CrContext::SetSex(uint32_t sex) {
    ASSERTMSG(sex <= 1, "sex <= 1");
    if (sex == m_sex)
        return;
    m_sex = sex;
    TextSetSex(sex);
    FrameBroadcastMsg(CR_MSG_SEX_CHANGED, nullptr, nullptr);
}

bool CrContext::IsProfessionAllowed(uint32_t profession) const {
    const uint32_t chapter = ConstCharGetProfessionChapter(profession);
    return !chapter || chapter == m_chapter;
}

uint32_t CrContext::GetAppearance() const {
    return WordAt(m_race, m_sex, m_profession);
}

uint32_t CrContext::GetAppearanceFor(uint32_t sex) const {
    return WordAt(m_race, sex, m_profession);
}

uint32_t CrContext::GetAppearanceProperty(uint32_t property) const {
    ASSERTMSG(property < CHAR_APPEARANCES, "property < CHAR_APPEARANCES");
    return CharCliAppearanceSlotDecode(property, GetAppearance());
}

void CrContext::SetAppearanceProperty(uint32_t property, uint32_t choiceIndex) {
    ASSERTMSG(property < CHAR_APPEARANCES, "property < CHAR_APPEARANCES");
    ASSERTMSG(property != CHAR_APPEARANCE_PROFESSION && property != CHAR_APPEARANCE_SEX &&
                  property != CHAR_APPEARANCE_RACE,
              "profession, sex and race have their own setters");
    // A reference into m_appearance: the assignment below changes only the look of the current
    // race, sex and profession.
    uint32_t &word = Word(m_race, m_sex, m_profession);
    const uint32_t race = CharCliAppearanceSlotDecode(CHAR_APPEARANCE_RACE, word);
    const uint32_t value = CrAppearanceIndexToValue(property, choiceIndex, race, m_sex, m_profession);
    const uint32_t changed = Replace(word, property, value);
    // Choosing the current value again sends no broadcast.
    if (changed == word)
        return;
    word = changed;
    FrameBroadcastMsg(CR_MSG_APPEARANCE_CHANGED, &property, nullptr);
}

// ---- Profession requests.

void CrContext::ScheduleProfession(uint32_t profession) {
    ASSERTMSG(ValidProfession(profession), "profession 1-10");
    const uint32_t now = TimeGetMs();
    const uint32_t wasReady = IsReady();
    // The unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms,
    // so the choice waits. A waiting choice also restarts the interval: after a request at 0 ms, a
    // choice at 40 ms leaves at 90 ms at the earliest, and a newer choice replaces it.
    if (m_createPending || m_netRequestPending || now - m_lastProfessionTime < CR_PROFESSION_INTERVAL_MS) {
        m_pendingProfession = profession;
        m_lastProfessionTime = now;
    } else {
        SendProfessionRequest(profession);
    }
    BroadcastIfReadyChanged(wasReady);
}

void CrContext::SendProfessionRequest(uint32_t profession) {
    // Empties the waiting place first; otherwise Tick would send the same profession again and
    // IsReady would stay false.
    m_pendingProfession = CR_PROFESSION_NONE;
    m_lastProfessionTime = TimeGetMs();
    // Callers check m_netRequestPending beforehand, so this is expected to succeed.
    if (!BeginNetRequest())
        return;
    if (CharCliRequestProfession(IsPvp() ? 0 : m_chapter, profession) != CHAR_CMD_SENT) {
        // No answer can come for a request that never left.
        LogMsgA(2, "Character creation: the profession request did not leave");
        // If the flag stayed set, Tick would send nothing more and the context could not become
        // ready.
        EndNetRequest();
        return;
    }
    // The new outfit comes undyed: dye it in the chosen colours again.
    for (uint32_t slot = 0; slot < EQUIPMENT_SLOTS; ++slot)
        if (s_slotEquip[slot] != CR_EQUIP_SLOT_NONE)
            ItemCliDyeEquipped(s_slotEquip[slot], m_slots[slot].color);
}

void CrContext::OnProfessionChanged(uint32_t profession) {
    const uint32_t wasReady = IsReady();
    // The profession comes from the server.
    if (!ValidProfession(profession)) {
        LogMsgA(2, "Character creation: profession %u confirmed", profession);
        EndNetRequest();
        BroadcastIfReadyChanged(wasReady);
        return;
    }
    // From here GetAppearance reads a different word, because the look is stored per profession.
    // That is why an appearance change is broadcast as well.
    m_profession = profession;
    FrameBroadcastMsg(CR_MSG_PROFESSION_CHANGED, nullptr, nullptr);
    const uint32_t property = CHAR_APPEARANCE_PROFESSION;
    FrameBroadcastMsg(CR_MSG_APPEARANCE_CHANGED, &property, nullptr);
    // Comes after the broadcasts, so a profession or dye change made by a listener still finds the
    // request open and waits instead of being sent from inside the broadcast.
    EndNetRequest();
    BroadcastIfReadyChanged(wasReady);
    if (m_state == 1)
        PlayProfessionMusic();
}

// ---- Readiness and net requests.

uint32_t CrContext::IsReady() const {
    return m_nameValid && !m_netRequestPending && !m_pendingSlots && m_pendingProfession == CR_PROFESSION_NONE;
}

// Callers take wasReady before their first change and call this after the last. Only the two ends
// are compared, so a change that is undone in between is not announced.
void CrContext::BroadcastIfReadyChanged(uint32_t wasReady) {
    if (IsReady() != wasReady)
        FrameBroadcastMsg(CR_MSG_READY_CHANGED, nullptr, nullptr);
}

void CrContext::SetNameValid(uint32_t valid) {
    const uint32_t wasReady = IsReady();
    m_nameValid = valid != 0;
    BroadcastIfReadyChanged(wasReady);
}

// Nothing in the class clears this again. From then on Tick returns at once, and new profession
// and dye changes are only stored.
void CrContext::SetCreatePending() {
    m_createPending = 1;
}

// Readiness is broadcast by the public entry points, which see the whole
// change: a request taken from its waiting place and sent at once is no
// flip of readiness.
bool CrContext::BeginNetRequest() {
    ASSERTMSG(!m_netRequestPending, "!m_netRequestPending");
    if (m_netRequestPending)
        return false;
    m_netRequestPending = 1;
    return true;
}

// One flag serves both kinds of request, so a profession answer and an item notice both close
// whatever is open.
void CrContext::EndNetRequest() {
    m_netRequestPending = 0;
}

// ---- Flags.

void CrContext::SetFlags(uint32_t mask) {
    const uint32_t flags = m_flags | mask;
    if (flags == m_flags)
        return;
    m_flags = flags;
    FrameBroadcastMsg(CR_MSG_FLAGS_CHANGED, nullptr, nullptr);
}

void CrContext::ClearFlags(uint32_t mask) {
    const uint32_t flags = m_flags & ~mask;
    if (flags == m_flags)
        return;
    m_flags = flags;
    FrameBroadcastMsg(CR_MSG_FLAGS_CHANGED, nullptr, nullptr);
}

// ---- Slots and dye requests.

uint32_t CrContext::SlotGetEquipSlot(uint32_t slot) const {
    ASSERTMSG(slot < EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    return s_slotEquip[slot];
}

// Asks the item client for the current item, while SlotGetItem returns what the last notices
// recorded. The result is 0 for slots 7 and 8, which have no equipment slot, and while there is no
// inventory.
uint32_t CrContext::SlotGetEquippedItem(uint32_t slot) const {
    ASSERTMSG(slot < EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    if (s_slotEquip[slot] == CR_EQUIP_SLOT_NONE || !ItemCliHasPlayerInventory())
        return 0;
    uint32_t visible = 0;
    return ItemCliInventoryGetEquipSlot(ItemCliGetPlayerInventoryId(), s_slotEquip[slot], &visible);
}

uint32_t CrContext::SlotGetItem(uint32_t slot) const {
    ASSERTMSG(slot < EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    return m_slotItems[slot];
}

uint32_t CrContext::SlotGetColor(uint32_t slot) const {
    ASSERTMSG(slot < EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    return m_slots[slot].color;
}

bool CrContext::SlotIsBusy(uint32_t slot) const {
    ASSERTMSG(slot < EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    // The shift is done before the AND. With pending 0x4 and requested 0x1, slots 0 and 2 are busy
    // and slot 1 is not.
    return ((m_pendingSlots | m_requestedSlots) >> slot & 1) != 0;
}

void CrContext::SetSlotColor(uint32_t slot, uint32_t color) {
    ASSERTMSG(slot < EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    ASSERTMSG(color < ITEM_COLORS, "color < ITEM_COLORS");
    if (m_slots[slot].color == color)
        return;
    m_slots[slot].changed |= 1;
    m_slots[slot].color = color;
    // A slot without an equipment slot has nothing on the server to dye.
    if (s_slotEquip[slot] == CR_EQUIP_SLOT_NONE)
        return;
    // Taken only here because a colour that stays local does not affect readiness.
    const uint32_t wasReady = IsReady();
    ScheduleSlotRequest(slot);
    BroadcastIfReadyChanged(wasReady);
}

void CrContext::ScheduleSlotRequest(uint32_t slot) {
    const uint32_t bit = 1u << slot;
    // A PvP character with no item in the slot has nothing to dye, so no request is kept. The
    // colour remains in m_slots and is used when the next profession request dyes the outfit. A
    // roleplaying character's change is scheduled even before an item was reported.
    if (m_slotItems[slot] || !IsPvp()) {
        const uint32_t now = TimeGetMs();
        // The quiet time is shared by all slots. After a request at 1000 ms, changes at 1100 and
        // 1300 both wait, and Tick sends the first from 1800 on. The colour is read when sending,
        // so a slot changed twice sends only its latest colour.
        if (m_createPending || m_netRequestPending || now - m_lastSlotTime < CR_SLOT_QUIET_MS) {
            m_lastSlotTime = now;
            m_pendingSlots |= bit;
        } else {
            SendSlotRequest(slot);
        }
    } else {
        m_pendingSlots &= ~bit;
    }
}

void CrContext::SendSlotRequest(uint32_t slot) {
    // Also spaces out the waiting slots: once one is sent, the next needs another 500 ms.
    m_lastSlotTime = TimeGetMs();
    if (!BeginNetRequest())
        return;
    m_requestedSlots |= 1u << slot;
    if (!ItemCliDyeEquipped(s_slotEquip[slot], m_slots[slot].color)) {
        LogMsgA(2, "Character creation: the dye request of slot %u did not leave", slot);
        // Takes back both marks of the open request, or SlotIsBusy would go on reporting the slot
        // as busy.
        m_requestedSlots &= ~(1u << slot);
        EndNetRequest();
        return;
    }
    m_slots[slot].changed = 0;
}

void CrContext::OnItemAdded(uint32_t itemId) {
    if (itemId)
        UiIconForgetItem(itemId);  // its dye changed: the icon is made again
    // A notice of an item the item client no longer knows still answers
    // the open request.
    const uint32_t wasReady = IsReady();
    const uint32_t equip = ItemCliValidate(itemId) ? ItemCliItemGetEquippedSlot(itemId) : CR_EQUIP_SLOT_NONE;
    // Slots 7 and 8 hold CR_EQUIP_SLOT_NONE in the table, so without this test an item that is not
    // equipped would be recorded in slot 7.
    if (equip != CR_EQUIP_SLOT_NONE) {
        for (uint32_t slot = 0; slot < EQUIPMENT_SLOTS; ++slot) {
            // Searches the table backwards: equipment slot 4 leads to creation slot 0, equipment
            // slot 0 to creation slot 5.
            if (s_slotEquip[slot] != equip)
                continue;
            m_requestedSlots &= ~(1u << slot);
            // A dyed item that comes back with the same id clears the busy bit but sends no slot
            // broadcast.
            if (m_slotItems[slot] != itemId) {
                m_slotItems[slot] = itemId;
                FrameBroadcastMsg(CR_MSG_SLOT_ITEM_CHANGED, &slot, nullptr);
            }
            break;
        }
    }
    // Done even if no slot matched, since the notice counts as the answer either way.
    EndNetRequest();
    BroadcastIfReadyChanged(wasReady);
}

void CrContext::OnItemRemoved(uint32_t itemId) {
    if (itemId)
        UiIconForgetItem(itemId);
    const uint32_t wasReady = IsReady();
    // Empty slots hold 0, so an id of 0 would match the first empty slot; the condition skips the
    // loop for it.
    for (uint32_t slot = 0; itemId && slot < EQUIPMENT_SLOTS; ++slot) {
        if (m_slotItems[slot] != itemId)
            continue;
        m_slotItems[slot] = 0;
        m_requestedSlots &= ~(1u << slot);
        FrameBroadcastMsg(CR_MSG_SLOT_ITEM_CHANGED, &slot, nullptr);
        break;
    }
    EndNetRequest();
    BroadcastIfReadyChanged(wasReady);
}

void CrContext::Tick() {
    // Both senders below rely on this check, because BeginNetRequest asserts that no request is
    // open.
    if (m_createPending || m_netRequestPending)
        return;
    const uint32_t wasReady = IsReady();
    const uint32_t now = TimeGetMs();
    // At most one request leaves per call. A profession that is due goes before the dyes, but one
    // still inside its interval does not hold back a dye that is due.
    if (m_pendingProfession != CR_PROFESSION_NONE && now - m_lastProfessionTime >= CR_PROFESSION_INTERVAL_MS) {
        SendProfessionRequest(m_pendingProfession);
    } else if (m_pendingSlots && now - m_lastSlotTime >= CR_SLOT_QUIET_MS) {
        uint32_t slot = 0;
        // Takes the lowest waiting slot: 0x28 gives slot 3 and leaves 0x20 for a later call. The
        // loop ends because m_pendingSlots is not 0 here.
        while (!(m_pendingSlots >> slot & 1))
            ++slot;
        m_pendingSlots &= ~(1u << slot);
        SendSlotRequest(slot);
    }
    // A request that moves from waiting to open leaves the context unready throughout, so nothing
    // is announced. If it could not leave, the context may become ready here.
    BroadcastIfReadyChanged(wasReady);
}
