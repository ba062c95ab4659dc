/*
 * Shows a text button that opens either a listed URL or a wiki page for a quest, guild, map, skill
 * or profession. Each setter message checks its argument and passes through SetLink, which records
 * the target and rebuilds the tooltip. The address itself is not stored: the tooltip and the click
 * both build it from the recorded target, so they agree. The label is separate and is changed by
 * its own message.
 */
#include "ui/controls/uictlweblink.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlstr.h"
#include "base/services/url.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "ui/uidefs.h"
#include "ui/uitip.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t STYLE_TEXT = 0x300;
constexpr uint32_t TEXT_DEFAULT = 3;
constexpr uint32_t URL_DEFAULT = 4;  // the game's home page
constexpr uint32_t MISSION_TYPE_EXPLORABLE = 2;
constexpr uint32_t STYLE_TALL = 0x1000;
constexpr float TALL_EXTRA = 8;
constexpr uint32_t MARGINS_TEXT = P::LEFT | P::FILL_V | P::CONSUME_H;  // 196

struct WebLink {
    FrameId frameId;
    uint32_t m_pageIsAvailable = 1;
    // The count of types stands for no target yet. Create replaces it at once, and BuildUrl
    // asserts that it is gone.
    uint32_t m_linkType = UI_CTL_WEB_LINK_TYPES;
    std::u16string guildName{};
    // Its meaning follows the link type: a URL id, or a quest, mission, skill or profession
    // number. Guild links store 0 and use the name instead.
    uint32_t value = 0;
    // Read only for map links; it keeps its last value while other types are shown.
    uint32_t missionMap = 0;
};

void BuildWikiPage(const char *page, uint32_t chars, char *buffer) {
    UrlBuild(UI_CTL_WEB_LINK_WIKI_URL_ID, page, chars, buffer);
}

void BuildUrl(const WebLink *link, uint32_t chars, char *buffer) {
    ASSERTMSG(UI_CTL_WEB_LINK_TYPES != link->m_linkType, "LINK_TYPES != m_linkType");
    char page[UI_CTL_WEB_LINK_CHARS];
    switch (link->m_linkType) {
    case UI_CTL_WEB_LINK_URL:
        // This type gets its complete address from the URL table and returns early; the others
        // only name a page, which is turned into a wiki address at the end.
        UrlGet(link->value, chars, buffer);
        return;
    case UI_CTL_WEB_LINK_QUEST:
        snprintf(page, sizeof(page), "Game_link:Quest_%u", link->value);
        break;
    case UI_CTL_WEB_LINK_GUILD: {
        // Works on a copy, so the stored name keeps its spaces. "Red Fox" reaches the encoder as
        // "Red_Fox".
        std::u16string name = link->guildName;
        for (char16_t &c : name)
            c = c == u' ' ? u'_' : c;
        // Measured first because one UTF-16 unit can take up to three UTF-8 bytes, so the name's
        // length is not enough to size the buffer.
        const uint32_t bytes = StrUtf8Size(name.c_str(), 0xFFFFFFFFu);
        std::vector<char> utf8(bytes);
        StrUnicodeToUtf8(utf8.data(), name.c_str(), bytes);
        // sizeof counts the prefix's terminator too, so this buffer is 7 smaller than page. Six
        // prefix characters plus a full buffer with its terminator still fit.
        char encoded[UI_CTL_WEB_LINK_CHARS - sizeof("Guild:")];
        UrlEncode(encoded, utf8.data(), sizeof(encoded));
        snprintf(page, sizeof(page), "Guild:%s", encoded);
        break;
    }
    case UI_CTL_WEB_LINK_MAP: {
        const char *format = "Game_link:Outpost_%u";
        // Mission data is looked up only for this kind of map; other kinds keep the outpost page.
        if (link->missionMap == UI_CTL_WEB_LINK_MAP_MISSION)
            format = ConstMissionGetClientData(link->value).type == MISSION_TYPE_EXPLORABLE
                         ? "Game_link:Explorable_%u"
                         : "Game_link:Mission_%u";
        snprintf(page, sizeof(page), format, link->value);
        break;
    }
    case UI_CTL_WEB_LINK_SKILL:
        snprintf(page, sizeof(page), "Game_link:Skill_%u", link->value);
        break;
    case UI_CTL_WEB_LINK_PROFESSION:
        snprintf(page, sizeof(page), "Game_link:Skills_for_profession_%u", link->value);
        break;
    default:
        ASSERTMSG(false, "requiredType == m_linkType");
        return;
    }
    BuildWikiPage(page, chars, buffer);
}

