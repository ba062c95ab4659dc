/*
 * Checks and sends the client's commands to the server, covering heroes, items, trade, guilds,
 * skills and movement. A command tests its arguments and the state it needs, may stop the
 * controlled character, then passes a list of words headed by the message number to the message
 * layer. A refusal is logged with its reason and returned to the caller. The checks return
 * CHAR_CMD_SENT to mean "go on", and callers test that result as a condition, so this value has to
 * stay zero. The last function sends nothing and only searches the skill table.
 */
#include "char/cli/charclicmd.h"

#include <cstring>
#include <initializer_list>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlprop.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclictx.h"
#include "char/cli/charclimsg.h"
#include "engine/map/mapapi.h"
#include "const/constids.h"
#include "const/constskill.h"
#include "item/cli/itcliapi.h"
#include "mission/cli/mscliapi.h"

namespace {

// Field room of the messages with lists and texts.
constexpr uint32_t GUILD_SERVICE_VALUES = 4;
constexpr uint32_t GUILD_NAME_CHARS = 32;
constexpr uint32_t GUILD_TAG_CHARS = 6;
constexpr uint32_t TRADE_LIST_WORDS = 16;
constexpr uint32_t VENDOR_BLOCK_BYTES = 16;
constexpr uint32_t ACCT_NAME_CHARS = 122;
constexpr uint32_t VOTE_NAME_CHARS = 32;

// Indexed by CharCmdResult, so the texts must keep the order of that enum, and a new result needs
// its text at the same place. The first entry only holds the place of CHAR_CMD_SENT, which is not
// a refusal.
const char *const s_reasons[] = {
    "sent", "no controlled character", "controlled character is dead", "not on a game map",
    "point outside the map", "no bundle in hand", "argument does not fit", "no game connection",
};

// Returns the reason it was given, so a caller can log and leave in a single statement.
CharCmdResult Refuse(uint32_t id, CharCmdResult reason) {
    LogMsgA(0, "Character command %u not sent: %s", id, s_reasons[reason]);
    return reason;
}

// The list must hold at least the message number, since its first word is read for the log. Words
// are pointer-sized so that addresses of texts and blocks fit beside plain values. Some addresses
// point at local arrays of the caller, so the message layer has to be done with them when the call
// returns.
CharCmdResult Send(std::initializer_list<uintptr_t> dwords) {
    const uint32_t id = uint32_t(*dwords.begin());
    if (!CharCliMsgSend(dwords.begin(), uint32_t(dwords.size())))
        return Refuse(id, CHAR_CMD_NO_CONNECTION);
    return CHAR_CMD_SENT;
}

// A block of no elements still needs an address for the message layer.
const uint32_t s_empty[1] = {0};
// Replaces only a null address. The caller must already have refused a null block with a count
// above zero, because the substitute holds just one word.
uintptr_t Block(const void *p) {
    return MemWordOf(p ? p : s_empty);
}
// Passes the bit pattern of the float, not its rounded value: 1.0f becomes 0x3F800000, where a
// cast would give 1.
uintptr_t Bits(float f) {
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return bits;
}

CCharCliChar *Controlled() {
    return CharCliContextGet()->playerControlledChar;
}

CharCmdResult CheckControlled(uint32_t id) {
    return Controlled() ? CHAR_CMD_SENT : Refuse(id, CHAR_CMD_NO_CONTROLLED);
}

CharCmdResult CheckAlive(uint32_t id) {
    CCharCliChar *c = Controlled();
    if (!c)
        return Refuse(id, CHAR_CMD_NO_CONTROLLED);
    if (c->IsDead())
        return Refuse(id, CHAR_CMD_DEAD);
    return CHAR_CMD_SENT;
}

CharCmdResult CheckGameMap(uint32_t id) {
    return MissionCliGetMap() == 1 ? CHAR_CMD_SENT : Refuse(id, CHAR_CMD_NOT_GAME_MAP);
}

// Alive, then the controlled character stops before the action.
CharCmdResult CheckAliveStop(uint32_t id) {
    // The stop happens before the send and is not undone if the send then fails. Any argument
    // check must therefore come before this call, or a refused command would still halt the
    // character.
    CharCmdResult r = CheckAlive(id);
    if (r == CHAR_CMD_SENT)
        Controlled()->StopMoving();
    return r;
}

// The room includes the terminator, so a text must be shorter than the given size: with 6, five
// characters fit and six do not. An empty text fits and a null one does not.
bool TextFits(const char16_t *text, uint32_t chars) {
    if (!text)
        return false;
    uint32_t n = 0;
    while (text[n] && n < chars)
        ++n;
    return n < chars;
}

}  // namespace

