/*
 * Shows the figure of one agent in a frame: a doll child that draws it, an optional panel and a
 * highlight overlay made on demand. Setting an agent pushes its appearance, cape, display flags
 * and equipment to the doll child as messages, and later broadcasts repeat just the part they
 * concern. The state is a small heap record whose pointer sits in the frame's parameter slot
 * between the create and destroy messages. Drags are judged against the same agent, and an
 * accepted item drop goes out as a broadcast.
 */
#include "ui/game/agents/gmagentdoll.h"

#include <cstring>

#include "agentview/avapi.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllog.h"
#include "char/chardata.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclihero.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charclistat.h"
#include "composite/cpsapi.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/model/mdlapi.h"
#include "guild/cli/gucliapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itcliapi.h"
#include "const/constids.h"
#include "mission/cli/mscliapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/game/items/gmgold.h"
#include "ui/game/items/gmitem.h"
#include "ui/uiservices.h"
#include "ui/uitip.h"

namespace {

// The mission's flags; none while no valid mission is loaded.
uint32_t MissionFlags() {
    return MissionCliGetMissionId() < MISSIONS ? MissionCliGetMissionFlags() : 0;
}

constexpr uint32_t MSG_AGENT_CREATED = 0x10000007;
constexpr uint32_t MSG_HERO_LOOK = 0x1000003e;
constexpr uint32_t MSG_DISPLAY_FLAGS = 0x1000006b;
constexpr uint32_t MSG_CAPE_A = 0x100000c9;
constexpr uint32_t MSG_CAPE_B = 0x100000ca;
constexpr uint32_t MSG_CAPE_C = 0x100000de;
constexpr uint32_t PANEL_STYLE = 0x80;
constexpr uint32_t DOLL_STYLE = 0x4080;
constexpr uint32_t OVERLAY_STYLE = 0x80;
constexpr uint32_t HERO_OTHER_COMPOSITE = 16;
constexpr uint32_t CAMERA_SNAP_MODE = 3;
constexpr uint32_t CAMERA_SNAP_MASK = 0xFFFFFF70;
constexpr uint32_t GUILD_CAPE_LEVEL = 20;
constexpr uint32_t OVERRIDE_ENTRIES = 5;
constexpr uint32_t DRAG_GOLD = 4;
constexpr uint32_t DRAG_ITEM = 5;
constexpr int32_t ACCEPT_GOLD = 5;
constexpr int32_t ACCEPT_ITEM = 6;
constexpr uint32_t ART_HIGHLIGHT = 265544;
constexpr uint32_t ART_HIGHLIGHT_ALT = 257163;
constexpr float OVERLAY_GROW = 4;

struct Doll {
    FrameId frame;
    // 0 means that no agent is shown; the doll child is then hidden.
    uint32_t agent;
    // An owned copy, replaced by GM_AGENT_DOLL_MSG_SET_CAPE and freed with the doll. Null leaves
    // the choice to ApplyCape.
    CompositeTabard *cape;
};

struct Overlay {
    FrameId frame;
    // Bit 1 is switched by message 70 and bit 2 by message 71.
    uint32_t flags;
};

// Null without a parameter slot, and also before the create message and after the destroy message,
// so callers have to test the result.
Doll *Get(const FrameMsgHdr *hdr) {
    return hdr->param ? reinterpret_cast<Doll *>(*hdr->param) : nullptr;
}

FrameId Inner(const Doll *d) {
    return FrameGetChild(d->frame, GM_AGENT_DOLL_CHILD_DOLL);
}

// Does nothing when the doll child is missing, which spares the callers a check.
void InnerSend(const Doll *d, uint32_t msgId, const void *msg) {
    if (const FrameId inner = Inner(d))
        FrameSendMsg(inner, msgId, msg, nullptr);
}

// Packs a plain number into the message pointer. Such a message must never be dereferenced by its
// receiver.
const void *Value(uintptr_t v) {
    return reinterpret_cast<const void *>(v);
}

// Agent 0 is ruled out first, or an empty doll would pass as the controlled agent whenever there
// is none.
bool IsControlled(uint32_t agent) {
    return agent && agent == CharCliAgentGetControlled();
}

uint32_t ModelOverride(uint32_t agent) {
    // The override table is read only up to agents it has grown to hold.
    return CharCliOverrideGrow(agent) ? CharCliAgentGetModelOverride(agent) : 0;
}

void SetEquip(const Doll *d, uint32_t item, uint32_t slot) {
    const GmDollEquip e{item, slot, 0};
    InnerSend(d, DOLL_MSG_SET_EQUIP_SLOT, &e);
}

void UseComposite(const Doll *d, uint32_t msgId, HComposite composite) {
    const GmDollComposite c{composite};
    InnerSend(d, msgId, composite ? &c : nullptr);
}

// Picks the source of the look in a fixed order: the controlled agent's own composite summary, a
// model override, a hero, a pet, and last the agent's portrait. The order matters because the
// first match wins; an agent with an override never reaches the hero or pet lookup.
void ApplyAppearance(const Doll *d) {
    const uint32_t agent = d->agent;
    if (!agent)
        return;
    const float position[3] = {0, 0, 0};
    if (IsControlled(agent)) {
        InnerSend(d, DOLL_MSG_USE_COMPOSITE, nullptr);
        CompositeSummary summary{};
        CompositeGetSummary(nullptr, &summary);
        InnerSend(d, DOLL_MSG_SET_APPEARANCE, Value(summary.words[0]));
        return;
    }
    if (const uint32_t model = ModelOverride(agent)) {
        InnerSend(d, DOLL_MSG_USE_COMPOSITE, nullptr);
        InnerSend(d, DOLL_MSG_SET_APPEARANCE, Value(model));
        for (uint32_t i = 0; i < OVERRIDE_ENTRIES; ++i) {
            // The low 16 bits are the item and the high 16 bits go along as the second field:
            // 0x00020005 gives 5 and 2. An entry whose low half is 0 is empty and is skipped,
            // whatever its high half holds.
            const uint32_t entry = CharCliAgentGetOverrideA(agent, i);
            if (!(entry & 0xFFFF))
                continue;
            const GmDollCompositeItem item{entry & 0xFFFF, entry >> 16, CharCliAgentGetOverrideB(agent, i)};
            InnerSend(d, DOLL_MSG_SET_COMPOSITE_ITEM, &item);
        }
        return;
    }
    HModel model = nullptr;
    HComposite composite = nullptr;
    uint32_t msgId = DOLL_MSG_USE_COMPOSITE;
    const uint32_t hero = CharCliHeroGetOnAgent(agent);
    const CharCliHeroData *heroData = hero ? CharCliHeroDataGet(hero) : nullptr;
    if (heroData && !heroData->modelFileId) {
        // A pool record that names no model file has no look to compose:
        // the hero is shown as his figure in the world is.
        AvCharMakePortrait(agent, &model, &composite);
    } else if (hero) {
        // A hero without a data record leaves both handles null, so nothing is sent for him.
        if (const CharCliHeroData *data = heroData) {
            float scale = 1;
            composite = CompositeCreateMonster(data->modelFileId, data->partFileId, position, &model, &scale);
            // This one hero's composite goes out under a different message; the others use the
            // default set above.
            if (hero == HERO_OTHER_COMPOSITE)
                msgId = DOLL_MSG_USE_OTHER_COMPOSITE;
        }
    } else if (CharCliPet pet{}; CharCliPetGet(agent, &pet)) {
        float scale = 1;
        composite = CompositeCreateMonster(pet.values[0], pet.values[1], position, &model, &scale);
    } else {
        AvCharMakePortrait(agent, &model, &composite);
    }
    if (composite)
        UseComposite(d, msgId, composite);
    // The handles made above belong to this function, so they are closed on the way out, but only
    // after the composite has been sent.
    if (model)
        HandleClose(HandleToRec(model));
    if (composite)
        HandleClose(HandleToRec(composite));
}

// A cape set by message comes first. Failing that, the controlled agent wears the guild's cape if
// the guild has reached GUILD_CAPE_LEVEL. A null cape is sent too, so that the previous agent's
// does not stay on the doll.
void ApplyCape(const Doll *d) {
    const CompositeTabard *cape = d->cape;
    if (!cape && IsControlled(d->agent)) {
        const uint32_t guild = GuildCliGetPlayerGuildId();
        if (guild && GuildCliGuildGetLevel(guild) >= GUILD_CAPE_LEVEL)
            cape = reinterpret_cast<const CompositeTabard *>(GuildCliGuildGetCape(guild));
    }
    InnerSend(d, DOLL_MSG_SET_EMBLEM, cape);
}

// The setting has a pair of bits for each of four parts, one for game maps and one for outposts; a
// clear bit sets the part's bit in f. With shown = 0x0A an outpost gives f = 0xC, as 2 and 8 are
// set, while a game map gives 0xF, as 1, 4, 0x10 and 0x40 are all clear.
void ApplyDisplayFlags(const Doll *d) {
    uint32_t f = 0;
    if (IsControlled(d->agent)) {
        const uint32_t shown = CharCliGetEquipDisplayFlags();
        const uint32_t map = MissionCliGetMap();
        if (map == MISSION_MAP_OUTPOST) {
            f |= (shown & 2) ? 0 : 1;
            f |= (shown & 8) ? 0 : 2;
            f |= (shown & 0x20) ? 0 : 4;
            f |= (shown & 0x80) ? 0 : 8;
        } else if (map == MISSION_MAP_GAME) {
            f |= (shown & 1) ? 0 : 1;
            f |= (shown & 4) ? 0 : 2;
            f |= (shown & 0x10) ? 0 : 4;
            f |= (shown & 0x40) ? 0 : 8;
            const uint32_t flags = MissionFlags();
            // This combination of mission flags forces bits 4 and 8 on top of the player's own
            // setting.
            if ((flags & 0x40000) && !(flags & 0x40000000))
                f |= 0xC;
        }
    }
    // A cape set by message overrides the setting for any agent: bit 1 is cleared and bits 4 and 8
    // are set, so 0xF becomes 0xE and 0 becomes 0xC.
    if (d->cape)
        f = (f & ~1u) | 0xC;
    const GmDollDisplayFlags flags{0xFFFFFFFF, f};
    InnerSend(d, DOLL_MSG_SET_DISPLAY_FLAGS, &flags);
}

// Setting the agent already shown does nothing, so this is no way to force a refresh. The new
// agent is stored before the child is looked up, and GM_AGENT_DOLL_MSG_GET_AGENT answers with it
// even if the child is missing.
void ShowAgent(Doll *d, uint32_t agent) {
    if (agent == d->agent)
        return;
    d->agent = agent;
    const FrameId inner = Inner(d);
    if (!inner)
        return;
    FrameShow(inner, agent != 0);
    if (!agent) {
        FrameClearTooltip(inner);
        return;
    }
    // All slots are emptied first, because the loop below may fill only two of them, or none if
    // the agent has no inventory.
    for (uint32_t slot = 0; slot < GM_DOLL_EQUIP_SLOTS; ++slot)
        SetEquip(d, 0, slot);
    ApplyAppearance(d);
    ApplyCape(d);
    ApplyDisplayFlags(d);
    // An agent with a model override gets only its first two slots from the inventory.
    const uint32_t slots = ModelOverride(agent) ? 2 : GM_DOLL_EQUIP_SLOTS;
    if (const uint32_t inventory = GmItemGetAgentInventory(agent)) {
        for (uint32_t slot = 0; slot < slots; ++slot) {
            uint32_t visible = 0;
            const uint32_t item = ItemCliInventoryGetEquipSlot(inventory, slot, &visible);
            // An item that is not to be seen is sent as 0, the same as an empty slot.
            SetEquip(d, visible ? item : 0, slot);
        }
    }
    if (FrameTestStyles(d->frame, GM_AGENT_DOLL_STYLE_TOOLTIP)) {
        const char16_t *name = CharCliAgentGetName(agent);
        if (name) {
            uint32_t words = 0;
            while (name[words])
                ++words;
            // The size is in bytes and includes the terminator: a name of 3 units gives (3 + 1) *
            // 2 = 8.
            FrameSetTooltip(inner, 0, UiTipProc, name, (words + 1) * sizeof(char16_t));
            FrameSetTooltipPlacement(inner, 4, 2, {0, 0});
        }
    }
}

// The overlay is made at the first highlight message and reused from then on. Layer 2 puts it
// above the panel in layer 1 and the doll in layer 0.
FrameId OverlayFrame(Doll *d) {
    if (const FrameId o = FrameGetChild(d->frame, GM_AGENT_DOLL_CHILD_OVERLAY))
        return o;
    const FrameId o = FrameCreate(d->frame, OVERLAY_STYLE, GM_AGENT_DOLL_CHILD_OVERLAY, GmAgentDollOverlayProc, 0,
                                  nullptr);
    if (o) {
        FrameSetLayer(o, 2);
        FrameSetMouseFlags(o, 0, ~0u);
    }
    return o;
}

// Serves both hovering and dropping, so the two cannot disagree on what is accepted. Gold is taken
// only by the controlled agent and only while some can be withdrawn. A drop of gold just reports
// its answer; only an accepted item is broadcast.
void DragQuery(const Doll *d, const FrameMsgDrag *drag, bool drop) {
    int32_t accept = 0;
    if (drag->kind == DRAG_GOLD) {
        if (IsControlled(d->agent) && GmGoldGetWithdrawMax())
            accept = ACCEPT_GOLD;
    } else if (drag->kind == DRAG_ITEM && d->agent) {
        const uint32_t item = uint32_t(uintptr_t(drag->data));
        // The item id comes from the drag data, so it is validated before its details are read. A
        // hero's doll refuses items whose slot mask includes armor.
        if (GmItemGetAgentInventory(d->agent) && ItemCliValidate(item) && ItemCliItemIsDetailHigh(item) &&
            ItemCliItemIsEquippable(item) &&
            !(CharCliHeroGetOnAgent(d->agent) && GmItemEquipMaskHasArmor(ItemCliItemGetEquipSlotMask(item))))
            accept = ACCEPT_ITEM;
    }
    if (drag->acceptOut)
        *drag->acceptOut = accept;
    if (drop && accept == ACCEPT_ITEM) {
        const GmAgentDollItemDrop msg{uint32_t(uintptr_t(drag->data)), d->agent};
        FrameBroadcastMsg(GM_AGENT_DOLL_MSG_ITEM_DROPPED, &msg, nullptr);
    }
}

void OnBroadcast(Doll *d, uint32_t msgId, const void *msg) {
    // With no agent there is nothing to refresh, and ShowAgent applies everything anew when one is
    // set.
    if (!msg || !d->agent)
        return;
    switch (msgId) {
    case MSG_AGENT_CREATED:
        if (*static_cast<const uint32_t *>(msg) == d->agent)
            ApplyAppearance(d);
        break;
    case MSG_HERO_LOOK: {
        const auto *hero = static_cast<const CharCliHeroData *>(msg);
        if (hero->agent == d->agent)
            ApplyAppearance(d);
        break;
    }
    case MSG_DISPLAY_FLAGS:
        if (IsControlled(d->agent))
            ApplyDisplayFlags(d);
        break;
    case MSG_CAPE_A:
    case MSG_CAPE_B:
    case MSG_CAPE_C:
        // Reapplied whoever is shown; ApplyCape itself decides whether the guild's cape concerns
        // this agent.
        ApplyCape(d);
        break;
    case GM_AGENT_DOLL_MSG_EQUIP_SHOWN:
    case GM_AGENT_DOLL_MSG_EQUIP_REMOVED: {
        const auto *n = static_cast<const GmAgentDollEquipNotice *>(msg);
        // The second test matters when the agent has no inventory: without it, a notice for
        // inventory 0 would match.
        if (n->inventoryId != GmItemGetAgentInventory(d->agent) || !n->inventoryId)
            break;
        if (n->slot >= GM_DOLL_EQUIP_SLOTS) {
            LogMsgA(2, "Agent doll: equip slot %u of inventory %u out of range", n->slot, n->inventoryId);
            break;
        }
        const bool shown = msgId == GM_AGENT_DOLL_MSG_EQUIP_SHOWN && n->visible;
        // A removed item and a shown but invisible one both clear the slot.
        SetEquip(d, shown ? n->itemId : 0, n->slot);
        break;
    }
    default:
        break;
    }
}

}  // namespace

