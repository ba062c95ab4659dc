/*
 * Turns the party notices it registers for at creation into NbRecord lines, and passes creation
 * itself and any other message on to FrameDefProc. The pet number is file-wide state, shared by
 * all frames that use the procedure. It stays as set until the next GmTestPartySetPetNumber, so a
 * test that changes it leaves it to the next one.
 */
#include "ui/game/testsupport/gmtestpartyrows.h"

#include "engine/frame/frapi.h"
#include "main/testsupport/nbrecord.h"

namespace {

constexpr uint32_t MSG_COMMANDER_RELEASED = 0x10000181;
constexpr uint32_t MSG_COMMANDER_PUSHED = 0x10000183;
constexpr uint32_t MSG_PET_NUMBER = 0x100001a4;
constexpr uint32_t MSG_PET_RELEASED = 0x100001ab;
constexpr uint32_t MSG_PET_PUSHED = 0x100001ae;

uint32_t s_petNumber;

uint32_t Word(const void *msg) {
    return msg ? *static_cast<const uint32_t *>(msg) : 0;
}

}  // namespace

int32_t GmTestPartyProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        for (uint32_t notice :
             {MSG_COMMANDER_RELEASED, MSG_COMMANDER_PUSHED, MSG_PET_NUMBER, MSG_PET_RELEASED, MSG_PET_PUSHED})
            FrameRegisterMsg(hdr->frameId, notice);
        break;
    case MSG_COMMANDER_RELEASED:
        NbRecord("Party commander released(%u)", Word(msg));
        return 0;
    case MSG_COMMANDER_PUSHED:
        NbRecord("Party commander pushed(%u)", Word(msg));
        return 0;
    case MSG_PET_RELEASED:
        NbRecord("Party pet released(%u)", Word(msg));
        return 0;
    case MSG_PET_PUSHED:
        NbRecord("Party pet pushed(%u)", Word(msg));
        return 0;
    case MSG_PET_NUMBER:
        // With the number at 0, out is left unwritten, so the asker keeps whatever value it put
        // there beforehand.
        if (out && s_petNumber)
            *static_cast<uint32_t *>(out) = s_petNumber;
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

void GmTestPartySetPetNumber(uint32_t number) {
    s_petNumber = number;
}