CharCmdResult CharCliAgentSetAiMode(uint32_t agent, uint32_t mode) {
    // Modes count from 0, so the number of modes is itself already out of range.
    if (mode >= CHAR_AI_MODES)
        return Refuse(23, CHAR_CMD_BAD_ARGUMENT);
    return Send({23, agent, mode});
}

CharCmdResult CharCliCommanderTarget(uint32_t agent, uint32_t target) {
    return Send({24, agent, target});
}

CharCmdResult CharCliCommanderClear(uint32_t agent) {
    return Send({25, agent});
}

CharCmdResult CharCliCommanderPlaceFlag(uint32_t agent, const CharCmdFlag &flag) {
    // The two flag commands need a game map but no controlled character, so they also work while
    // that character is dead.
    if (CharCmdResult r = CheckGameMap(29))
        return r;
    return Send({29, agent, Bits(flag.x), Bits(flag.y), flag.value});
}

CharCmdResult CharCliCommanderPlaceFlagAll(const CharCmdFlag &flag) {
    if (CharCmdResult r = CheckGameMap(30))
        return r;
    return Send({30, Bits(flag.x), Bits(flag.y), flag.value});
}

CharCmdResult CharCliSend35(uint32_t value) {
    return Send({35, value});
}

CharCmdResult CharCliEffectSend36(uint32_t agent, uint32_t value) {
    return Send({36, agent, value});
}

CharCmdResult CharCliEffectSend37(uint32_t agent, uint32_t value) {
    return Send({37, agent, value});
}

CharCmdResult CharCliAgentSendAction(uint32_t kind, uint32_t agent) {
    if (kind >= CHAR_AGENT_ACTIONS)
        return Refuse(38, CHAR_CMD_BAD_ARGUMENT);
    return Send({38, kind, agent});
}

CharCmdResult CharCliSkillMonitorSend43(uint32_t agent, uint32_t value) {
    return Send({43, agent, value});
}

CharCmdResult CharCliWeaponSetReport(uint32_t agent, uint32_t first, uint32_t second) {
    return Send({44, agent, first, second});
}

CharCmdResult CharCliCoreActionSend45(uint32_t agent, uint32_t value) {
    if (CharCmdResult r = CheckGameMap(45))
        return r;
    if (CharCmdResult r = CheckControlled(45))
        return r;
    // Both checks must have passed by now, because without a controlled character this would go
    // through a null pointer. Unlike CheckAliveStop, this command lets a dead character through.
    Controlled()->StopMoving();
    return Send({45, agent, value});
}

CharCmdResult CharCliSend47() {
    if (CharCmdResult r = CheckAlive(47))
        return r;
    return Send({47});
}

CharCmdResult CharCliEffectSend48(uint32_t value) {
    if (CharCmdResult r = CheckControlled(48))
        return r;
    return Send({48, value});
}

CharCmdResult CharCliCompassSend50(uint32_t value, uint32_t knotCount, const int32_t *knots) {
    // Each knot is a pair of numbers, so the array must hold twice knotCount values. Zero knots
    // may come with a null pointer, as the loop then reads nothing.
    if (knotCount > CHAR_COMPASS_KNOTS || (knotCount && !knots))
        return Refuse(50, CHAR_CMD_BAD_ARGUMENT);
    uint32_t packed[CHAR_COMPASS_KNOTS];
    // Packs each pair into one word; knot 1, for example, comes from values 2 and 3. The limit
    // checked above keeps the writes inside the array.
    for (uint32_t k = 0; k < knotCount; ++k)
        packed[k] = CharCliMsgPackKnot(knots[2 * k], knots[2 * k + 1]);
    return Send({50, value, knotCount, MemWordOf(packed)});
}

CharCmdResult CharCliSend51(uint32_t value) {
    // Uses the pair form with 1 as the second value, so the game map check applies here too.
    return CharCliSend51Pair(value, 1);
}

