/*
 * Shows the chat log as a list of at most CHAT_LOG_SIZE line frames, reusing the oldest once that
 * many exist. A message reaches GmChatLogProc, is encoded with its sender by Notify, gets a frame
 * in GmChatLogAddLine and is handed to the text control by SetLine. The control passes the decoded
 * text back through EditText, where typed text is quoted, template links become anchors and the
 * word filter runs. Records live in maps keyed by frame id, made on create and erased on destroy.
 * The chat window's page and button procedures stand at the end.
 */
#include "ui/game/chat/gmchatlog.h"

#include <cmath>
#include <cstdio>
#include <map>

#include "account/accttemplate.h"
#include "agentview/avapi.h"
#include "agentview/avselect.h"
#include "base/os/ostime.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtltime.h"
#include "char/cli/charcliplayer.h"
#include "chat/ctapi.h"
#include "chat/ctfilter.h"
#include "const/programmer/consttime.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtext.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "pref/prapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/game/chat/gmchat.h"

namespace {

constexpr char16_t QUOTE[] = u"<quote>";
// The lengths leave out the terminator and must follow the literals above them, as they are used
// to step over a marker.
constexpr size_t QUOTE_LEN = 7;
constexpr char16_t PARAGRAPH[] = u"<p>";
constexpr size_t PARAGRAPH_LEN = 3;
constexpr int32_t CHILD_LINE_TEXT = 0;
constexpr uint32_t LINE_TEXT_STYLES = 0x8200;
constexpr uint32_t LINK_HOVER = 0xFFFF0000;
constexpr float PAGE_LEFT_INSET = 12;

// Widens byte by byte, which is right only for ASCII; it is used on formatted markup and numbers.
std::u16string Ascii(const char *s) {
    std::u16string out;
    while (*s)
        out += char16_t(*s++);
    return out;
}

// Five characters "hello" become "<quote=5>hello". The count tells where the quoted run ends, so
// markup typed inside it stays text. The range must lie inside the string, or the count would
// promise more than follows.
std::u16string Quoted(const std::u16string &text, size_t from, size_t count) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "<quote=%zu>", count);
    return Ascii(buf) + text.substr(from, count);
}

// The first bare marker that is not inside a counted quote: typed text that
// spells a marker must not end the quoting of what precedes it.
size_t FindMarker(const std::u16string &text) {
    static constexpr char16_t COUNTED[] = u"<quote=";
    size_t i = 0;
    for (;;) {
        const size_t at = text.find(u"<quote", i);
        if (at == std::u16string::npos)
            return at;
        if (text.compare(at, QUOTE_LEN, QUOTE) == 0)
            return at;
        // Some other word starting with "<quote": move on by one character and search again.
        if (text.compare(at, 7, COUNTED) != 0) {
            i = at + 1;
            continue;
        }
        size_t j = at + 7;
        size_t n = 0;
        // Stopping once the count reaches the text's size keeps a long row of digits from
        // overflowing. Such a count reaches past the end anyway, and both exits below then report
        // no marker.
        while (j < text.size() && text[j] >= u'0' && text[j] <= u'9' && n < text.size())
            n = n * 10 + size_t(text[j++] - u'0');
        if (j >= text.size() || text[j] != u'>')
            return std::u16string::npos;
        // In "<quote=7><quote><quote>hi" the closing bracket is at 8, so the search resumes at 8 +
        // 1 + 7 = 16. That steps over the quoted marker and finds the real one.
        i = j + 1 + n;
        if (i >= text.size())
            return std::u16string::npos;
    }
}

// The bound is tested first, so a type outside the known range is never looked up and counts as
// not hidden.
bool HiddenByFilter(uint32_t commType) {
    return commType < GM_CHAT_LOG_COMM_TYPES && ChatLogIsChannelHidden(commType);
}

}  // namespace

// Works only on the paragraph channel and only on what follows the bare marker; other text is left
// as it is.
void GmChatLogLineQuoteParagraphs(std::u16string *text, uint32_t commType) {
    const size_t marker = text->find(QUOTE);
    if (marker == std::u16string::npos || commType != GM_CHAT_LOG_COMM_PARAGRAPHS)
        return;
    std::u16string out = text->substr(0, marker);
    size_t scan = marker + QUOTE_LEN;
    for (size_t mark; (mark = text->find(PARAGRAPH, scan)) != std::u16string::npos; scan = mark + PARAGRAPH_LEN)
        out += Quoted(*text, scan, mark - scan);
    // The last piece keeps a bare marker because GmChatLogLineLinkTemplates looks for one; the
    // counted pieces before it are stepped over by FindMarker.
    if (scan < text->size())
        out += QUOTE + text->substr(scan);
    *text = std::move(out);
}

