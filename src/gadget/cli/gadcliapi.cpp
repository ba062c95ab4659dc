/*
 * Receives server messages 266 to 280 and turns them into gadget, prop and dialogue state on the
 * client. Recv sorts each record by id to one of four handlers, which update the kind table or a
 * gadget's record and pass the effect on to the view, the map or the frames. The kind table lives
 * in the prop context, while gadget records belong to their agents. A record copies its kind's
 * flags on creation, so a kind has to arrive before the gadgets that use it.
 */
#include "gadget/cli/gadcliapi.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "agentview/avgadget.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "composite/cpsapi.h"
#include "const/programmer/constcolor.h"
#include "engine/agent/agapi.h"
#include "engine/agent/agnotify.h"
#include "engine/frame/frapi.h"
#include "engine/gr/grtex2d.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/mscliread.h"
#include "mission/msnteam.h"
#include "engine/map/mapapi.h"

namespace {

// kinds is indexed by kind number and owns the names in it. dialogText gathers the pieces from
// message 270 until 271 sends them on.
struct GadgetCliContext {
    std::vector<GadgetKind> kinds;
    std::u16string dialogText;
    // Tells an empty text from no text: after a 270 with empty text, 271 still passes a string;
    // without a 270 it passes null.
    bool collecting = false;
};

// Field words for the layouts below: the bits from 8 up hold the width in bytes or the character
// limit, so Wstr(32) is 0x2017.
constexpr uint32_t U8 = 0x104, U16 = 0x204, U32 = 0x404;
constexpr uint32_t Wstr(uint32_t n) {
    return (n << 8) | 0x17;
}
constexpr uint32_t NAME_CHARS = 32, TEXT_CHARS = 122;

// Message 273 sends a position in this table, so the order is part of the protocol.
const uint32_t s_animations[GADGET_ANIMATIONS] = {
    0,          0x35E6AE29, 0x3D1F8A72, 0x31D3EDC8, 0x30502BC2, 0x30B261B9, 0x311497B0, 0x3176CDA7, 0x31D9039E,
    0x36F05E31, 0xF76334BD, 0xCC893A74, 0x30141DF7, 0x6EBF21C4, 0x3036B0EC, 0x3036B0EC, 0x303419C9, 0x4AB1F342,
    0xB303D4B2, 0x8B83B5DE, 0x33DCAD77, 0x3CAF86A8, 0x45825FD9, 0x316D40A5, 0x3A4019D6, 0x4312F307};

char16_t *CopyText(const char16_t *text) {
    size_t n = std::char_traits<char16_t>::length(text);
    auto *copy = new char16_t[n + 1];
    memcpy(copy, text, (n + 1) * sizeof(char16_t));
    return copy;
}

void FreeKinds(GadgetCliContext *c) {
    for (GadgetKind &k : c->kinds)
        delete[] k.name;
    c->kinds.clear();
}

GadgetCliContext *Ctx() {
    auto *c = static_cast<GadgetCliContext *>(PropGetValue(PROP_SLOT_GADGET));
    ASSERTMSG(c, "GadgetCliContext");
    return c;
}

// Creation and destruction both test the flags copied into the record, so they agree on whether
// there is a view even if message 267 changed the kind in between.
void GadgetNotify(const AgentNotify *notify) {
    auto *g = static_cast<GadgetCliRecord *>(notify->targetData);
    ASSERTMSG(g, "target");
    bool view = !(g->kindFlags & GADGET_KIND_NO_VIEW);
    if (notify->code == NOTIFY_CREATE) {
        if (view)
            AvGadgetCreate(g->agent, g->kind);
    } else if (notify->code == NOTIFY_DESTROY) {
        if (view)
            AvGadgetDestroy(g->agent);
        delete[] g->name;
        delete g;
    }
}

void NoNotify(const AgentNotify *) {}

// serverWord is the kind. The record starts as GADGET_KIND_NO_VIEW, so a gadget of unknown kind
// still takes messages but shows nothing: with 3 kinds in the table, 3 is the first unknown one.
void GadgetFactory(uint32_t agent, uint32_t serverWord, uint32_t, AgentNotifyProc *func, void **data, float[3],
                   uint32_t[3]) {
    GadgetCliContext *c = Ctx();
    auto *g = new GadgetCliRecord{agent, GADGET_KIND_NO_VIEW, serverWord, 0, nullptr};
    if (serverWord < c->kinds.size())
        g->kindFlags = c->kinds[serverWord].flags;
    else
        LogMsgA(2, "Gadget %u of unknown kind %u has no view", agent, serverWord);
    *func = GadgetNotify;
    *data = g;
}

void PropFactory(uint32_t, uint32_t, uint32_t, AgentNotifyProc *func, void **data, float[3], uint32_t[3]) {
    *func = NoNotify;
    *data = nullptr;
}

void *ContextCreate() {
    AgentRegisterDefFactory(KS_AGENTDEF_GADGET, GadgetFactory);
    AgentRegisterDefFactory(KS_AGENTDEF_GADGET + 1, PropFactory);
    return new GadgetCliContext;
}

void ContextDestroy(void *value) {
    auto *c = static_cast<GadgetCliContext *>(value);
    FreeKinds(c);
    delete c;
}

const bool s_contextRegistered = (PropRegisterCreateProc(PROP_SLOT_GADGET, ContextCreate),
                                  PropRegisterDestroyProc(PROP_SLOT_GADGET, ContextDestroy), true);

// The definition is checked before the cast, because other agents may keep data of another type.
// Null means no such gadget.
GadgetCliRecord *FindGadget(uint32_t agent) {
    uint32_t def = 0;
    void *data = nullptr;
    if (!AgentGetClientData(agent, &def, &data) || def != KS_AGENTDEF_GADGET)
        return nullptr;
    return static_cast<GadgetCliRecord *>(data);
}

void Drop(uint32_t id, const char *what, uint32_t value) {
    LogMsgA(2, "Gadget message %u dropped: %s %u out of range", id, what, value);
}

// Message 267 hides a kind but keeps its slot, so the other kinds keep their numbers; existing
// gadgets keep the flags they copied.
void OnKind(uint32_t id, MissionRecordReader &r) {
    GadgetCliContext *c = Ctx();
    uint32_t kind = r.U32();
    if (id == 267) {
        if (kind >= c->kinds.size())
            return Drop(id, "kind", kind);
        c->kinds[kind].flags = GADGET_KIND_NO_VIEW;
        return;
    }
    // The limit is tested before the resize, so a number off the wire cannot grow the table
    // without bound.
    if (kind >= GADGET_KIND_LIMIT)
        return Drop(id, "kind", kind);
    // Kind 5 in an empty table makes six slots; 0 to 4 are value-initialized and count as known
    // from then on.
    if (kind >= c->kinds.size())
        c->kinds.resize(kind + 1, GadgetKind{});
    GadgetKind &k = c->kinds[kind];
    k.modelFileId = r.U32();
    k.flags = r.U32();
    k.scalePercent = r.U32();
    const char16_t *name = r.Text(NAME_CHARS);
    // An empty name leaves the earlier one in place.
    if (name[0]) {
        delete[] k.name;
        k.name = CopyText(name);
    }
}

void OnText(uint32_t id, MissionRecordReader &r) {
    GadgetCliContext *c = Ctx();
    switch (id) {
    case 268: {
        uint32_t value = r.U32();
        GadgetCliTextMsg msg = {0, value, r.Text(TEXT_CHARS)};
        FrameBroadcastMsg(UI_MSG_GADGET_TEXT, &msg, nullptr);
        return;
    }
    case 269: {
        GadgetCliRecordA1 msg;
        // The reads must follow the field order of s_r269, which puts the text between the
        // numbers.
        msg.byteValue = r.U32();
        msg.text = r.Text(TEXT_CHARS);
        msg.value = r.U32();
        msg.shortValue = r.U32();
        FrameBroadcastMsg(UI_MSG_RECORD_A1, &msg, nullptr);
        return;
    }
    case 270:
        c->dialogText += r.Text(TEXT_CHARS);
        c->collecting = true;
        return;
    case 271: {
        // Swapping empties the shared text before the broadcast, so pieces that arrive later start
        // afresh. The local string, and the pointer to it in msg, ends with this case.
        std::u16string text;
        text.swap(c->dialogText);
        // The dialogue body in the character client's words: speaker kind 0
        // (an object), the agent, the text.
        const GadgetCliDialogBody msg = {0, r.U32(), c->collecting ? text.c_str() : nullptr};
        c->collecting = false;
        FrameBroadcastMsg(UI_MSG_DIALOG_BODY, &msg, nullptr);
        return;
    }
    default:
        return;
    }
}

void OnProp(uint32_t id, MissionRecordReader &r) {
    uint32_t prop = r.U32();
    switch (id) {
    case 273: {
        uint32_t row = r.U32(), flags = r.U32();
        if (row >= GADGET_ANIMATIONS)
            return Drop(id, "animation row", row);
        // Flag 1 adds 3 and flag 2 adds 4, so flags 3 gives mode 7.
        uint32_t mode = ((flags & 2) ? 4u : 0u) | ((flags & 1) ? 3u : 0u);
        MapPropAnimate(prop, s_animations[row], mode);
        return;
    }
    case 274: {
        uint32_t color = r.U32();
        if (color) {
            MapPropSetColor(prop, ConstColorGetTeamColorInfo(color).shift);
        } else {
            MapPropResetColor(prop, 1);
            MapPropResetColor(prop, 2);
        }
        return;
    }
    case 275: {
        // The value is the team whose colours the prop wears; 0 takes the
        // procedure off again.
        const uint32_t team = r.U32();
        MapPropSetEventCallback(prop, team, team ? GadgetCliTeamTexture : nullptr);
        return;
    }
    case 276: {
        uint32_t values = r.U32(), mask = r.U32();
        // Paths outside the mask are left alone: values 1 with mask 3 enables path 0, disables
        // path 1 and skips the rest.
        for (uint32_t i = 0; i < 32; ++i) {
            if (!(mask & (1u << i)))
                continue;
            bool set = values & (1u << i);
            // Path flag 0 is the layer enabled.
            MapSetPropPathEnabled(prop, i, set);
            MapSightSetState(prop, set ? 2 : 1);
        }
        return;
    }
    default:
        return;
    }
}

// A message for an agent that is not a gadget is ignored without a log line. A gadget without a
// view still has its name and state flags recorded.
void OnGadget(uint32_t id, MissionRecordReader &r) {
    uint32_t agent = r.U32();
    GadgetCliRecord *g = FindGadget(agent);
    if (!g)
        return;
    bool view = !(g->kindFlags & GADGET_KIND_NO_VIEW);
    switch (id) {
    case 272:
        if (view) {
            AvGadgetActivate(agent);
            g->stateFlags &= ~1u;
        }
        return;
    case 277: {
        uint32_t color = r.U32();
        if (view)
            AvGadgetSetTeamColor(agent, color);
        return;
    }
    case 278: {
        const char16_t *name = r.Text(NAME_CHARS);
        if (name[0]) {
            delete[] g->name;
            g->name = CopyText(name);
        }
        return;
    }
    case 279: {
        uint32_t token = r.U32();
        if (!MissionCliValidateTeam(token)) {
            LogMsgA(2, "Gadget message 279 dropped: no team %u", token);
            return;
        }
        if (view)
            AvGadgetSetTeam(agent, token);
        return;
    }
    case 280: {
        uint32_t flags = r.U32();
        uint32_t old = g->stateFlags;
        g->stateFlags = flags;
        if (!view)
            return;
        if (flags & 1)
            AvGadgetSetOn(agent, flags);
        else
            AvGadgetSetOff(agent, flags);
        // On or off is passed on every time, this flag just on a change: old 0x01 and new 0x21
        // differ in 0x20, so 1 is passed.
        if ((flags ^ old) & 0x20)
            AvGadgetSetFlag20(agent, (flags >> 5) & 1);
        return;
    }
    default:
        return;
    }
}

// The first four bytes are the id. 272 lies between the text and prop ids but falls through to
// OnGadget with 277 to 280.
int Recv(const void *record, void *) {
    uint32_t id;
    memcpy(&id, record, 4);
    MissionRecordReader r(record);
    if (id <= 267)
        OnKind(id, r);
    else if (id <= 271)
        OnText(id, r);
    else if (id >= 273 && id <= 276)
        OnProp(id, r);
    else
        OnGadget(id, r);
    return 1;
}

// Each layout starts with its message id, then lists the fields in the order the handlers read
// them; change both together.
const uint32_t s_r266[] = {266, U32, U32, U32, U8, Wstr(NAME_CHARS)};
const uint32_t s_r267[] = {267, U32};
const uint32_t s_r268[] = {268, U32, Wstr(TEXT_CHARS)};
const uint32_t s_r269[] = {269, U8, Wstr(TEXT_CHARS), U32, U16};
const uint32_t s_r270[] = {270, Wstr(TEXT_CHARS)};
const uint32_t s_r271[] = {271, U32};
const uint32_t s_r272[] = {272, U32};
const uint32_t s_r273[] = {273, U16, U8, U32};
const uint32_t s_r274[] = {274, U16, U8};
const uint32_t s_r275[] = {275, U16, U32};
const uint32_t s_r276[] = {276, U16, U32, U32};
const uint32_t s_r277[] = {277, U32, U8};
const uint32_t s_r278[] = {278, U32, Wstr(NAME_CHARS)};
const uint32_t s_r279[] = {279, U32, U32};
const uint32_t s_r280[] = {280, U32, U32};

bool s_registered = false;

}  // namespace

