// The gadget client: the map's gadget kinds, the client record of each
// gadget agent, the server's changes passed to gadget views and map props,
// and gadget dialog texts announced to the interface. Its context lives in
// property slot 14.
#pragma once
#include <cstdint>

#include "base/rtl/rtlhandle.h"
#include "char/cli/charclidialog.h"
#include "char/cli/charclirelay.h"
#include "net/msg/msgchannel.h"

inline constexpr uint32_t UI_MSG_GADGET_TEXT = 0x100000A2;
inline constexpr uint32_t GADGET_MSG_RECV_COUNT = 15;
inline constexpr uint32_t GADGET_KIND_NO_VIEW = 0x1;
inline constexpr uint32_t GADGET_ANIMATIONS = 26;
// Kind numbers index the table; more would let one message grow it
// without bound.
inline constexpr uint32_t GADGET_KIND_LIMIT = 0x10000;

struct GadgetKind {
    uint32_t modelFileId;
    uint32_t flags;
    uint32_t scalePercent;
    char16_t *name;  // owned; null until named
};

struct GadgetCliRecord {
    uint32_t agent;
    uint32_t kindFlags;  // the kind's flags when the agent was created
    uint32_t kind;
    uint32_t stateFlags;
    char16_t *name;  // owned; null until set
};

// {u32 0, value, text} of message 268 and {0, agent, text} of 271.
struct GadgetCliTextMsg {
    uint32_t zero;
    uint32_t value;
    const char16_t *text;
};

// UI_MSG_DIALOG_BODY of an object, laid out as the character client's.
struct GadgetCliDialogBody {
    uintptr_t speakerKind;  // 0
    uintptr_t agent;
    const char16_t *text;  // null when nothing was collected
};

// The same machine words as the character client's answer record: the
// dialogue window reads both alike.
struct GadgetCliRecordA1 {
    uintptr_t byteValue;
    const char16_t *text;
    uintptr_t value;
    uintptr_t shortValue;
};

extern const MsgRecvDef g_gadgetRecvDefs[GADGET_MSG_RECV_COUNT];
// Adds the gadget table to the game server's channel once.
void GadgetCliMsgRegister();
void GadgetCliMsgForgetRegistration();

const GadgetKind &GadgetCliGetKind(uint32_t kind);
uint32_t GadgetCliGetKindCount();
const char16_t *GadgetCliGetName(uint32_t agent);
HANDLE_DECLARE(HGrTexture);
// The team-texture procedure map props call for their team textures.
void GadgetCliTeamTexture(HGrTexture texture, uint32_t teamToken, uint32_t useEmblem);