// Turns each "[name;code]" after the bare marker into anchors and wraps the typed text around them
// in counted quotes. The links are always replaced, so they match the text just built. Text
// without a marker is left unchanged and unfiltered, with no links.
void GmChatLogLineLinkTemplates(std::u16string *text, uint32_t commType, const std::u16string disclaimers[2],
                                uint32_t level, std::vector<ChatLogLink> *links) {
    links->clear();
    const size_t marker = FindMarker(*text);
    if (marker == std::u16string::npos)
        return;
    std::u16string out = text->substr(0, marker);
    size_t scan = marker + QUOTE_LEN;
    uint32_t linkId = GM_CHAT_LOG_FIRST_LINK;
    // Channels 3 and 12 get no links; their text is quoted whole further down.
    if (commType != 3 && commType != 12) {
        for (;;) {
            const size_t open = text->find(u'[', scan);
            if (open == std::u16string::npos)
                break;
            const size_t semi = text->find(u';', open + 1);
            if (semi == std::u16string::npos)
                break;
            const size_t close = text->find(u']', semi + 1);
            // An unclosed bracket or an empty name or code ends the search, and the rest of the
            // line is shown as plain text.
            if (close == std::u16string::npos || semi == open + 1 || close == semi + 1)
                break;
            // For "see [Build;ABC]", counted from its own start, the marks are at 4, 10 and 14:
            // the name has 10 - 4 - 1 = 5 characters and the code 14 - 10 - 1 = 3.
            std::u16string name = text->substr(open + 1, semi - open - 1);
            const std::u16string code = text->substr(semi + 1, close - semi - 1);
            const uint32_t type = AccountTemplateCodeGetType(code.c_str());
            // Only types 0 and 1 have a disclaimer, so this test also guards the index used below.
            if (type > 1)
                break;
            // Filtered before its length is written into the markup, since the filter works in
            // place and may leave a shorter name.
            ChatFilterText(name.data(), level);
            name.resize(std::char_traits<char16_t>::length(name.c_str()));
            uint32_t color = 0;
            GmChatGetTextColor(commType, &color);
            out += Quoted(*text, scan, open - scan);
            char buf[96];
            // One link is three anchors with the same id: the opening bracket with the disclaimer,
            // the quoted name and the closing bracket. A click on any of them therefore opens the
            // same template.
            std::snprintf(buf, sizeof(buf), "<a=%u color=@Quest>[", linkId);
            out += Ascii(buf) + disclaimers[type] + u"</a>";
            std::snprintf(buf, sizeof(buf), "<a=%u color=%u><quote=%zu>", linkId, color, name.size());
            out += Ascii(buf) + name + u"</a>";
            std::snprintf(buf, sizeof(buf), "<a=%u color=@Quest>]</a>", linkId);
            out += Ascii(buf);
            // Keeps the code as typed but the name as filtered; AnchorClick finds the entry again
            // by its id.
            links->push_back({linkId, code, name, type});
            ++linkId;
            scan = close + 1;
        }
    }
    if (scan < text->size())
        out += Quoted(*text, scan, text->size() - scan);
    ChatFilterText(out.data(), level);
    out.resize(std::char_traits<char16_t>::length(out.c_str()));
    *text = std::move(out);
}

namespace {

// The count is also the child code of the next new line, and it stops growing at CHAT_LOG_SIZE.
// The disclaimers stay empty until their decoded text arrives, index 0 for skills and 1 for
// equipment.
struct LogRecord {
    uint32_t itemCount = 0;
    bool active = false;
    std::u16string m_decodedTemplateDisclaimers[2];
};

// The fade flag is kept up to date even while the log is active and everything is visible, so that
// closing the log knows what to hide. The empty flag is set from the decoded text, not from the
// coded one.
struct LineRecord {
    uint32_t commType = 3;
    bool faded = false;
    bool empty = false;
    std::vector<ChatLogLink> links;
};

// Indexing with an id that has no record creates a blank one. A reference to a record stays valid
// while others are added, which the functions holding one across calls rely on.
std::map<FrameId, LogRecord> s_logs;
std::map<FrameId, LineRecord> s_lines;

FrameId ListOf(FrameId log) {
    return FrameGetChild(log, 0);
}

// Walks the list in its own order, asking for the item after each code until none comes back.
// Callers get a copy and can show or hide lines while going through it. A missing list gives an
// empty result.
std::vector<FrameId> Items(FrameId log) {
    std::vector<FrameId> items;
    const FrameId list = ListOf(log);
    if (!list)
        return items;
    FrameId frame = 0;
    int32_t code = 0;
    CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &frame, &code);
    while (frame) {
        items.push_back(frame);
        FrameId next = 0;
        int32_t nextCode = 0;
        CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, code, &next, &nextCode);
        frame = next;
        code = nextCode;
    }
    return items;
}

