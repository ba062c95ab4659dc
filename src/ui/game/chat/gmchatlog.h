// The chat window's log, tab strip and mode button. The log keeps at most
// CHAT_LOG_SIZE line frames: from then on the oldest is moved to the end
// and refilled. Lines fade 18.5 seconds after they arrive unless the chat
// window is active; channel filters hide lines; time stamps lead lines on
// request; typed template codes become links.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t CHAT_LOG_SIZE = 512;
inline constexpr uint32_t GM_CHAT_LOG_COMM_TYPES = 15;
inline constexpr uint32_t GM_CHAT_LOG_COMM_NEVER = 7;
inline constexpr uint32_t GM_CHAT_LOG_COMM_PARAGRAPHS = 11;
inline constexpr uint32_t GM_CHAT_LOG_COMM_NOTICE = 13;
inline constexpr float GM_CHAT_LOG_FADE_DELAY = 18.5f;
inline constexpr float GM_CHAT_LOG_FADE_SECONDS = 2.5f;
inline constexpr uint32_t GM_CHAT_LOG_FIRST_LINK = 2;

// Log messages.
inline constexpr uint32_t GM_CHAT_LOG_MSG_ACTIVE = 70;  // value: active
// Line item messages.
inline constexpr uint32_t GM_CHAT_LINE_MSG_REBUILD = 70;
inline constexpr uint32_t GM_CHAT_LINE_MSG_GET_FADED = 71;  // out u32
inline constexpr uint32_t GM_CHAT_LINE_MSG_SET_FADED = 72;  // value
inline constexpr uint32_t GM_CHAT_LINE_MSG_SET = 73;        // const GmChatLineSet *
inline constexpr uint32_t GM_CHAT_LINE_MSG_HAS_TEXT = 74;   // out u32
struct GmChatLineSet {
    const char16_t *coded;
    uint32_t commType;
    uint64_t time;
};
// Mode button: the chat window's mode 0..3.
inline constexpr uint32_t GM_CHAT_BTN_MSG_MODE = 81;
inline constexpr uint32_t GM_CHAT_BTN_MODE_NONE = 3;

// Broadcasts the log reads.
inline constexpr uint32_t GM_CHAT_LOG_MSG_TEXT = 0x1000007e;       // {comm type, coded}
inline constexpr uint32_t GM_CHAT_LOG_MSG_FROM_CODED = 0x1000007f; // {comm type, coded message, coded sender}
inline constexpr uint32_t GM_CHAT_LOG_MSG_FROM_NAME = 0x10000080;  // {comm type, coded, name, qualifier}
inline constexpr uint32_t GM_CHAT_LOG_MSG_FROM_PLAYER = 0x10000081; // {comm type, coded, player id}
inline constexpr uint32_t GM_CHAT_LOG_MSG_FILTER_LEVEL = 0x1000013d;
inline constexpr uint32_t GM_CHAT_LOG_MSG_PREF = 0x1000013f;  // {flag, value}
inline constexpr uint32_t GM_CHAT_LOG_MSG_OPEN_TEMPLATE = 0x100001b9;
inline constexpr uint32_t GM_CHAT_LOG_PREF_TIME_STAMPS = 86;
inline constexpr int32_t GM_CHAT_LOG_NOTIFY_NAME = 6;

struct GmChatLogFromText {
    uint32_t commType;
    const char16_t *coded;
};
struct GmChatLogFromCoded {
    uint32_t commType;
    const char16_t *coded;
    const char16_t *sender;
};
struct GmChatLogFromName {
    uint32_t commType;
    const char16_t *coded;
    const char16_t *name;
    const char16_t *qualifier;
};
struct GmChatLogFromPlayer {
    uint32_t commType;
    const char16_t *coded;
    uint32_t playerId;
};

// Texts.
inline constexpr uint32_t GM_CHAT_LOG_TEXT_LINE = 1643;
inline constexpr uint32_t GM_CHAT_LOG_TEXT_OBSERVER = 1644;
inline constexpr uint32_t GM_CHAT_LOG_TEXT_QUALIFIED = 2067;
inline constexpr uint32_t GM_CHAT_LOG_TEXT_ALLIANCE = 36304;
inline constexpr uint32_t GM_CHAT_LOG_TEXT_NOTICE = 57736;
inline constexpr uint32_t GM_CHAT_LOG_TEXT_STAMP = 100270;
inline constexpr uint32_t GM_CHAT_LOG_TEXT_DISCLAIMER_SKILL = 75648;
inline constexpr uint32_t GM_CHAT_LOG_TEXT_DISCLAIMER_EQUIP = 75647;
inline constexpr uint32_t GM_CHAT_LOG_STAMP_COLOR = 0xC8FFFFFF;

// Art.
inline constexpr uint32_t GM_CHAT_TABS_ART = 134756;   // 32 x 32 nine-grid
inline constexpr uint32_t GM_CHAT_BTN_ART = 143014;    // 64 x 64, 40 x 32 images
inline constexpr uint32_t GM_CHAT_BTN_LAYER = 5;

struct ChatLogLink {
    uint32_t linkId;
    std::u16string code;
    std::u16string name;
    uint32_t templateType;
    bool operator==(const ChatLogLink &) const = default;
};

// Pass 1: in lines of comm type 11 the typed part (after the first
// "<quote>") is cut at each "<p>" into counted quotes.
void GmChatLogLineQuoteParagraphs(std::u16string *text, uint32_t commType);
// Pass 2: after the last quote marker, "[name;code]" with a template code
// becomes anchor 2, 3, ...; everything typed is quoted by count. The
// disclaimers are indexed by template type; the filter runs at `level`.
void GmChatLogLineLinkTemplates(std::u16string *text, uint32_t commType, const std::u16string disclaimers[2],
                                uint32_t level, std::vector<ChatLogLink> *links);

int32_t GmChatLogProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmChatLogLineProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmChatLogPageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The tab strip and the mode button.
int32_t GmChatPageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmChatBtnProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Slots of the log's items in list order, and the frame list.
std::vector<int32_t> GmChatLogGetOrder(FrameId log);
FrameId GmChatLogGetList(FrameId log);