CharCmdResult CharCliSend51Pair(uint32_t value, uint32_t value2) {
    if (CharCmdResult r = CheckGameMap(51))
        return r;
    return Send({51, value, value2});
}

CharCmdResult CharCliBundleDrop() {
    CCharCliChar *c = Controlled();
    if (!c)
        return Refuse(53, CHAR_CMD_NO_CONTROLLED);
    // Both conditions are needed: the weapon type must say bundle and slot 0 must really hold an
    // item. Setting slot 0 updates the type, so the two normally change together.
    if (c->weaponType != CHAR_ITEM_TYPE_BUNDLE || !c->equipment[0])
        return Refuse(53, CHAR_CMD_NO_BUNDLE);
    return Send({53});
}

CharCmdResult CharCliSend54(uint32_t value) {
    return Send({54, value});
}

CharCmdResult CharCliItemUse(uint32_t item) {
    return Send({55, item});
}

CharCmdResult CharCliHeroItemUse(uint32_t agent, uint32_t item) {
    return Send({56, agent, item});
}

CharCmdResult CharCliWeaponSetChange(uint32_t set) {
    return Send({57, set});
}

CharCmdResult CharCliCoreActionSend58(uint32_t agent) {
    if (CharCmdResult r = CheckAliveStop(58))
        return r;
    return Send({58, agent});
}

CharCmdResult CharCliGuildServiceSend59(uint32_t selection, uint32_t value, uint32_t count, const uint32_t *values) {
    // Arguments are tested before the character's state, so a bad list is reported as such even
    // when the character is dead or absent.
    if (count > GUILD_SERVICE_VALUES || (count && !values))
        return Refuse(59, CHAR_CMD_BAD_ARGUMENT);
    if (CharCmdResult r = CheckAlive(59))
        return r;
    return Send({59, selection, value, count, Block(values)});
}

CharCmdResult CharCliGuildFactionSend60(uint32_t a, uint32_t b, uint32_t c) {
    if (CharCmdResult r = CheckAlive(60))
        return r;
    return Send({60, a, b, c});
}

CharCmdResult CharCliGuildRegister(uint32_t value, const char16_t *name, const char16_t *tag) {
    // By the rule of TextFits a name may have up to 31 characters and a tag up to 5.
    if (!TextFits(name, GUILD_NAME_CHARS) || !TextFits(tag, GUILD_TAG_CHARS))
        return Refuse(61, CHAR_CMD_BAD_ARGUMENT);
    if (CharCmdResult r = CheckAlive(61))
        return r;
    return Send({61, value, MemWordOf(name), MemWordOf(tag)});
}

CharCmdResult CharCliGuildTabard(uint32_t value, const uint32_t record[7]) {
    if (CharCmdResult r = CheckAlive(63))
        return r;
    // The record is sent word by word, so the caller must supply all seven.
    return Send({63, value, record[0], record[1], record[2], record[3], record[4], record[5], record[6]});
}

CharCmdResult CharCliCoreActionSend64(uint32_t agent, uint32_t value) {
    if (CharCmdResult r = CheckAliveStop(64))
        return r;
    return Send({64, agent, value});
}

CharCmdResult CharCliNpcDialogSend(uint32_t answer) {
    if (CharCmdResult r = CheckAlive(66))
        return r;
    return Send({66, answer});
}

CharCmdResult CharCliSkillPlaceSend67(uint32_t value) {
    if (CharCmdResult r = CheckAlive(67))
        return r;
    return Send({67, value});
}

CharCmdResult CharCliTemplateSend72(uint32_t agent, uint32_t value) {
    return Send({72, agent, value});
}

CharCmdResult CharCliSend73(uint32_t value) {
    return Send({73, value});
}

CharCmdResult CharCliSend74(uint32_t value) {
    return Send({74, value});
}

CharCmdResult CharCliSend75(uint32_t value) {
    return Send({75, value});
}

CharCmdResult CharCliPrefStore(uint32_t byteCount, const uint8_t *bytes) {
    if (byteCount > CHAR_PREF_BYTES || (byteCount && !bytes))
        return Refuse(76, CHAR_CMD_BAD_ARGUMENT);
    // Preferences need a controlled character, but a dead one may still store them.
    if (CharCmdResult r = CheckControlled(76))
        return r;
    return Send({76, byteCount, Block(bytes)});
}