#define GADGET_RECV(name) {name, uint32_t(std::size(name)), Recv}
const MsgRecvDef g_gadgetRecvDefs[GADGET_MSG_RECV_COUNT] = {
    GADGET_RECV(s_r266), GADGET_RECV(s_r267), GADGET_RECV(s_r268), GADGET_RECV(s_r269), GADGET_RECV(s_r270),
    GADGET_RECV(s_r271), GADGET_RECV(s_r273), GADGET_RECV(s_r274), GADGET_RECV(s_r275), GADGET_RECV(s_r276),
    GADGET_RECV(s_r277), GADGET_RECV(s_r278), GADGET_RECV(s_r279), GADGET_RECV(s_r280), GADGET_RECV(s_r272),
};

void GadgetCliMsgRegister() {
    (void)s_contextRegistered;
    if (s_registered)
        return;
    s_registered = true;
    MsgChannelRegister(0, 0, nullptr, 0, g_gadgetRecvDefs, GADGET_MSG_RECV_COUNT);
}

// Clears just the flag: the channel is not touched, and the next GadgetCliMsgRegister call
// registers the table again.
void GadgetCliMsgForgetRegistration() {
    s_registered = false;
}

// The reference lasts until message 266 grows the table, which may move the entries.
const GadgetKind &GadgetCliGetKind(uint32_t kind) {
    GadgetCliContext *c = Ctx();
    ASSERTMSG(kind < c->kinds.size(), "kind < count");
    return c->kinds[kind];
}