bool HasText(FrameId item) {
    const auto found = s_lines.find(item);
    return found != s_lines.end() && !found->second.empty;
}

// A line is shown only when the caller wants it, it has text and its channel is not hidden. A
// frame without a record is hidden.
void ShowByFilter(FrameId log, FrameId item, bool candidate) {
    const auto found = s_lines.find(item);
    const bool show = candidate && found != s_lines.end() && !found->second.empty && !HiddenByFilter(found->second.commType);
    CtlFrameListShowItem(ListOf(log), FrameGetChildCode(item), show);
}

void GmChatLogAddLine(FrameId log, uint32_t commType, const char16_t *coded, uint64_t time, bool old) {
    LogRecord &rec = s_logs[log];
    const FrameId list = ListOf(log);
    FrameId item = 0;
    // New lines get the child codes 0 to CHAT_LOG_SIZE - 1 in turn. After that the first line is
    // moved to the end and refilled, keeping its code, so codes run in a ring while the list order
    // stays oldest first.
    if (rec.itemCount < CHAT_LOG_SIZE) {
        item = CtlFrameListAddItem(list, 0, int32_t(rec.itemCount), GmChatLogLineProc, 0);
        FrameSetMouseFlags(item, 0, ~0u);
        ++rec.itemCount;
    } else {
        int32_t code = 0;
        CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
        if (!item)
            return;
        CtlFrameListMoveItem(list, code, CTL_FRAMELIST_LAST, 0);
    }
    const int32_t slot = FrameGetChildCode(item);
    // Shown before the text is set: decoding may find the line empty and have it hidden, and
    // showing it afterwards would undo that.
    CtlFrameListShowItem(list, slot, !HiddenByFilter(commType));
    const GmChatLineSet set{coded, commType, time};
    FrameSendMsg(item, GM_CHAT_LINE_MSG_SET, &set, nullptr);
    FrameSendMsg(item, GM_CHAT_LINE_MSG_SET_FADED, FrameMsgFromValue(old ? 1 : 0), nullptr);
    // Lines copied from the history start faded and invisible. A new one is set fully opaque, as a
    // reused frame may still be faded from its former message.
    const float opacity = old ? 0.0f : 1.0f;
    FrameFade(item, opacity, opacity, 0, FRAME_FADE_FROM_SOURCE);
    FrameSetUserData(item, int32_t(commType));
    // A reused slot may still have its earlier timer running, which would fade the new message too
    // soon. The timer's code is the slot, and that is how the log finds the line when it fires.
    FrameKillTimer(log, slot);
    FrameSetTimer(log, slot, GM_CHAT_LOG_FADE_DELAY);
}

// Without resend, stored lines are added as old ones to a new log. With resend, only the text of
// existing lines is set again, so their order, fade state and timers stay as they are.
void CopyHistory(FrameId log, bool resend) {
    uint32_t position = 0, channel = 0;
    uint64_t time = 0;
    const std::vector<FrameId> items = resend ? Items(log) : std::vector<FrameId>{};
    uint32_t k = 0;
    while (const char16_t *line = ChatLogGet(&position, &channel, &time)) {
        if (!resend) {
            GmChatLogAddLine(log, channel, line, time, true);
        } else if (!items.empty()) {
            // The k-th stored line belongs to the item k slots after the first.
            const int32_t slot = int32_t((uint32_t(FrameGetChildCode(items.front())) + k) % CHAT_LOG_SIZE);
            if (const FrameId item = CtlFrameListGetItemFrameId(ListOf(log), slot)) {
                const GmChatLineSet set{line, channel, time};
                FrameSendMsg(item, GM_CHAT_LINE_MSG_SET, &set, nullptr);
            }
        }
        ++k;
    }
}

