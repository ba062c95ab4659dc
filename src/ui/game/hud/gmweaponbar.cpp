#include "ui/game/hud/gmweaponbar.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "base/os/exe/errdump/ederror.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclicmd.h"
#include "char/cli/charcliplayer.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grmodel.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "pref/prapi.h"
#include "ui/game/chat/gmchat.h"
#include "ui/game/items/gmtipitem.h"
#include "engine/frame/frtip.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlhandle.h"

void GmWeaponBarShowSet(FrameId bar, uint32_t setIndex) {
    const GmWeaponBarSetMsg msg{0, setIndex};
    for (uint32_t i = 0; i < GM_WEAPON_BAR_SETS; ++i) {
        if (const FrameId set = FrameGetChild(bar, GM_WEAPON_BAR_CHILD_SET + int32_t(i)))
            FrameSendMsg(set, GM_WEAPON_BAR_MSG_SET, &msg, nullptr);
    }
}

void GmWeaponBarFitGrid(FrameSize size, uint32_t *columns, uint32_t *rows, float *cellSide) {
    ASSERT(columns && rows && cellSide);
    *columns = 4;
    *rows = 1;
    *cellSide = 0;
    if (size.h == 0)
        return;
    const float aspect = size.w / size.h;
    // A size that is not finite matches no grid: it is given the empty
    // answer rather than a division by an unchosen column count.
    if (!std::isfinite(aspect))
        return;
    static const uint32_t s_columns[] = {1, 2, 4};
    uint32_t best = 0;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (uint32_t c : s_columns) {
        const float distance = std::fabs(aspect - float(c * c) / 4.0f);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = c;
        }
    }
    *columns = best;
    *rows = 4 / best;
    const float across = float(best) - float(best - 1) * GM_WEAPON_BAR_OVERLAP;
    const float down = float(*rows) - float(*rows - 1) * GM_WEAPON_BAR_OVERLAP;
    *cellSide = std::fmin(size.w / across, size.h / down);
}