uint32_t GadgetCliGetKindCount() {
    return uint32_t(Ctx()->kinds.size());
}

// The gadget's own name from message 278 wins over its kind's; null when there is neither. The
// caller must not free the string, and a later name message may replace it. The agent must be a
// gadget.
const char16_t *GadgetCliGetName(uint32_t agent) {
    uint32_t def = 0;
    void *data = nullptr;
    ASSERTMSG(AgentGetClientData(agent, &def, &data), "result");
    ASSERTMSG(def == KS_AGENTDEF_GADGET, "agentDef == KS_AGENTDEF_GADGET");
    const auto *g = static_cast<const GadgetCliRecord *>(data);
    if (g->name)
        return g->name;
    GadgetCliContext *c = Ctx();
    return g->kind < c->kinds.size() ? c->kinds[g->kind].name : nullptr;
}

// Gives a texture its team's look: the guild's tabard when useEmblem is set and the party has
// guild data, otherwise a plain colour shift.
void GadgetCliTeamTexture(HGrTexture texture, uint32_t teamToken, uint32_t useEmblem) {
    if (!MissionCliValidateTeam(teamToken)) {
        LogMsgA(2, "Team texture of unknown team %u left as it is", teamToken);
        return;
    }
    uint32_t party = MissionCliPartyFind(teamToken, 0);
    uint32_t color = MissionCliPartyGetTeamColor(party);
    const uint32_t *guild = MissionCliPartyGetGuildData(party);
    if (useEmblem && guild) {
        // The guild's cape travels as seven values in the tabard's order.
        const CompositeTabard tabard{guild[0], guild[1], guild[2], guild[3], guild[4], guild[5], guild[6]};
        CompositeBuildTabardTexture(texture, 0, &tabard, color);
        return;
    }
    if (!color)
        return;  // a team without a colour keeps the texture's own
    const float *s = ConstColorGetTeamColorInfo(color).shift;
    GrTextureAdjust(texture, s[0], s[1], s[2], s[3], s[4]);
}