// The last argument comes back as the parameter of FRAME_MSG_TEXT and is the index of the
// disclaimer. It has to agree with the type AccountTemplateCodeGetType returns.
void AskDisclaimers(FrameId log) {
    FrameDecodeText(log, TextEncodeId(GM_CHAT_LOG_TEXT_DISCLAIMER_EQUIP), 1);
    FrameDecodeText(log, TextEncodeId(GM_CHAT_LOG_TEXT_DISCLAIMER_SKILL), 0);
}

// Each line decodes its stored coded text again and so passes through EditText once more, picking
// up new disclaimers or a new filter level.
void RebuildAll(FrameId log) {
    for (FrameId item : Items(log))
        FrameSendMsg(item, GM_CHAT_LINE_MSG_REBUILD, nullptr, nullptr);
}

// While active, the list takes the mouse and every line that has text and passes the filter is
// opaque. When the log goes inactive the mouse flags are dropped and only lines whose fade delay
// has not run out remain.
void SetActive(FrameId log, bool active) {
    s_logs[log].active = active;
    const FrameId list = ListOf(log);
    if (active)
        FrameSetMouseFlags(list, 0x11, 0x28);
    else
        FrameSetMouseFlags(list, 0, ~0u);
    for (FrameId item : Items(log)) {
        bool candidate = active;
        if (active)
            FrameFade(item, 1, 1, 0, FRAME_FADE_FROM_SOURCE);
        else
            candidate = !s_lines[item].faded;
        ShowByFilter(log, item, candidate);
    }
}

void Notify(FrameId log, const void *msg, uint32_t msgId) {
    if (!msg)
        return;
    // The channel is read before the message's type is known, so it has to stay the first member
    // of all four structs.
    const uint32_t commType = *static_cast<const uint32_t *>(msg);
    if (commType == GM_CHAT_LOG_COMM_NEVER || commType >= GM_CHAT_LOG_COMM_TYPES)
        return;
    const char16_t *line = nullptr;
    switch (msgId) {
    case GM_CHAT_LOG_MSG_TEXT:
        line = static_cast<const GmChatLogFromText *>(msg)->coded;
        break;
    case GM_CHAT_LOG_MSG_FROM_CODED: {
        const auto *m = static_cast<const GmChatLogFromCoded *>(msg);
        line = TextEncode(GM_CHAT_LOG_TEXT_LINE, TEXT_PARAM_CODED1, m->sender, TEXT_PARAM_CODED1 + 1, m->coded,
                          TEXT_PARAM_NONE);
        break;
    }
    case GM_CHAT_LOG_MSG_FROM_NAME: {
        const auto *m = static_cast<const GmChatLogFromName *>(msg);
        // A sender with a qualifier is a coded string of its own and fills a coded parameter of
        // the line; a plain name fills a string parameter. That is why the two encodings below
        // differ.
        const char16_t *sender =
            m->qualifier && *m->qualifier
                ? TextEncode(GM_CHAT_LOG_TEXT_QUALIFIED, TEXT_PARAM_STR1, m->name, TEXT_PARAM_STR1 + 1, m->qualifier,
                             TEXT_PARAM_NONE)
                : nullptr;
        line = sender ? TextEncode(GM_CHAT_LOG_TEXT_LINE, TEXT_PARAM_CODED1, sender, TEXT_PARAM_CODED1 + 1, m->coded,
                                   TEXT_PARAM_NONE)
                      : TextEncode(GM_CHAT_LOG_TEXT_LINE, TEXT_PARAM_STR1, m->name ? m->name : u"",
                                   TEXT_PARAM_CODED1 + 1, m->coded, TEXT_PARAM_NONE);
        break;
    }
    case GM_CHAT_LOG_MSG_FROM_PLAYER: {
        const auto *m = static_cast<const GmChatLogFromPlayer *>(msg);
        // On the paragraph channel observers get their own line layout, and channel 1 has one too;
        // the rest share the common layout.
        uint32_t text = GM_CHAT_LOG_TEXT_LINE;
        if (commType == GM_CHAT_LOG_COMM_PARAGRAPHS && MissionCliIsObserver())
            text = GM_CHAT_LOG_TEXT_OBSERVER;
        else if (commType == 1)
            text = GM_CHAT_LOG_TEXT_ALLIANCE;
        const char16_t *name = CharCliPlayerGetName(m->playerId);
        // A player whose name is not known gets text id 1 in its place, so the parameter is never
        // null.
        line = TextEncode(text, TEXT_PARAM_CODED1, name ? name : TextEncodeId(1),
                          TEXT_PARAM_CODED1 + 1, m->coded, TEXT_PARAM_NONE);
        break;
    }
    default:
        return;
    }
    // The coded text is read through one struct for all four messages, so it must lie at the same
    // offset in each.
    if (!line || !static_cast<const GmChatLogFromText *>(msg)->coded)
        return;
    GmChatLogAddLine(log, commType, line, TimeGetFileTime(), false);
}