namespace {

struct WeaponBar {
    uint32_t current = 0;
    int32_t pending = -1;
};

struct WeaponSlot {
    FrameSize size{};
    uint32_t set = 0;
    bool isCurrent = false;
    float factor = GM_WEAPON_BAR_INACTIVE;
    uint32_t items[2] = {};
    uint32_t key = 0xFFFFFFFF;
    bool ticking = false;
};

std::map<FrameId, WeaponBar> s_bars;
std::map<FrameId, WeaponSlot> s_slots;

bool SetShown(uint32_t set) {
    return set < GM_WEAPON_BAR_SETS && PrefGetFlag(GM_WEAPON_BAR_PREF_FIRST + set) != 0;
}

// Art lives in the archive, named by its file id.
std::u16string ArtName(uint32_t file) {
    char16_t path[3];
    BuildArchiveFilePath(file, path);
    return path;
}

void MakeSlot(FrameId bar, uint32_t set) {
    if (FrameGetChild(bar, GM_WEAPON_BAR_CHILD_SET + int32_t(set)))
        return;
    char16_t name[8] = u"Slot0";
    name[4] = char16_t(u'1' + set);
    FrameCreate(bar, 0, GM_WEAPON_BAR_CHILD_SET + int32_t(set), GmWeaponBarSlotProc, set, name);
}

void Layout(FrameId bar, float w, float h) {
    uint32_t cols = 4, rows = 1;
    float cell = 0;
    GmWeaponBarFitGrid({w, h}, &cols, &rows, &cell);
    for (uint32_t s = 0; s < GM_WEAPON_BAR_SETS; ++s) {
        const FrameId slot = FrameGetChild(bar, GM_WEAPON_BAR_CHILD_SET + int32_t(s));
        if (!slot)
            continue;
        const float x = float(s % cols) * (1 - GM_WEAPON_BAR_OVERLAP) * cell;
        const float yTop = float(s / cols) * (1 - GM_WEAPON_BAR_OVERLAP) * cell;
        FrameSetRect(slot, {x, h - yTop - cell}, {cell, cell});
    }
}

void ReadItems(WeaponSlot &s) {
    s.items[0] = s.items[1] = 0;
    ItemCliGetEquipSetItems(s.set, &s.items[0], &s.items[1]);
}

void SetTip(FrameId id, const WeaponSlot &s) {
    if (s.items[0] && s.items[1]) {
        const uint32_t record[3] = {s.items[0], s.items[1], 255};
        FrameSetTooltip(id, 0, GmTipItemPairProc, record, sizeof(record));
    } else if (s.items[0] || s.items[1]) {
        const uint32_t record[2] = {s.items[0] ? s.items[0] : s.items[1], 255};
        FrameSetTooltip(id, 0, GmTipItemProc, record, sizeof(record));
    } else {
        FrameClearTooltip(id);
    }
}

void LookUpKey(WeaponSlot &s) {
    uint32_t table[GM_WEAPON_BAR_REMAP_ENTRIES] = {};
    FrameKeyGetRemapTable(GM_WEAPON_BAR_REMAP_ENTRIES, table);
    s.key = 0xFFFFFFFF;
    for (uint32_t k = 0; k < GM_WEAPON_BAR_REMAP_ENTRIES; ++k)
        if (table[k] == GM_WEAPON_BAR_FRAME_KEY_FIRST + s.set) {
            s.key = k;
            break;
        }
}

bool IsWeapon(uint32_t item) {
    return item && ItemCliValidate(item) && ItemCliItemIsEquippable(item) &&
           (ItemCliItemGetEquipSlotMask(item) & 0x3) != 0;
}

int32_t SlotProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        WeaponSlot &s = s_slots[id];
        s.set = uint32_t(*static_cast<const uintptr_t *>(msg)) % GM_WEAPON_BAR_SETS;
        FrameSetMouseFlags(id, 8, 0);
        FrameSetTooltipPlacement(id, 10, 3, {0, 0});
        FrameRegisterMsg(id, GM_WEAPON_BAR_MSG_ITEM_CHANGED);
        FrameRegisterMsg(id, GM_WEAPON_BAR_MSG_ITEMS);
        FrameRegisterMsg(id, FRAME_MSG_KEY_REMAP);
        ReadItems(s);
        LookUpKey(s);
        SetTip(id, s);
        break;
    }
    case FRAME_MSG_DESTROY:
        s_slots.erase(id);
        break;
    case FRAME_MSG_CLIENT_HIT_TEST: {
        const auto *hit = static_cast<const FrameMsgHitTest *>(msg);
        const auto found = s_slots.find(id);
        if (found == s_slots.end() || !hit->result)
            break;
        const float side = std::fmin(hit->w, hit->h);
        const float drawn = side * found->second.factor;
        const float inset = (side - drawn) / 2;
        *hit->result = hit->x >= inset && hit->x < inset + drawn && hit->y >= inset && hit->y < inset + drawn;
        return 1;
    }
    case FRAME_MSG_MOUSE_DOWN:
        if (static_cast<const FrameMsgMouse *>(msg)->button == 0)
            FrameNotifyParent(id, GM_WEAPON_BAR_NOTIFY_USE, intptr_t(s_slots[id].set), 0);
        return 1;
    case FRAME_MSG_DRAG_OVER: {
        const auto *drag = static_cast<const FrameMsgDrag *>(msg);
        const uint32_t item = drag->data ? *static_cast<const uint32_t *>(drag->data) : 0;
        if (drag->kind == GM_WEAPON_BAR_DRAG_ITEM && IsWeapon(item) && drag->acceptOut)
            *drag->acceptOut = GM_WEAPON_BAR_ACCEPT;
        return 1;
    }
    case FRAME_MSG_DROP: {
        const auto *drag = static_cast<const FrameMsgDrag *>(msg);
        const uint32_t item = drag->data ? *static_cast<const uint32_t *>(drag->data) : 0;
        if (drag->kind != GM_WEAPON_BAR_DRAG_ITEM || !IsWeapon(item))
            return 1;
        const WeaponSlot &s = s_slots[id];
        if (s.set != ItemCliGetCurrentEquipSet()) {
            FrameNotifyParent(id, GM_WEAPON_BAR_NOTIFY_USE, intptr_t(s.set), 0);
        } else {
            const uint32_t equip[2] = {item, CharCliAgentGetControlled()};
            FrameBroadcastMsg(GM_WEAPON_BAR_MSG_EQUIP, equip, nullptr);
        }
        return 1;
    }
    case FRAME_MSG_TICK: {
        WeaponSlot &s = s_slots[id];
        const float step = 2 * static_cast<const FrameMsgTick *>(msg)->smoothed;
        s.factor = s.isCurrent ? std::fmin(1.0f, s.factor + step) : std::fmax(GM_WEAPON_BAR_INACTIVE, s.factor - step);
        if (s.factor == 1.0f || s.factor == GM_WEAPON_BAR_INACTIVE) {
            FrameUnregisterMsg(id, FRAME_MSG_TICK);
            s.ticking = false;
        }
        FrameInvalidate(id);
        return 1;
    }
    case FRAME_MSG_KEY_REMAP:
        LookUpKey(s_slots[id]);
        FrameInvalidate(id);
        break;
    case GM_WEAPON_BAR_MSG_SET: {
        WeaponSlot &s = s_slots[id];
        const uint32_t set = msg ? static_cast<const uint32_t *>(msg)[1] : 0;
        s.isCurrent = set == s.set;
        FrameSetLayer(id, s.isCurrent ? 1 : 0);
        if (!s.ticking) {
            FrameRegisterMsg(id, FRAME_MSG_TICK);
            s.ticking = true;
        }
        return 1;
    }
    case GM_WEAPON_BAR_MSG_ITEMS: {
        WeaponSlot &s = s_slots[id];
        if (msg && static_cast<const uint32_t *>(msg)[1] == s.set) {
            ReadItems(s);
            SetTip(id, s);
            FrameInvalidate(id);
        }
        return 1;
    }
    case GM_WEAPON_BAR_MSG_ITEM_CHANGED: {
        const WeaponSlot &s = s_slots[id];
        const uint32_t item = uint32_t(CtlMsgArg(msg));
        if (item && (item == s.items[0] || item == s.items[1]))
            FrameInvalidate(id);
        return 1;
    }
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if (!(paint->layers & (1u << GM_WEAPON_BAR_LAYER)))
            break;
        WeaponSlot &s = s_slots[id];
        s.size = {paint->width, paint->height};
        ReadItems(s);
        s.isCurrent = s.set == ItemCliGetCurrentEquipSet();
        if (!s.ticking)
            s.factor = s.isCurrent ? 1.0f : GM_WEAPON_BAR_INACTIVE;
        const float side = std::fmin(paint->width, paint->height) * s.factor;
        const float x0 = paint->width * (1 - s.factor) / 2, y0 = paint->height * (1 - s.factor) / 2;
        const FrameRect rect{x0, y0, x0 + side, y0 + side};
        if (side <= 0)
            break;
        const uint32_t argb = (GmWeaponBarAlpha(s.factor) << 24) | 0xFFFFFFu;
        HGrModel model = nullptr;
        FrameContentAddArt(id, &rect, ArtName(GM_WEAPON_BAR_ART_BACKGROUND).c_str(), {64, 64}, {0, 0}, {32, 64}, 7,
                           0x980, GM_WEAPON_BAR_LAYER, &model);
        if (model) {
            GrModelSetColor(model, &argb);
            HandleClose(HandleToRec(model));
        }
        const uint32_t cell = GmWeaponBarKeyCell(s.key);
        const float label = side * 24 / GM_WEAPON_BAR_SLOT_UNITS;
        const FrameRect labelRect{x0, y0 + side - label, x0 + label, y0 + side};
        model = nullptr;
        FrameContentAddArt(id, &labelRect, ArtName(GM_WEAPON_BAR_ART_KEYS).c_str(), {128, 128},
                           {cell % 5 * 24 + 1, cell / 5 * 24 + 1}, {24, 24}, 7, 0x980, GM_WEAPON_BAR_LAYER, &model);
        if (model) {
            GrModelSetColor(model, &argb);
            HandleClose(HandleToRec(model));
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

}  // namespace