void CharCliSendCharPrefs(uint32_t bytes, const void *data) {
    ASSERTMSG(bytes <= CHAR_PREF_BYTES, "bytes <= sizeof(message.data)");
    // Does nothing while the property has no value. The result of the store is dropped, so a
    // refusal shows only in the log.
    if (PropGetValue(PROP_SLOT_CHAR))
        CharCliPrefStore(bytes, static_cast<const uint8_t *>(data));
}

CharCmdResult CharCliControlledMoveToPoint(const AgentPoint &point) {
    MapRect rect;
    MapGetRect(&rect);
    // Written so that NaN coordinates fail too.
    if (!(point.x >= rect.x0 && point.x < rect.x1 && point.y >= rect.y0 && point.y < rect.y1))
        return Refuse(79, CHAR_CMD_OUTSIDE_MAP);
    if (CharCmdResult r = CheckAlive(79))
        return r;
    // Only sends the request: the client-side movement is neither started nor stopped here.
    return Send({79, Bits(point.x), Bits(point.y), point.plane});
}

CharCmdResult CharCliCoreActionSend80(uint32_t agent) {
    if (CharCmdResult r = CheckAliveStop(80))
        return r;
    return Send({80, agent});
}

CharCmdResult CharCliTradeSend82(uint32_t value) {
    if (CharCmdResult r = CheckAlive(82))
        return r;
    return Send({82, value});
}

CharCmdResult CharCliTradeSend83(uint32_t a, uint32_t b, const CharCmdList &first, const CharCmdList &second) {
    // Both lists are checked before anything goes out. Either may be empty, and its null pointer
    // is then replaced by Block.
    for (const CharCmdList *list : {&first, &second}) {
        if (list->count > TRADE_LIST_WORDS || (list->count && !list->words))
            return Refuse(83, CHAR_CMD_BAD_ARGUMENT);
    }
    if (CharCmdResult r = CheckAlive(83))
        return r;
    return Send({83, a, b, first.value, first.count, Block(first.words), second.value, second.count,
                 Block(second.words)});
}

CharCmdResult CharCliVendorTransact(const CharCmdVendor &v) {
    // All four arrays are optional, but a count above zero needs its pointer. Refusals are logged
    // under 84 even when the message would have gone out as 81.
    if (v.itemCount > CHAR_VENDOR_ITEMS || (v.itemCount && !v.items) || v.count > CHAR_VENDOR_ITEMS ||
        (v.count && !v.values) || v.byteCount > VENDOR_BLOCK_BYTES || (v.byteCount && !v.bytes))
        return Refuse(84, CHAR_CMD_BAD_ARGUMENT);
    if (CharCmdResult r = CheckAlive(84))
        return r;
    // When given, this array must have one entry per item. If every entry equals the item's real
    // quantity it says nothing new and is dropped. For items of quantity 1 and 5, {1, 5} is
    // dropped, while {1, 3} is kept and forces the long form.
    const uint8_t *expected = v.expected;
    if (expected) {
        bool allMatch = true;
        // An item the item client no longer knows has no quantity to match.
        for (uint32_t i = 0; i < v.itemCount; ++i) {
            const uint32_t item = v.items[i];
            const uint32_t quantity = item && ItemCliValidate(item) ? ItemCliGetItemQuantity(item) : 0;
            // Quantities are compared with bytes, so an item of more than 255 never matches and
            // the array is kept. With no items the result stays true and the array is dropped.
            allMatch = allMatch && quantity == expected[i];
        }
        if (allMatch)
            expected = nullptr;
    }
    // Without quantities on either side the short form goes; with them a
    // side that has none carries one of each item.
    if (!expected && !v.byteCount)
        return Send({81, v.kind, v.value, v.itemCount, Block(v.items), v.value2, v.count, Block(v.values)});
    // There are sixteen ones, and they must cover CHAR_VENDOR_ITEMS entries. A larger constant
    // would still compile but fill the remaining entries with zero.
    static const uint8_t ones[CHAR_VENDOR_ITEMS] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    // The quantity count on the item side is the item count itself. On the other side v.count
    // stands in when no bytes were given, so there is a one for each value.
    return Send({84, v.kind, v.value, v.itemCount, Block(v.items), v.itemCount, Block(expected ? expected : ones),
                 v.value2, v.count, Block(v.values), v.byteCount ? v.byteCount : v.count,
                 Block(v.byteCount ? v.bytes : ones)});
}