int32_t GmAgentDollOverlayProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    Overlay *o = hdr->param ? reinterpret_cast<Overlay *>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        if (hdr->param)
            *hdr->param = reinterpret_cast<uintptr_t>(new Overlay{hdr->frameId, 0});
        break;
    case FRAME_MSG_DESTROY:
        delete o;
        if (hdr->param)
            *hdr->param = 0;
        break;
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if (!o)
            break;
        const FrameRect &f = paint->frame;
        // The art reaches 4 units beyond the frame on each side: a frame from 0,0 to 100,200 is
        // painted from -4,-4 to 104,204.
        const FrameRect grown{f.x0 - OVERLAY_GROW, f.y0 - OVERLAY_GROW, f.x1 + OVERLAY_GROW, f.y1 + OVERLAY_GROW};
        // The two highlights go into different paint layers, 5 and 0, and each is added only when
        // that layer is being painted. Both can be on at once.
        char16_t path[3];
        if ((o->flags & 1) && (paint->layers & (1u << 5)))
            FrameContentAddNineGridThirds(hdr->frameId, &grown, UiArtPath(ART_HIGHLIGHT, path), {32, 32}, 14, 26, 5,
                                          nullptr);
        if ((o->flags & 2) && (paint->layers & 1u))
            FrameContentAddNineGridThirds(hdr->frameId, &grown, UiArtPath(ART_HIGHLIGHT_ALT, path), {32, 32}, 7, 26,
                                          0, nullptr);
        break;
    }
    case 70:
    case 71:
        if (o) {
            const uint32_t bit = hdr->msgId == 70 ? 1u : 2u;
            // The message pointer serves as a boolean: non-null switches the bit on, null switches
            // it off. The frame is repainted only if the flags really change.
            const uint32_t flags = msg ? o->flags | bit : o->flags & ~bit;
            if (flags != o->flags) {
                o->flags = flags;
                FrameInvalidate(hdr->frameId);
            }
        }
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t GmAgentDollProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    Doll *d = Get(hdr);
    // Broadcasts are handled apart from the switch and never reach FrameDefProc.
    if (hdr->msgId >= 0x10000000) {
        if (d)
            OnBroadcast(d, hdr->msgId, msg);
        return 1;
    }
    ASSERTMSG(!((hdr->msgId >= FRAME_MSG_EX) && (hdr->msgId < GM_AGENT_DOLL_MSG_FIRST)),
              "!((hdr.msgId >= FRAME_MSG_EX) && (hdr.msgId < DOLL_MSG_EX))");
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        if (hdr->param)
            *hdr->param = reinterpret_cast<uintptr_t>(new Doll{id, 0, nullptr});
        if (FrameTestStyles(id, GM_AGENT_DOLL_STYLE_PANEL))
            if (const FrameId panel = FrameCreate(id, PANEL_STYLE, GM_AGENT_DOLL_CHILD_PANEL, UiCtlPanelProc, 0, nullptr)) {
                FrameSetLayer(panel, 1);
                FrameSetMouseFlags(panel, 0, ~0u);
            }
        const uint32_t style = FrameTestStyles(id, GM_AGENT_DOLL_STYLE_ENABLE_BACKGROUND)
                                   ? DOLL_STYLE | DOLL_STYLE_BACKGROUND
                                   : DOLL_STYLE;
        if (const FrameId inner = FrameCreate(id, style, GM_AGENT_DOLL_CHILD_DOLL, GmDollProc, 0, nullptr)) {
            FrameSetLayer(inner, 0);
            // Hidden until ShowAgent gets an agent.
            FrameShow(inner, 0);
        }
        // Has to match the cases in OnBroadcast; a case added there needs its message registered
        // here.
        for (uint32_t m : {MSG_AGENT_CREATED, MSG_HERO_LOOK, MSG_DISPLAY_FLAGS, MSG_CAPE_A, MSG_CAPE_B, MSG_CAPE_C,
                           GM_AGENT_DOLL_MSG_EQUIP_SHOWN, GM_AGENT_DOLL_MSG_EQUIP_REMOVED})
            FrameRegisterMsg(id, m);
        break;
    }
    case FRAME_MSG_DESTROY:
        if (d) {
            if (d->cape)
                delete d->cape;
            delete d;
            *hdr->param = 0;
        }
        break;
    // Children that were not created are skipped; those that exist all get the full size of the
    // frame.
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        for (int32_t code : {GM_AGENT_DOLL_CHILD_PANEL, GM_AGENT_DOLL_CHILD_DOLL, GM_AGENT_DOLL_CHILD_OVERLAY})
            if (const FrameId c = FrameGetChild(id, code))
                FrameSetRect(c, {0, 0}, {size->width, size->height});
        break;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        // Mouse notifications of the doll child are passed to the parent under this control's own
        // codes, with their parameters unchanged.
        if (n->childCode == GM_AGENT_DOLL_CHILD_DOLL &&
            (n->notifyCode == GM_DOLL_NOTIFY_MOUSE_DOWN || n->notifyCode == GM_DOLL_NOTIFY_MOUSE_OVER))
            FrameNotifyParent(id,
                              n->notifyCode == GM_DOLL_NOTIFY_MOUSE_DOWN ? GM_AGENT_DOLL_NOTIFY_MOUSE_DOWN
                                                                         : GM_AGENT_DOLL_NOTIFY_MOUSE_OVER,
                              n->param1, n->param2);
        break;
    }
    case FRAME_MSG_DRAG_OVER:
        if (d)
            DragQuery(d, static_cast<const FrameMsgDrag *>(msg), false);
        return 1;
    case FRAME_MSG_DROP:
        if (d)
            DragQuery(d, static_cast<const FrameMsgDrag *>(msg), true);
        return 1;
    case GM_AGENT_DOLL_MSG_GET_AGENT:
        if (d && out)
            *static_cast<uint32_t *>(out) = d->agent;
        return 1;
    case GM_AGENT_DOLL_MSG_SET_AGENT:
        // The agent id is the pointer value itself, and 0 clears the doll.
        if (d)
            ShowAgent(d, uint32_t(uintptr_t(msg)));
        return 1;
    case GM_AGENT_DOLL_MSG_SET_BACKGROUND:
        // The background style is handed to the doll child when it is created, so it has to be set
        // on this frame from the start.
        ASSERTMSG(FrameTestStyles(id, GM_AGENT_DOLL_STYLE_ENABLE_BACKGROUND), "AGENT_DOLL_STYLE_ENABLE_BACKGROUND");
        if (d) {
            InnerSend(d, DOLL_MSG_SET_BACKGROUND_COLOR, msg);
            if (!d->agent) {
                InnerSend(d, DOLL_MSG_SET_APPEARANCE, Value(CharCliAppearanceSlotEncode(3, 1)));
                InnerSend(d, DOLL_MSG_SET_PART_MASK, Value(0xFFFFFFFFu));
            }
        }
        return 1;
    case GM_AGENT_DOLL_MSG_HIGHLIGHT:
    case GM_AGENT_DOLL_MSG_HIGHLIGHT_ALT:
        // Switching a highlight off also creates the overlay if there is none yet.
        if (d)
            if (const FrameId o = OverlayFrame(d))
                FrameSendMsg(o, hdr->msgId == GM_AGENT_DOLL_MSG_HIGHLIGHT ? 70 : 71, msg, nullptr);
        return 1;
    case GM_AGENT_DOLL_MSG_SET_CONTROLS:
        if (d)
            InnerSend(d, DOLL_MSG_SET_CONTROLS, msg);
        return 1;
    case GM_AGENT_DOLL_MSG_SET_CAPE:
        if (d) {
            delete d->cape;
            // The caller's cape is copied, so the caller keeps its own. The display flags follow
            // because a set cape changes them.
            d->cape = msg ? new CompositeTabard(*static_cast<const CompositeTabard *>(msg)) : nullptr;
            ApplyCape(d);
            ApplyDisplayFlags(d);
        }
        return 1;
    case GM_AGENT_DOLL_MSG_SET_CAMERA:
        if (d && msg) {
            const auto *c = static_cast<const GmDollCamera *>(msg);
            InnerSend(d, DOLL_MSG_SET_CAMERA, c);
            // Only a snapping camera in mode 3 sends the mask, which has bits 0 to 3 and bit 7
            // clear; any other camera sends 0.
            InnerSend(d, DOLL_MSG_SET_PART_MASK,
                      Value(c->snap && c->mode == CAMERA_SNAP_MODE ? CAMERA_SNAP_MASK : 0));
        }
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

uint32_t GmAgentDollGetAgent(FrameId frameId) {
    uint32_t agent = 0;
    // The class is checked because the message id has its meaning only for this procedure. Another
    // frame gives 0, the same answer as a doll without an agent.
    if (FrameHasClass(frameId, GmAgentDollProc))
        FrameSendMsg(frameId, GM_AGENT_DOLL_MSG_GET_AGENT, nullptr, &agent);
    return agent;
}
