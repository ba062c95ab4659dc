/*
 * Draws a doll control as a flat coloured rectangle and records the messages sent to it. State is
 * kept per frame id in one map: creation adds an entry, appearance and opacity messages change it
 * and ask for a repaint, and destruction removes it. Animation, rotation, view and preset messages
 * are recorded without changing anything drawn.
 */
#include "ui/neighbours/uinbdoll.h"

#include <bit>
#include <unordered_map>

#include "char/chardata.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/gr/grmaterial.h"
#include "main/neighbours/nbrecord.h"

namespace {

constexpr uint32_t DOLL_LAYER = 4;

struct GmDoll {
    uint32_t appearance = 0;
    float opacity = 1;
};

std::unordered_map<FrameId, GmDoll> s_dolls;

// Null for a frame without an entry. The pointer survives other dolls being added, since
// unordered_map does not move its elements, but not the erase of its own entry.
GmDoll *Doll(FrameId frameId) {
    const auto it = s_dolls.find(frameId);
    return it == s_dolls.end() ? nullptr : &it->second;
}

float Bits(const void *msg) {
    // The float travels as its bit pattern in an integer argument, so it is reinterpreted, not
    // converted: 0x3F800000 reads as 1.0.
    return std::bit_cast<float>(uint32_t(CtlMsgArg(msg)));
}

void Paint(FrameId id, const GmDoll *doll, const FrameMsgPaint *paint) {
    // Appearance 0 counts as not set and draws nothing. Layer 4 is tested as bit 0x10 of the mask.
    if (!doll || !doll->appearance || !(paint->layers & (1u << DOLL_LAYER)))
        return;
    // Rounds to nearest, so 0.5 gives 128 and 1 gives 255. The opacity has to lie in 0..1 for the
    // result to fit the alpha byte.
    const uint32_t alpha = uint32_t(doll->opacity * 255.0f + 0.5f);
    // GmDollColor returns an opaque colour; its alpha is masked off to make room for this one.
    const uint32_t argb = alpha << 24 | (GmDollColor(doll->appearance) & 0xFFFFFF);
    HGrMaterial material = GrMaterialCreateSolidColor(&argb);
    FrameContentAddMaterial(id, &paint->client, material, {1, 1}, {0, 0}, DOLL_LAYER, nullptr);
    GrMaterialClose(material);
}

}  // namespace

uint32_t GmDollColor(uint32_t appearance) {
    const auto part = [appearance](uint32_t slot) { return CharCliAppearanceSlotDecode(slot, appearance); };
    // Each channel is 0x40 plus a remainder below 0xC0, so it stays within 0x40..0xFF and cannot
    // spill into its neighbour. Face 2 with sex 1 gives 74 + 96 = 170, and red becomes 64 + 170 =
    // 234.
    const uint32_t r = 0x40 + (part(CHAR_APPEARANCE_FACE) * 37 + part(CHAR_APPEARANCE_SEX) * 0x60) % 0xC0;
    const uint32_t g = 0x40 + (part(CHAR_APPEARANCE_HAIR_STYLE) * 41 + part(CHAR_APPEARANCE_HAIR_COLOR) * 13) % 0xC0;
    const uint32_t b = 0x40 + (part(CHAR_APPEARANCE_SKIN_COLOR) * 29) % 0xC0;
    return 0xFF000000 | r << 16 | g << 8 | b;
}

uint32_t GmDollGetAppearance(FrameId frameId) {
    const GmDoll *doll = Doll(frameId);
    return doll ? doll->appearance : 0;
}

float GmDollGetOpacity(FrameId frameId) {
    const GmDoll *doll = Doll(frameId);
    // A new doll starts at 1, so 0 means an unknown frame or a doll made fully transparent.
    return doll ? doll->opacity : 0;
}

int32_t GmDollProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // Assigned, not inserted, so a frame id that is used again starts from the defaults.
        s_dolls[id] = GmDoll{};
        break;
    case FRAME_MSG_DESTROY:
        s_dolls.erase(id);
        break;
    case FRAME_MSG_PAINT:
        Paint(id, Doll(id), static_cast<const FrameMsgPaint *>(msg));
        break;
    case GM_DOLL_MSG_ANIMATE:
        NbRecord("GmDoll %u 70 %.3f", id, double(Bits(msg)));
        return 0;
    case GM_DOLL_MSG_APPEARANCE:
        // Recorded ahead of the lookup, so a message to a frame without an entry still shows in
        // the record.
        NbRecord("GmDoll %u 71 0x%08X", id, uint32_t(CtlMsgArg(msg)));
        if (GmDoll *doll = Doll(id)) {
            doll->appearance = uint32_t(CtlMsgArg(msg));
            FrameInvalidate(id);
        }
        return 0;
    case GM_DOLL_MSG_ROTATION:
        NbRecord("GmDoll %u 73 %d", id, int32_t(CtlMsgArg(msg)));
        return 0;
    case GM_DOLL_MSG_VIEW: {
        const auto *v = static_cast<const GmDollView *>(msg);
        NbRecord("GmDoll %u 77 %u %u %u", id, v->a, v->b, v->preset);
        return 0;
    }
    case GM_DOLL_MSG_OPACITY:
        NbRecord("GmDoll %u 78 %.3f", id, double(Bits(msg)));
        if (GmDoll *doll = Doll(id)) {
            doll->opacity = Bits(msg);
            FrameInvalidate(id);
        }
        return 0;
    case GM_DOLL_MSG_PRESET: {
        const auto *p = static_cast<const GmDollPreset *>(msg);
        NbRecord("GmDoll %u 82 %u %u", id, p->preset, p->flag);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