// Builds the coded line from an optional time stamp, the notice prefix and the message, then gives
// it to the text control. What it records here is used again when the decoded text returns to
// EditText.
void SetLine(FrameId item, const GmChatLineSet *set) {
    LineRecord &line = s_lines[item];
    line.empty = false;
    TArray<char16_t> text;
    if (PrefGetFlag(GM_CHAT_LOG_PREF_TIME_STAMPS)) {
        // The colour goes into the stamp text as a decimal string, because it fills a string
        // parameter.
        char color[16];
        std::snprintf(color, sizeof(color), "%u", GM_CHAT_LOG_STAMP_COLOR);
        const std::u16string colorText = Ascii(color);
        const CodedString *clock = ConstTimeFormatClock(set->time, OsTimeGetLocaleFormat());
        TextEncodeTo(&text, GM_CHAT_LOG_TEXT_STAMP, TEXT_PARAM_STR1, colorText.c_str(), TEXT_PARAM_CODED1 + 1,
                     reinterpret_cast<const char16_t *>(clock), TEXT_PARAM_NONE);
        TextAppendTo(&text, 8, TEXT_PARAM_STR1, u" ", TEXT_PARAM_NONE);
    } else {
        TextEncodeIdTo(&text, 1);
    }
    if (set->commType == GM_CHAT_LOG_COMM_NOTICE)
        TextAppendIdTo(&text, GM_CHAT_LOG_TEXT_NOTICE);
    if (set->coded)
        TextAppendCodedTo(&text, reinterpret_cast<const CodedString *>(set->coded));
    // Stored before the text is set, since EditText reads the channel from the record to choose
    // quoting, links and colour.
    line.commType = set->commType;
    const FrameId child = FrameGetChild(item, CHILD_LINE_TEXT);
    if (!child)
        return;
    uint32_t color = 0, anchor = 0;
    GmChatGetTextColor(set->commType, &color);
    GmChatGetNameColor(set->commType, &anchor);
    FrameSendMsg(child, CTLTEXTML_MSG_SET_COLOR, &color, nullptr);
    FrameSendMsg(child, CTLTEXTML_MSG_SET_ANCHOR_COLOR, &anchor, nullptr);
    CtlTextMlSetCodedText(child, text.Ptr());
}

// Two steps up: from the line to the list, then to the log.
FrameId LogOfItem(FrameId item) {
    return FrameGetParent(FrameGetParent(item));
}

// Rewrites the decoded text in place before the control lays it out. It runs again after each
// redecode, starting from fresh decoded text, so links and quotes are not applied twice.
void EditText(FrameId item, TArray<char16_t> *text) {
    LineRecord &line = s_lines[item];
    std::u16string s(text->Ptr() ? text->Ptr() : u"", text->Count());
    // The array's count may include the terminator; cutting there keeps a stray zero out of the
    // searches and the lengths.
    s.resize(std::char_traits<char16_t>::length(s.c_str()));
    // Paragraphs come first, since the link step starts from the bare marker this step leaves.
    GmChatLogLineQuoteParagraphs(&s, line.commType);
    const auto log = s_logs.find(LogOfItem(item));
    // Stands in when the log has no record, so links then carry empty disclaimers.
    static const std::u16string s_none[2];
    GmChatLogLineLinkTemplates(&s, line.commType, log != s_logs.end() ? log->second.m_decodedTemplateDisclaimers : s_none,
                               PrefGetChatFilterLevel(), &line.links);
    text->Clear();
    for (char16_t c : s)
        text->Add(c);
    // The terminator was cut off above and has to be put back for readers of the array.
    text->Add(0);
    line.empty = s.empty();
    // Code 48 goes to the list, which passes it on wrapped in its own notification; GmChatLogProc
    // then hides the line.
    if (line.empty)
        FrameNotifyParent(item, 48, FrameGetChildCode(item), 0);
}