CharCmdResult CharCliAcctNameSet(uint32_t value, const char16_t *name) {
    if (!TextFits(name, ACCT_NAME_CHARS))
        return Refuse(85, CHAR_CMD_BAD_ARGUMENT);
    if (CharCmdResult r = CheckAlive(85))
        return r;
    return Send({85, value, MemWordOf(name)});
}

// The slots travel as bytes and the bag id as a 16-bit word.
static bool UnequipFits(uint32_t equipSlot, uint32_t bagId, uint32_t bagSlot) {
    // Tested on the full 32-bit values before they are narrowed. A bag id of 0x10000 is refused
    // here; cut to 16 bits it would turn into bag 0.
    return equipSlot <= 0xFF && bagId <= 0xFFFF && bagSlot <= 0xFF;
}

CharCmdResult CharCliItemUnequip(uint32_t equipSlot, uint32_t bagId, uint32_t bagSlot) {
    if (!UnequipFits(equipSlot, bagId, bagSlot))
        return Refuse(86, CHAR_CMD_BAD_ARGUMENT);
    return Send({86, equipSlot, bagId, bagSlot});
}

CharCmdResult CharCliHeroItemUnequip(uint32_t agent, uint32_t equipSlot, uint32_t bagId, uint32_t bagSlot) {
    if (!UnequipFits(equipSlot, bagId, bagSlot))
        return Refuse(87, CHAR_CMD_BAD_ARGUMENT);
    return Send({87, agent, equipSlot, bagId, bagSlot});
}

CharCmdResult CharCliCoreActionSend88(uint32_t agent, uint32_t value) {
    if (CharCmdResult r = CheckAliveStop(88))
        return r;
    return Send({88, agent, value});
}

CharCmdResult CharCliCoreActionSend89(uint32_t agent, uint32_t value) {
    if (CharCmdResult r = CheckAliveStop(89))
        return r;
    return Send({89, agent, value});
}

CharCmdResult CharCliNpcInteractSend90(uint32_t value) {
    // Needs a living character but, unlike the commands 88 and 89 above, does not stop it.
    if (CharCmdResult r = CheckAlive(90))
        return r;
    return Send({90, value});
}

CharCmdResult CharCliHairStyleSend92(uint32_t value) {
    // From here to message 103 the commands check nothing first, so only a missing connection
    // refuses them.
    return Send({92, value});
}

CharCmdResult CharCliSend94(uint32_t value, uint32_t value2) {
    return Send({94, value, value2});
}

CharCmdResult CharCliTitleSend95(uint32_t value) {
    return Send({95, value});
}

CharCmdResult CharCliTitleSend96() {
    return Send({96});
}

CharCmdResult CharCliSkillCaptureSend97() {
    return Send({97});
}

CharCmdResult CharCliSkillCaptureSend98(uint32_t value) {
    return Send({98, value});
}

CharCmdResult CharCliRequestProfession(uint32_t campaign, uint32_t profession) {
    return Send({103, campaign, profession});
}

CharCmdResult CharCliVote(const char16_t *name, uint32_t vote) {
    // Votes count from 0, and the name may have up to 31 characters.
    if (vote >= CHAR_VOTES || !TextFits(name, VOTE_NAME_CHARS))
        return Refuse(200, CHAR_CMD_BAD_ARGUMENT);
    return Send({200, MemWordOf(name), vote});
}

// Steps before it looks, so a search started at 0 skips entry 0, and passing the same index back
// continues after the last hit. At the end the index is set to SKILLS, so further calls keep
// returning false instead of counting on. The skill is written only on a hit.
bool CharCliSkillFindNext(uint32_t chapter, uint32_t profession, uint32_t *index, uint32_t *skill) {
    while (++*index < SKILLS) {
        const ConstSkill &s = ConstSkillGet(*index);
        // Only the low byte of the chapter field counts: 0x0102 matches chapter 2. A chapter
        // argument above 255 therefore finds nothing.
        if (s.category == 1 && (s.chapter & 0xFF) == chapter && s.profession == profession) {
            *skill = *index;
            return true;
        }
    }
    *index = SKILLS;
    return false;
}