uint32_t GmWeaponBarKeyCell(uint32_t osKey) {
    if ((osKey >= 0x31 && osKey <= 0x39))
        return osKey - 0x31;
    if (osKey >= 0x60 && osKey <= 0x68)
        return osKey - 0x60;
    if (osKey == 0x30 || osKey == 0x5f)
        return 9;
    if (osKey >= 0x20 && osKey <= 0x2b)
        return osKey - 0x16;
    return GM_WEAPON_BAR_KEY_CELL_NONE;
}

uint32_t GmWeaponBarAlpha(float f) {
    const float a = std::round((f - GM_WEAPON_BAR_INACTIVE) * 4 * 255);
    return uint32_t(std::clamp(a, 0.0f, 255.0f));
}

uint32_t GmWeaponBarNextShownSet(uint32_t from, bool next) {
    from %= GM_WEAPON_BAR_SETS;
    uint32_t set = from;
    do {
        set = (set + (next ? 1 : GM_WEAPON_BAR_SETS - 1)) % GM_WEAPON_BAR_SETS;
    } while (set != from && !SetShown(set));
    return set;
}

void GmWeaponBarUseSet(FrameId barId, uint32_t set) {
    const auto found = s_bars.find(barId);
    if (found == s_bars.end() || set >= GM_WEAPON_BAR_SETS)
        return;
    WeaponBar &bar = found->second;
    if (bar.pending >= 0 || !SetShown(set))
        return;
    if (set == bar.current) {
        if (CharCliAgentGetBundle(CharCliAgentGetControlled()))
            CharCliBundleDrop();
    } else {
        GmWeaponBarShowSet(barId, set);
        bar.pending = int32_t(set);
        CharCliWeaponSetSelect(set);
    }
    uint32_t first = 0, second = 0;
    ItemCliGetEquipSetItems(set, &first, &second);
    if (GmIsKey148Down() && (first || second))
        CharCliWeaponBarSend44(CharCliAgentGetControlled(), first, second);
}

