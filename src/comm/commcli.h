// Comm: the one entry through which the client puts a coded text into a chat
// channel, and the sender of typed commands to the game server. The last 16
// command texts are kept in a ring so that the game server can ask for one of
// them to be forwarded to the log-in server.
#pragma once
#include <cstdint>

#include "net/msg/msgchannel.h"

inline constexpr uint32_t COMM_TYPES = 15;  // chat channels 0-14
inline constexpr uint32_t COMM_RING_SLOTS = 16;
inline constexpr uint32_t COMM_COMMAND_CHARS = 138;  // room of the text field, terminator included
inline constexpr uint32_t UI_MSG_CHAT_POST = 0x1000007e;

inline constexpr uint32_t COMM_MSG_PROTOCOL = 0;  // the game server's channel
inline constexpr uint32_t COMM_MSG_SEND_COMMAND = 107;
inline constexpr uint32_t COMM_MSG_RECV_FORWARD = 265;

// Data of UI_MSG_CHAT_POST, valid during the broadcast only.
struct CommChatPost {
    uint32_t channel;
    const char16_t *codedText;
};

// Asserts that the text is well-formed coded text; player-id parameters
// (kinds 13 and 15) are resolved into names before the broadcast.
void CommPostCodedText(uint32_t channel, const char16_t *codedText);
// Keeps a copy in the ring and sends the command with its target; texts
// longer than the field are cut.
void CommSendCommand(const char16_t *text, uint32_t target);
// The text id of a server reply code; 0 when it has none.
uint32_t CommGetReplyTextId(uint32_t code);
// Ring index back to 0 and every slot freed (game connection teardown).
void CommReset();
// Every slot freed, the index kept.
void CommShutdown();
// The text in a ring slot (null when empty or beyond the ring).
const char16_t *CommGetRingText(uint32_t slot);

extern const MsgSendDef g_commSendDefs[1];
extern const MsgRecvDef g_commRecvDefs[1];
// Adds the comm messages to the game server's channel; later calls do
// nothing until CommMsgForgetRegistration (the channel was dropped).
void CommMsgRegister();
void CommMsgForgetRegistration();
// Test seam: where a forwarded command goes (null restores the log-in
// client's sender).
using CommForwardProc = void (*)(const char16_t *text);
void CommSetForwardProc(CommForwardProc proc);