// Anchor 1 is the sender's name: one click hands the name to the log's parent, a double click
// selects that player as the target. Other ids are looked up among the line's template links, so
// link ids must never include 1.
void AnchorClick(FrameId item, int32_t anchor, bool twice) {
    const LineRecord &line = s_lines[item];
    if (anchor == 1) {
        char16_t name[256] = {};
        CtlTextMlGetAnchorText(FrameGetChild(item, CHILD_LINE_TEXT), 1, name, 256);
        if (!twice) {
            // The name is in a local buffer, so the receiver must copy it before returning.
            if (const FrameId log = LogOfItem(item))
                FrameNotifyParent(log, GM_CHAT_LOG_NOTIFY_NAME, reinterpret_cast<intptr_t>(name), 0);
            return;
        }
        char16_t plain[21] = {};
        ChatCopyPlainName(plain, name, 21);
        const uint32_t player = CharCliPlayerFindByName(plain);
        const uint32_t agent = player ? CharCliPlayerGetAgent(player) : 0;
        // The agent is 0 for an unknown name, and a known player's agent may not exist here;
        // neither changes the target.
        if (agent && AvAgentExists(agent)) {
            FrameSetFocus(0);
            AvSelectSetManualTarget(agent);
        }
        return;
    }
    for (const ChatLogLink &link : line.links)
        if (int32_t(link.linkId) == anchor) {
            // The receiver reads this layout through an untyped pointer, so the order of members
            // matters. The strings belong to the line's record and are lent only for the
            // broadcast.
            struct {
                uint32_t zero;
                uint32_t type;
                const char16_t *code;
                const char16_t *name;
            } open{0, link.templateType, link.code.c_str(), link.name.c_str()};
            FrameBroadcastMsg(GM_CHAT_LOG_MSG_OPEN_TEMPLATE, &open, nullptr);
        }
}

// The image list is owned by the record and closed when the button is destroyed. In the default
// mode nothing is painted.
struct BtnRecord {
    uint32_t mode = GM_CHAT_BTN_MODE_NONE;
    HFrameImageList images = nullptr;
};
std::map<FrameId, BtnRecord> s_buttons;

// Art lives in the archive, named by its file id.
std::u16string ArtName(uint32_t file) {
    char16_t path[3];
    BuildArchiveFilePath(file, path);
    return path;
}

}  // namespace

// Child codes in list order. After lines have been reused the sequence starts in the middle of the
// ring, such as 3, 4 and so on, then 0, 1, 2.
std::vector<int32_t> GmChatLogGetOrder(FrameId log) {
    std::vector<int32_t> order;
    for (FrameId item : Items(log))
        order.push_back(FrameGetChildCode(item));
    return order;
}

FrameId GmChatLogGetList(FrameId log) {
    return ListOf(log);
}