void RefreshTooltip(const WebLink *link) {
    char url[UI_CTL_WEB_LINK_CHARS];
    BuildUrl(link, sizeof(url), url);
    // The scheme has to go before the slash search below, or the search would stop at the slashes
    // of "://" and leave only the scheme's name.
    const char *site = url;
    for (const char *scheme : {"http://", "https://"}) {
        const size_t n = std::strlen(scheme);
        if (!std::strncmp(site, scheme, n)) {
            site += n;
            break;
        }
    }
    std::string shown = site;
    // Wiki addresses are cut to the host, so "host/wiki/Page" is shown as "host". Other addresses
    // keep their path.
    if (UiUrlIsWiki(url)) {
        const size_t slash = shown.find('/');
        if (slash != std::string::npos)
            shown.resize(slash);
    }
    // UTF-8 text never needs more UTF-16 units than it has bytes, so its size plus a terminator is
    // enough.
    std::vector<char16_t> wide(shown.size() + 1);
    StrUtf8ToUnicode(wide.data(), shown.c_str(), uint32_t(wide.size()));
    const char16_t *coded = TextEncode(UI_CTL_WEB_LINK_TEXT_TIP, TEXT_PARAM_STR1, wide.data(), TEXT_PARAM_NONE);
    const FrameId text = FrameGetChild(link->frameId, UI_CTL_WEB_LINK_CHILD_TEXT);
    // The tip belongs to the child button. The length is in bytes and includes the terminator: 10
    // characters give 11 * 2 = 22.
    FrameSetTooltip(text, UI_CTL_WEB_LINK_TIP_STYLE, UiTipProc, coded,
                    (StrLen(coded) + 1) * uint32_t(sizeof(char16_t)));
}

void SetLink(WebLink *link, uint32_t type, uint32_t value, const char16_t *guildName = nullptr) {
    // A guild name is dropped when the type changes, so it does not outlive its link.
    if (type != link->m_linkType)
        link->guildName.clear();
    if (guildName)
        link->guildName = guildName;
    link->m_linkType = type;
    link->value = value;
    // The parent is told only when the page goes from unavailable to available, not on every new
    // target.
    if (!link->m_pageIsAvailable) {
        link->m_pageIsAvailable = 1;
        FrameNotifyParent(link->frameId, UI_CTL_WEB_LINK_NOTIFY_AVAILABLE, 1, 0);
    }
    // Comes last because the tooltip is built from the fields set above.
    RefreshTooltip(link);
}

void Open(const WebLink *link) {
    ASSERTMSG(link->m_pageIsAvailable, "m_pageIsAvailable");
    char url[UI_CTL_WEB_LINK_CHARS];
    // Built again from the current target at the moment of the click.
    BuildUrl(link, sizeof(url), url);
    ASSERTMSG(url[0], "urlText[0]");
    UiLaunchUrl(url);
}

void Create(const FrameMsgHdr *hdr) {
    WebLink *link = CtlInstanceCreate<WebLink>(hdr, hdr->frameId);
    // The child must exist before SetLink runs, because SetLink puts the tooltip on it.
    FrameCreate(hdr->frameId, STYLE_TEXT, UI_CTL_WEB_LINK_CHILD_TEXT, CtlTextBtnProc,
                reinterpret_cast<uintptr_t>(TextEncodeId(TEXT_DEFAULT)), u"Text");
    FrameRegisterMsg(hdr->frameId, FRAME_MSG_LANGUAGE);
    SetLink(link, UI_CTL_WEB_LINK_URL, URL_DEFAULT);
}

}  // namespace