void GmWeaponBarCycle(FrameId barId, bool next) {
    const auto found = s_bars.find(barId);
    const uint32_t from = found != s_bars.end() ? found->second.current : ItemCliGetCurrentEquipSet();
    GmWeaponBarUseSet(barId, GmWeaponBarNextShownSet(from, next));
}

int32_t GmWeaponBarGetPending(FrameId bar) {
    const auto found = s_bars.find(bar);
    return found == s_bars.end() ? -1 : found->second.pending;
}

uint32_t GmWeaponBarGetCurrent(FrameId bar) {
    const auto found = s_bars.find(bar);
    return found == s_bars.end() ? 0 : found->second.current;
}

float GmWeaponBarSlotFactor(FrameId slot) {
    const auto found = s_slots.find(slot);
    return found == s_slots.end() ? 0 : found->second.factor;
}

int32_t GmWeaponBarSlotProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return SlotProc(hdr, msg, out);
}

int32_t GmWeaponBarProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        s_bars[id] = WeaponBar{ItemCliGetCurrentEquipSet() % GM_WEAPON_BAR_SETS, -1};
        FrameRegisterMsg(id, GM_WEAPON_BAR_MSG_PREF);
        FrameRegisterMsg(id, GM_WEAPON_BAR_MSG_SET);
        FrameRegisterMsg(id, GM_WEAPON_BAR_MSG_REFUSED);
        FrameSetMouseFlags(id, 0, ~0u);
        for (uint32_t s = 0; s < GM_WEAPON_BAR_SETS; ++s)
            if (SetShown(s))
                MakeSlot(id, s);
        break;
    case FRAME_MSG_DESTROY:
        s_bars.erase(id);
        break;
    case GM_WEAPON_BAR_MSG_USE:
        GmWeaponBarUseSet(id, uint32_t(CtlMsgArg(msg)));
        return 1;
    case GM_WEAPON_BAR_MSG_CYCLE:
        GmWeaponBarCycle(id, CtlMsgArg(msg) != 0);
        return 1;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n->notifyCode == GM_WEAPON_BAR_NOTIFY_USE && n->childCode >= GM_WEAPON_BAR_CHILD_SET)
            GmWeaponBarUseSet(id, uint32_t(n->childCode - GM_WEAPON_BAR_CHILD_SET));
        break;
    }
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        Layout(id, size->width, size->height);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        uint32_t cols = 4, rows = 1;
        float cell = 0;
        GmWeaponBarFitGrid({m->maxWidth, m->maxHeight}, &cols, &rows, &cell);
        m->size[0] = float(cols) * cell - float(cols - 1) * cell / 4;
        m->size[1] = float(rows) * cell - float(rows - 1) * cell / 4;
        return 1;
    }
    case GM_WEAPON_BAR_MSG_SET: {
        WeaponBar &bar = s_bars[id];
        const uint32_t set = msg ? static_cast<const uint32_t *>(msg)[1] : 0;
        if (int32_t(set) == bar.pending && set < GM_WEAPON_BAR_SETS) {
            bar.current = set;
            GmWeaponBarShowSet(id, set);
        }
        bar.pending = -1;
        return 1;
    }
    case GM_WEAPON_BAR_MSG_REFUSED: {
        WeaponBar &bar = s_bars[id];
        bar.pending = -1;
        GmWeaponBarShowSet(id, bar.current);
        return 1;
    }
    case GM_WEAPON_BAR_MSG_PREF: {
        const auto *pref = static_cast<const uint32_t *>(msg);
        if (!pref || pref[0] < GM_WEAPON_BAR_PREF_FIRST || pref[0] >= GM_WEAPON_BAR_PREF_FIRST + GM_WEAPON_BAR_SETS)
            return 1;
        const uint32_t set = pref[0] - GM_WEAPON_BAR_PREF_FIRST;
        if (pref[1])
            MakeSlot(id, set);
        else if (const FrameId slot = FrameGetChild(id, GM_WEAPON_BAR_CHILD_SET + int32_t(set)))
            FrameDestroy(slot);
        const FrameRect r = FrameGetClientRect(id);
        Layout(id, r.x1 - r.x0, r.y1 - r.y0);
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