// Pushed on top of the list's class only to add the left inset; everything else passes through.
int32_t GmChatLogPageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_GET_INSETS && out) {
        *static_cast<FrameRect *>(out) = {PAGE_LEFT_INSET, 0, 0, 0};
        return 1;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t GmChatLogLineProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        s_lines[id] = LineRecord{};
        const FrameId text = FrameCreate(id, LINE_TEXT_STYLES, CHILD_LINE_TEXT, CtlTextMlProc, 0, nullptr);
        FrameSetMouseFlags(text, 0, ~0u);
        FrameSendMsg(text, CTLTEXTML_MSG_SET_ROUTE_THROUGH_PARENT, FrameMsgFromValue(1), nullptr);
        FrameSendMsg(text, CTLTEXTML_MSG_SET_FONT_FLAGS, FrameMsgFromValue(24), nullptr);
        FrameSendMsg(text, CTLTEXTML_MSG_SET_ANCHOR_FONT_FLAGS, FrameMsgFromValue(24), nullptr);
        // This message takes the address of the colour, unlike the flag messages above, which
        // carry their value directly.
        FrameSendMsg(text, CTLTEXTML_MSG_SET_ANCHOR_HOVER_COLOR, &LINK_HOVER, nullptr);
        break;
    }
    case FRAME_MSG_DESTROY:
        s_lines.erase(id);
        break;
    case GM_CHAT_LINE_MSG_REBUILD:
        if (const FrameId text = FrameGetChild(id, CHILD_LINE_TEXT))
            FrameSendMsg(text, CTLTEXTML_MSG_REDECODE, nullptr, nullptr);
        return 1;
    case GM_CHAT_LINE_MSG_GET_FADED:
        if (out)
            *static_cast<uint32_t *>(out) = s_lines[id].faded;
        return 1;
    case GM_CHAT_LINE_MSG_SET_FADED:
        s_lines[id].faded = CtlMsgArg(msg) != 0;
        return 1;
    case GM_CHAT_LINE_MSG_SET:
        if (msg)
            SetLine(id, static_cast<const GmChatLineSet *>(msg));
        return 1;
    case GM_CHAT_LINE_MSG_HAS_TEXT:
        if (out)
            *static_cast<uint32_t *>(out) = HasText(id);
        return 1;
    case FRAME_MSG_GET_INSETS:
        if (out) {
            const uint32_t lang = TextGetLanguage();
            // Four languages get a larger inset, 6 instead of 2, which spaces their lines further
            // apart.
            const float top = (lang == 1 || lang == 6 || lang == 7 || lang == 8) ? 6.0f : 2.0f;
            *static_cast<FrameRect *>(out) = {0, 0, 0, top};
        }
        return 1;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        // The second parameter is the address of the control's text array, which EditText changes
        // in place.
        if (n->notifyCode == CTLTEXTML_NOTIFY_EDIT_TEXT && n->param2) {
            EditText(id, reinterpret_cast<TArray<char16_t> *>(n->param2));
            return 1;
        }
        if (n->notifyCode == CTLTEXTML_NOTIFY_ANCHOR_CLICK) {
            AnchorClick(id, int32_t(n->param1), n->param2 != 0);
            return 1;
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t GmChatLogProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // The record and the list have to exist before the history is copied, because adding a
        // line counts in the one and creates a frame in the other.
        s_logs[id] = LogRecord{};
        FrameSetMouseFlags(id, 0, ~0u);
        const FrameId list = FrameCreate(id, 0, 0, CtlFrameListProc, 0, u"Lines");
        FramePushClass(list, GmChatLogPageProc, 0);
        CopyHistory(id, false);
        AskDisclaimers(id);
        for (uint32_t m : {uint32_t(FRAME_MSG_LANGUAGE), GM_CHAT_LOG_MSG_TEXT, GM_CHAT_LOG_MSG_FROM_CODED,
                           GM_CHAT_LOG_MSG_FROM_NAME, GM_CHAT_LOG_MSG_FROM_PLAYER, GM_CHAT_LOG_MSG_FILTER_LEVEL,
                           GM_CHAT_LOG_MSG_PREF})
            FrameRegisterMsg(id, m);
        break;
    }
    case FRAME_MSG_DESTROY:
        s_logs.erase(id);
        break;
    case GM_CHAT_LOG_MSG_ACTIVE:
        SetActive(id, CtlMsgArg(msg) != 0);
        return 1;
    case FRAME_MSG_TEXT: {
        const auto *t = static_cast<const FrameMsgText *>(msg);
        if (!t || t->param < 0 || t->param > 1)
            break;
        // Lines decoded before this arrived have links with an empty or outdated disclaimer, hence
        // the rebuild.
        s_logs[id].m_decodedTemplateDisclaimers[t->param] = t->text ? t->text : u"";
        RebuildAll(id);
        return 1;
    }
    case FRAME_MSG_TIMER: {
        const auto *t = static_cast<const FrameMsgTimer *>(msg);
        const FrameId item = CtlFrameListGetItemFrameId(ListOf(id), t->code);
        if (!item)
            return 1;
        // Marked as faded even while the log is active; only the visible fade is held back, and
        // SetActive hides the line when the log is closed.
        FrameSendMsg(item, GM_CHAT_LINE_MSG_SET_FADED, FrameMsgFromValue(1), nullptr);
        if (!s_logs[id].active)
            FrameFade(item, 1, 0, GM_CHAT_LOG_FADE_SECONDS, 0);
        return 1;
    }
    case FRAME_MSG_LANGUAGE:
        // The new texts arrive as FRAME_MSG_TEXT, and that handler rebuilds the lines.
        AskDisclaimers(id);
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        // A line notifying through the list: 48 an empty line, hidden.
        if (n->notifyCode == CTL_FRAMELIST_NOTIFY_ITEM && n->param1) {
            // The line's own notification is nested in the list's; its child code names the slot
            // to hide.
            const auto *inner = reinterpret_cast<const FrameMsgNotify *>(n->param1);
            if (inner->notifyCode == 48)
                CtlFrameListShowItem(ListOf(id), inner->childCode, 0);
        }
        break;
    }
    case GM_CHAT_LOG_MSG_TEXT:
    case GM_CHAT_LOG_MSG_FROM_CODED:
    case GM_CHAT_LOG_MSG_FROM_NAME:
    case GM_CHAT_LOG_MSG_FROM_PLAYER:
        Notify(id, msg, hdr->msgId);
        return 1;
    case GM_CHAT_LOG_MSG_FILTER_LEVEL:
        RebuildAll(id);
        return 1;
    case GM_CHAT_LOG_MSG_PREF: {
        const auto *p = static_cast<const uint32_t *>(msg);
        if (!p)
            return 1;
        // These preferences only change which lines show, so the filter runs again without
        // decoding. Every line is made opaque first, so lines that had already faded come back
        // too.
        if (p[0] >= 4 && p[0] <= 10) {
            for (FrameId item : Items(id)) {
                FrameFade(item, 1, 1, 0, FRAME_FADE_FROM_SOURCE);
                ShowByFilter(id, item, true);
            }
        } else if (p[0] == GM_CHAT_LOG_PREF_TIME_STAMPS) {
            // The stamp is part of the coded text, so a redecode would not add or remove it; the
            // lines have to be encoded again from the history.
            CopyHistory(id, true);
        }
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t GmChatPageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        // The background belongs to the lowest layer only; painting of other layers goes to the
        // base page.
        if (!(paint->layers & 1))
            break;
        const FrameRect rect = paint->client;
        FrameContentAddNineGridThirds(hdr->frameId, &rect, ArtName(GM_CHAT_TABS_ART).c_str(), {32, 32}, 7, 0, 0,
                                      nullptr);
        return 1;
    }
    case FRAME_MSG_GET_INSETS:
        if (out)
            *static_cast<FrameRect *>(out) = {0, 0, 0, 0};
        return 1;
    default:
        break;
    }
    return UiCtlPageProc(hdr, msg, out);
}