int32_t UiCtlWebLinkProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE:
        Create(hdr);
        return 0;
    case FRAME_MSG_DESTROY:
        if (hdr->param && *hdr->param)
            CtlInstanceFree(hdr, CtlInstanceGet<WebLink>(hdr));
        break;
    case FRAME_MSG_LANGUAGE:
        // The tip was encoded when the link was set, so a language change encodes it again.
        RefreshTooltip(CtlInstanceGet<WebLink>(hdr));
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        // Notifications from other children go on to the default handling. Those of the text
        // button end here, even when neither code below matches.
        if (n->childCode != UI_CTL_WEB_LINK_CHILD_TEXT)
            break;
        if (n->notifyCode == CTLTEXTBTN_NOTIFY_CLICK)
            Open(CtlInstanceGet<WebLink>(hdr));
        else if (n->notifyCode == CTLTEXTBTN_NOTIFY_TEXT)
            FrameNotifyParent(id, UI_CTL_WEB_LINK_NOTIFY_TEXT, n->param1, 0);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        FrameRect m{0, 0, size->width, size->height};
        // The text gets the full height and stays at the left of the frame's area.
        FrameMarginsPlace(FrameGetChild(id, UI_CTL_WEB_LINK_CHILD_TEXT), MARGINS_TEXT, &m, nullptr);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        const FrameSize size = FrameGetPreferredSize(FrameGetChild(id, UI_CTL_WEB_LINK_CHILD_TEXT), m->maxWidth,
                                                     m->maxHeight);
        m->size[0] = size.w;
        // The tall style adds to the height only: a text 20 high measures 28.
        m->size[1] = size.h + ((hdr->styles & STYLE_TALL) ? TALL_EXTRA : 0);
        return 0;
    }
    case UI_CTL_WEB_LINK_MSG_SET_URL: {
        const auto urlId = uint32_t(CtlMsgArg(msg));
        // Checked before the link is touched, since the id is later used for the URL lookup
        // without another check.
        ASSERTMSG(urlId != URL_ID_NONE, "urlId != URL_ID_NONE");
        ASSERTMSG(urlId < URL_NUM_IDS, "urlId < URL_IDS");
        SetLink(CtlInstanceGet<WebLink>(hdr), UI_CTL_WEB_LINK_URL, urlId);
        return 0;
    }
    case UI_CTL_WEB_LINK_MSG_SET_QUEST: {
        const auto challengeId = uint32_t(CtlMsgArg(msg));
        ASSERTMSG(challengeId < UI_CTL_WEB_LINK_CHALLENGES, "challengeId < CHALLENGES");
        SetLink(CtlInstanceGet<WebLink>(hdr), UI_CTL_WEB_LINK_QUEST, challengeId);
        return 0;
    }
    case UI_CTL_WEB_LINK_MSG_SET_GUILD: {
        const auto *name = static_cast<const char16_t *>(msg);
        // The name must be present and not empty, as it forms the whole page title after the
        // prefix. SetLink copies it, so the caller's text need not outlive the message.
        ASSERTMSG(name, "guildName");
        ASSERTMSG(name[0], "guildName[0]");
        SetLink(CtlInstanceGet<WebLink>(hdr), UI_CTL_WEB_LINK_GUILD, 0, name);
        return 0;
    }
    case UI_CTL_WEB_LINK_MSG_SET_MAP: {
        const auto *map = static_cast<const UiCtlWebLinkMap *>(msg);
        ASSERT(map);
        ASSERTMSG(map->missionId < MISSIONS, "msg.missionId < MISSIONS");
        ASSERTMSG(map->missionMap < UI_CTL_WEB_LINK_MAPS, "msg.missionMap < MISSION_MAPS");
        WebLink *link = CtlInstanceGet<WebLink>(hdr);
        // Stored before SetLink, which builds the tooltip's address at once and needs the map kind
        // to choose the outpost, mission or explorable page.
        link->missionMap = map->missionMap;
        SetLink(link, UI_CTL_WEB_LINK_MAP, map->missionId);
        return 0;
    }
    case UI_CTL_WEB_LINK_MSG_SET_SKILL: {
        const auto skillId = uint32_t(CtlMsgArg(msg));
        ASSERTMSG(skillId < SKILLS, "skillId < SKILLS");
        SetLink(CtlInstanceGet<WebLink>(hdr), UI_CTL_WEB_LINK_SKILL, skillId);
        return 0;
    }
    case UI_CTL_WEB_LINK_MSG_SET_PROFESSION: {
        const auto profession = uint32_t(CtlMsgArg(msg));
        ASSERTMSG(profession < CHAR_PROFESSIONS, "professionId < CHAR_PROFESSIONS");
        SetLink(CtlInstanceGet<WebLink>(hdr), UI_CTL_WEB_LINK_PROFESSION, profession);
        return 0;
    }
    case UI_CTL_WEB_LINK_MSG_GET_TEXT: {
        const auto *text = static_cast<const UiCtlWebLinkText *>(msg);
        // The caller supplies the buffer, and its size may not be zero.
        ASSERTMSG(text && text->text && text->maxChars, "decodedText");
        CtlTextBtnGetText(FrameGetChild(id, UI_CTL_WEB_LINK_CHILD_TEXT), text->text, text->maxChars);
        return 0;
    }
    case UI_CTL_WEB_LINK_MSG_IS_AVAILABLE:
        ASSERTMSG(out, "pageIsAvailable");
        *static_cast<uint32_t *>(out) = CtlInstanceGet<WebLink>(hdr)->m_pageIsAvailable;
        return 0;
    case UI_CTL_WEB_LINK_MSG_SET_TEXT:
        // Changes the label only; target and tooltip stay as they are.
        CtlTextBtnSetCodedText(FrameGetChild(id, UI_CTL_WEB_LINK_CHILD_TEXT), static_cast<const char16_t *>(msg));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