// Keeps the base button's behaviour but replaces its look: draw, inset and paint messages are
// answered here and do not reach UiCtlBtnProc.
int32_t GmChatBtnProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        s_buttons[id].images = FrameImageListCreate(GrFormat(2), 7, 0x12, {40, 32}, {64, 64},
                                                    ArtName(GM_CHAT_BTN_ART).c_str(), 2);
        break;
    case FRAME_MSG_DESTROY: {
        const auto found = s_buttons.find(id);
        if (found != s_buttons.end()) {
            if (found->second.images)
                FrameImageListClose(found->second.images);
            s_buttons.erase(found);
        }
        break;
    }
    case FRAME_MSG_CLASS_INIT:
    case FRAME_MSG_CLASS_SHUTDOWN:
        // The skinned button's shared art belongs to its own class.
        return 0;
    case GM_CHAT_BTN_MSG_MODE: {
        BtnRecord &b = s_buttons[id];
        const uint32_t mode = uint32_t(CtlMsgArg(msg));
        // Repaints only on a real change, so the mode may be sent repeatedly at no cost.
        if (mode != b.mode) {
            b.mode = mode;
            FrameInvalidate(id);
        }
        return 1;
    }
    case FRAME_MSG_DRAW_RECT:
    case FRAME_MSG_GET_INSETS:
        if (hdr->msgId == FRAME_MSG_GET_INSETS && out)
            *static_cast<FrameRect *>(out) = {0, 0, 0, 0};
        return 1;
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        const BtnRecord &b = s_buttons[id];
        // Mode 0 draws image 0 and any other mode except none draws image 1. The layer test keeps
        // the image from being added once for each painted layer.
        if (b.mode != GM_CHAT_BTN_MODE_NONE && (paint->layers & (1u << GM_CHAT_BTN_LAYER)) && b.images)
            FrameContentAddImage(id, &paint->client, b.images, b.mode == 0 ? 0 : 1, GM_CHAT_BTN_LAYER, nullptr);
        return 1;
    }
    default:
        break;
    }
    return UiCtlBtnProc(hdr, msg, out);
}
