/*
 * Shows the parties of a game to an observer in two forms: a view with a row of party buttons over
 * one roster, and a HUD panel with several rosters side by side. In the view, a button click
 * reaches the switch, which marks the button and notifies the view, which then replaces its
 * roster. The HUD frame makes its panel on the observe message; the panel turns broadcast team
 * tokens into party ids and creates, orders and hides the rosters during layout. The buttons share
 * two image lists, opened by the first button and closed by the last.
 */
#include "ui/game/party/ptobserve.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charclimorale.h"
#include "const/programmer/constaccount.h"
#include "const/programmer/constcolor.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "mission/msnteam.h"
#include "party/cli/pycliparty.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/party/ptwindow.h"
#include "ui/uiservices.h"
#include "ui/uitip.h"

namespace {

constexpr uint32_t SWITCH_STYLES = 0x300;
constexpr uint32_t VIEW_STYLES = 0x20300;
constexpr uint32_t PAGE_STYLES = 0x300;
constexpr uint32_t PANEL_STYLES = 0x300;
constexpr uint32_t PANEL_CLASS_PARAM = 36;
constexpr uint32_t BUTTON_STYLE_HOVER_FACE = 0x10000;
constexpr uint32_t TIP_FRAME_ANCHOR = 8;
constexpr uint32_t TIP_ANCHOR = 1;
// Stands in for a party whose team color is 0.
constexpr uint32_t NO_TEAM_COLOR = 7;
constexpr uint32_t TEXTURE_FLAGS = 0x50;
constexpr float EMBLEM_BRIGHTNESS = 0.6f;
constexpr float BUTTON_SIZE = 32;
// Added on each side, so a checked button's art is 8 units larger both ways.
constexpr float CHECKED_GROWTH = 4;
// Layer numbers are bit positions in the paint message's layer mask: layer 8 is asked for by bit
// 0x100.
constexpr uint32_t LAYER_FACE = 0;
constexpr uint32_t LAYER_FRAME = 1;
constexpr uint32_t LAYER_HIGHLIGHT = 8;
// Indexes into the six images of the button list; the last two belong to the spawn button.
constexpr uint32_t IMAGE_NORMAL = 0, IMAGE_CHECKED = 1, IMAGE_PUSHED = 2, IMAGE_OVER = 3, IMAGE_SPAWN = 4,
                   IMAGE_SPAWN_PUSHED = 5;

using P = FrameMarginsParams;

// ------------------------------------------------------------ image lists
HFrameImageList s_btnImageList;
HFrameImageList s_highlightImageList;
// Number of buttons holding the image lists; the lists are open while it is above 0.
uint32_t s_buttons;

void ImageListsAcquire() {
    if (s_buttons++)
        return;
    s_btnImageList = UiArtImageList(GrFormat(2), 7, 18, {32, 32}, {128, 64}, PT_OBS_ART_BUTTONS, 6);
    s_highlightImageList =
        UiArtImageList(GrFormat(21), 14, 0x100000, {32, 32}, {32, 32}, PT_OBS_ART_HIGHLIGHT, 1);
}

void ImageListsRelease() {
    // A count of 0 is left alone so that it cannot wrap around. With two buttons the first release
    // goes from 2 to 1 and returns; the second reaches 0 and closes both lists.
    if (!s_buttons || --s_buttons)
        return;
    for (HFrameImageList *list : {&s_btnImageList, &s_highlightImageList})
        UiImageListClose(list);
}

bool IsGameMap() {
    return MissionCliGetMap() == MISSION_MAP_GAME;
}

// The parties of the game's team tokens in token order; tokens the mission
// client has no party for are logged and skipped.
std::vector<uint32_t> GameParties(const char *who) {
    std::vector<uint32_t> parties;
    if (!IsGameMap()) {
        LogMsgA(2, "%s: no teams off a game map", who);
        return parties;
    }
    std::vector<uint32_t> tokens;
    // Token order is kept through to the result, and so decides the order of the buttons and which
    // party is selected first.
    MissionCliGetTeamTokens(&tokens);
    for (const uint32_t token : tokens) {
        // Party id 0 means that none was found.
        const uint32_t party = MissionCliPartyFind(token, 0);
        if (!party) {
            LogMsgA(2, "%s: team token %u has no party", who, token);
            continue;
        }
        parties.push_back(party);
    }
    return parties;
}

void SetTip(FrameId frame, const char16_t *coded) {
    if (!coded)
        coded = u"";
    uint32_t chars = 0;
    while (coded[chars])
        ++chars;
    // The size is in bytes and includes the terminator: three characters give (3 + 1) * 2 = 8.
    FrameSetTooltip(frame, 0, UiTipProc, coded, (chars + 1) * sizeof(char16_t));
    FrameSetTooltipPlacement(frame, TIP_FRAME_ANCHOR, TIP_ANCHOR, {0, 0});
}

// ------------------------------------------------------------ party button
class CPtObserveButton : public CUiCtlInstance {
public:
    // Covers an instance that goes away without OnDestroy. Clear resets the handle, so running it
    // twice closes the material once.
    ~CPtObserveButton() { Clear(); }

    void OnCreate(const void *) override {
        ImageListsAcquire();
        // Pairs each acquire with one release, so that a destroy without a create does not lower
        // the shared count.
        m_acquired = true;
    }
    void OnDestroy() override {
        Clear();
        if (m_acquired)
            ImageListsRelease();
        m_acquired = false;
    }

    void Build(uint32_t partyId) {
        // Build may run again for another party; the old emblem has to be closed before its handle
        // is overwritten.
        Clear();
        const uint32_t color = PtObserveButtonTeamColor(partyId);
        m_color = color;
        m_built = true;
        // A party without guild data, or with an emblem whose file id is 0, keeps the plain team
        // color as its face.
        if (const uint32_t *guild = MissionCliPartyGetGuildData(partyId)) {
            const ConstGuildEmblem &emblem = ConstGuildGetEmblem(guild[0]);
            if (emblem.fileId) {
                char16_t path[3];
                BuildArchiveFilePath(emblem.fileId, path);
                if (HGrTexture texture = GrTextureCreateFromFile(path, TEXTURE_FLAGS)) {
                    GrTextureRemoveLevel(texture, false);
                    GrTextureRemoveLevel(texture, false);
                    GrTextureUnpack(texture, 1);
                    const ConstTeamColorInfo &info = ConstColorGetTeamColorInfo(TeamColorId(partyId));
                    // Tints the emblem with the shifts of the team color; the brightness is added
                    // to the first shift alone.
                    GrTextureAdjust(texture, info.shift[0] + EMBLEM_BRIGHTNESS, info.shift[1], info.shift[2],
                                    info.shift[3], info.shift[4]);
                    const uint32_t emblemOp = 7;
                    m_emblem = GrMaterialCreate(1, &texture, &emblemOp, nullptr, nullptr, nullptr, 0, GR_SORT_DEFAULT);
                    // Gives up the local handle once the material is made. From here m_emblem is
                    // what this object has to close.
                    GrTextureClose(texture);
                }
            }
        }
        // Needed without an emblem too, since the color may have changed.
        FrameInvalidate(ThisFrame());
    }

    void OnGetInsets(FrameRect *insets) override {
        const FrameId id = ThisFrame();
        // The spawn button leaves the insets as they came.
        if (IsSpawn(id))
            return;
        *insets = {2, 2, 2, 2};
        if (Pressed(id)) {
            // The two vertical insets still add up to 4, so the face moves without changing its
            // height.
            insets->y0 = 1;  // the face moves down one unit
            insets->y1 = 3;
        }
    }

    // Rebuilds just the layers named in the paint mask. A checked button's rectangles grow past
    // the client area: 0 to 28 becomes -4 to 32.
    void OnRebuildContent(const FrameMsgPaint *paint) override {
        const FrameId id = ThisFrame();
        FrameRect face = paint->client;
        FrameRect rim = paint->client;
        if (Checked(id))
            for (FrameRect *r : {&face, &rim})
                *r = {r->x0 - CHECKED_GROWTH, r->y0 - CHECKED_GROWTH, r->x1 + CHECKED_GROWTH, r->y1 + CHECKED_GROWTH};
        if (paint->layers & (1u << LAYER_FACE)) {
            // The spawn button draws one whole image here and has no team color, emblem or rim.
            if (IsSpawn(id)) {
                if (s_btnImageList)
                    FrameContentAddImage(id, &face, s_btnImageList, Pushed(id) ? IMAGE_SPAWN_PUSHED : IMAGE_SPAWN,
                                         LAYER_FACE, nullptr);
            } else {
                // The solid color goes in before the emblem, which shares its layer. Until Build
                // has run there is no color to draw.
                if (m_built) {
                    HGrMaterial solid = GrMaterialCreateSolidColor(&m_color);
                    FrameContentAddMaterial(id, &face, solid, {1, 1}, {0, 0}, LAYER_FACE, nullptr);
                    GrMaterialClose(solid);
                }
                if (m_emblem)
                    FrameContentAddMaterial(id, &face, m_emblem, {1, 1}, {0, 0}, LAYER_FACE, nullptr);
            }
        }
        if (!IsSpawn(id) && s_btnImageList && (paint->layers & (1u << LAYER_FRAME))) {
            uint32_t image = IMAGE_NORMAL;
            // Checked outranks the rest. With the hover-face style the pushed state is not looked
            // at, so the pushed image appears only on buttons without that style.
            if (Checked(id))
                image = IMAGE_CHECKED;
            else if (FrameTestStyles(id, BUTTON_STYLE_HOVER_FACE))
                image = FrameIsMouseOver(id) ? IMAGE_OVER : IMAGE_NORMAL;
            else if (Pushed(id))
                image = IMAGE_PUSHED;
            FrameContentAddImage(id, &rim, s_btnImageList, image, LAYER_FRAME, nullptr);
        }
        // Uses the face rectangle, so the highlight grows along with a checked button.
        if (s_highlightImageList && (paint->layers & (1u << LAYER_HIGHLIGHT)) && FrameIsMouseOver(id))
            FrameContentAddImage(id, &face, s_highlightImageList, 0, LAYER_HIGHLIGHT, nullptr);
    }

    void OnMeasure(const FrameMsgMeasure *m) override {
        m->size[0] = BUTTON_SIZE;
        m->size[1] = BUTTON_SIZE;
    }

    static uint32_t TeamColorId(uint32_t partyId) {
        const uint32_t color = MissionCliPartyGetTeamColor(partyId);
        return color ? color : NO_TEAM_COLOR;
    }

private:
    // One class serves both kinds of button; the child code tells them apart.
    static bool IsSpawn(FrameId id) { return FrameGetChildCode(id) == PT_OBS_SPAWN_BUTTON; }
    // The checked and pushed states live in the engine button and are asked for by message. The
    // local starts at 0, so a question left unanswered reads as no.
    static bool Checked(FrameId id) {
        uint32_t checked = 0;
        FrameSendMsg(id, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
        return checked != 0;
    }
    static bool Pushed(FrameId id) {
        uint32_t pushed = 0;
        FrameSendMsg(id, CTLBTN_MSG_IS_PUSHED, nullptr, &pushed);
        return pushed != 0;
    }
    static bool Pressed(FrameId id) { return Checked(id) || Pushed(id); }

    // Shared by Build, OnDestroy and the destructor. It also marks the color as unset, so the face
    // stays bare until the next Build.
    void Clear() {
        if (m_emblem)
            GrMaterialClose(m_emblem);
        m_emblem = nullptr;
        m_built = false;
    }

    // Has a meaning only while m_built is true.
    uint32_t m_color = 0;
    bool m_built = false;
    // Owned by this object and closed in Clear.
    HGrMaterial m_emblem = nullptr;
    bool m_acquired = false;
};

// ------------------------------------------------------------ party switch
class CPtObserveSwitch : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        const std::vector<uint32_t> parties = GameParties("Observer switch");
        for (const uint32_t party : parties) {
            // Child codes are party + 1, so that a party's code is above 0, as OnNotify expects:
            // party 3 gets code 4, and code 4 leads back to party 3.
            if (FrameGetChild(id, int32_t(party + 1))) {
                LogMsgA(2, "Observer switch: party %u listed twice", party);
                continue;
            }
            const FrameId button =
                FrameCreate(id, PT_OBS_BUTTON_STYLES, int32_t(party + 1), PtObserveButtonProc, 0, nullptr);
            if (!button)
                continue;
            FrameSendMsg(button, PT_OBS_BUTTON_MSG_BUILD, FrameMsgFromValue(int32_t(party)), nullptr);
            SetTip(button, PtPartyGetName(party));
        }
        // Selects the first party without notifying the parent, which has to ask for the current
        // party after creating the switch.
        if (!parties.empty())
            Select(parties.front());
        // Created after the party buttons, and also when there are no parties.
        if (const FrameId spawn =
                FrameCreate(id, PT_OBS_SPAWN_STYLES, PT_OBS_SPAWN_BUTTON, PtObserveButtonProc, 0, nullptr))
            SetTip(spawn, TextEncodeId(PT_OBS_TEXT_SPAWN_TIP));
    }

    // Moves the check mark from the old button to the new one and tells nobody; callers that need
    // the parent to know must notify it themselves.
    void Select(uint32_t party) {
        if (party == m_current)
            return;
        const FrameId id = ThisFrame();
        if (const FrameId old = m_current ? FrameGetChild(id, int32_t(m_current + 1)) : 0) {
            FrameSendMsg(old, CTLBTN_MSG_SET_CHECKED, FrameMsgFromValue(0), nullptr);
            // The checked button is drawn 4 units past its own rectangle, so it sits on layer 1
            // and returns to 0 when it loses the mark.
            FrameSetLayer(old, 0);
        }
        // Set before the check message goes out: should the button answer with a checked
        // notification, the nested Select finds the party already current and returns.
        m_current = party;
        if (const FrameId now = FrameGetChild(id, int32_t(party + 1))) {
            FrameSendMsg(now, CTLBTN_MSG_SET_CHECKED, FrameMsgFromValue(1), nullptr);
            FrameSetLayer(now, 1);
        }
    }

    void OnNotify(const FrameMsgNotify *n) override {
        const FrameId id = ThisFrame();
        if (n->childCode == PT_OBS_SPAWN_BUTTON) {
            if (n->notifyCode != CTLBTN_NOTIFY_CLICK)
                return;
            FramePoint pos{};
            FrameSize size{};
            FrameGetPlacement(n->childId, &pos, &size, nullptr, nullptr);
            // The placement is relative to the switch; the receiver gets the button's rectangle in
            // root coordinates.
            const FramePoint screen = FrameMapPoint(id, pos, FrameGetRoot());
            // A local passed by address, so receivers must use or copy it before the notification
            // returns.
            const PtShowParty spawn{{screen.x, screen.y, screen.x + size.w, screen.y + size.h}, m_current};
            FrameNotifyParent(id, PT_OBS_SWITCH_NOTIFY_SPAWN, reinterpret_cast<intptr_t>(&spawn), 0);
            return;
        }
        // A click and a check lead to the same result. The parent is notified even if the party
        // was already current.
        if (n->childCode > 0 && (n->notifyCode == CTLBTN_NOTIFY_CLICK || n->notifyCode == CTLBTN_NOTIFY_CHECKED)) {
            const uint32_t party = uint32_t(n->childCode) - 1;
            Select(party);
            FrameNotifyParent(id, PT_OBS_SWITCH_NOTIFY_PARTY, intptr_t(party), 0);
        }
    }

    void OnLayout(const FrameMsgSize *size) override {
        // The first row lies at the top and further rows go below it, y growing upward. Taking a
        // cell of 32 and a width of 100, buttons land at 0, 33 and 66; the next would be at 99,
        // past the limit of 68, so it starts a new row.
        float x = 0, y = size->height - PT_OBS_BUTTON_CELL;
        for (FrameId child = FrameGetRelation(ThisFrame(), FRAME_RELATION_FIRST_CHILD, 0); child;) {
            const FrameId next = FrameGetRelation(ThisFrame(), FRAME_RELATION_NEXT_CHILD, child);
            FrameSetRect(child, {x, y}, {PT_OBS_BUTTON_CELL, PT_OBS_BUTTON_CELL});
            x += PT_OBS_BUTTON_CELL + (next && FrameGetChildCode(next) == PT_OBS_SPAWN_BUTTON ? 8.0f : 1.0f);
            if (x > size->width - PT_OBS_BUTTON_CELL) {
                x = 0;
                y -= PT_OBS_BUTTON_ROW;
            }
            child = next;
        }
    }

    // Repeats the layout's walk without placing anything, so gaps and wrapping must be changed in
    // both together.
    void OnMeasure(const FrameMsgMeasure *m) override {
        float sum = 0, width = 0;
        uint32_t rows = 0;
        for (FrameId child = FrameGetRelation(ThisFrame(), FRAME_RELATION_FIRST_CHILD, 0); child;) {
            const FrameId next = FrameGetRelation(ThisFrame(), FRAME_RELATION_NEXT_CHILD, child);
            // Measured before the trailing gap is added: three cells of 32 give 98, not 99. Laid
            // out at 98, the third still fits, as 66 does not exceed 98 - 32.
            width = std::max(width, sum + PT_OBS_BUTTON_CELL);
            // The wider gap goes before the spawn button, as the layout puts it.
            sum += PT_OBS_BUTTON_CELL + (next && FrameGetChildCode(next) == PT_OBS_SPAWN_BUTTON ? 8.0f : 1.0f);
            // Wraps only if another button follows, so a full last row does not add an empty one.
            if (next && sum > m->maxWidth - PT_OBS_BUTTON_CELL) {
                sum = 0;
                ++rows;
            }
            child = next;
        }
        m->size[0] = width;
        m->size[1] = PT_OBS_BUTTON_CELL + PT_OBS_BUTTON_ROW * float(rows);
    }

    // 0 until a party is selected. PtObserveSwitchProc reads it from outside the class.
    uint32_t m_current = 0;
};

// ------------------------------------------------------------ observer view
class CPtObserve : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        const FrameId sw = FrameCreate(id, SWITCH_STYLES, PT_OBS_CHILD_SWITCH, PtObserveSwitchProc, 0, nullptr);
        uint32_t party = 0;
        // The switch chose its first party silently during its own creation, so the view asks for
        // it here.
        if (sw)
            FrameSendMsg(sw, PT_OBS_SWITCH_MSG_CURRENT, nullptr, &party);
        Show(party);
    }

    // A view without a party keeps no roster.
    void Show(uint32_t party) {
        const FrameId id = ThisFrame();
        if (!party) {
            LogMsgA(2, "Observer view: no party to show");
            return;
        }
        // The old view has to go first, because the new one takes the same child code.
        if (const FrameId old = FrameGetChild(id, PT_OBS_CHILD_VIEW))
            FrameDestroy(old);
        // The party id is the create parameter of the roster page. The description is a local, so
        // the view must read it while it is being created.
        const CtlViewChild page{PAGE_STYLES, PtRosterProc, party};
        FrameCreate(id, VIEW_STYLES, PT_OBS_CHILD_VIEW, UiCtlViewProc, reinterpret_cast<uintptr_t>(&page), nullptr);
        // Sent on the first display during creation as well as on later switches.
        FrameNotifyParent(id, PT_OBS_NOTIFY_PARTY, intptr_t(party), 0);
    }

    // Returns 1 for a request it carried out, and 0 for an unknown message or missing arguments.
    int32_t ClassMsg(uint32_t msgId, const void *msg, void *out) {
        const FrameId id = ThisFrame();
        if (msgId == PT_OBS_MSG_LIST_HEIGHT) {
            if (!out)
                return 0;
            // The height loses its fraction, 50.8 becoming 50, and is 0 while there is no view.
            const FrameId view = FrameGetChild(id, PT_OBS_CHILD_VIEW);
            *static_cast<uint32_t *>(out) = view ? uint32_t(FrameGetPreferredSize(view, 0, 0).h) : 0;
            return 1;
        }
        if (msgId == PT_OBS_MSG_SHOW_PARTY) {
            const FrameId sw = FrameGetChild(id, PT_OBS_CHILD_SWITCH);
            if (!sw || !msg)
                return 0;
            FrameSendMsg(sw, PT_OBS_SWITCH_MSG_SELECT, msg, nullptr);
            // Selecting by message does not notify, so the view reads the result back and shows it
            // itself.
            uint32_t party = 0;
            FrameSendMsg(sw, PT_OBS_SWITCH_MSG_CURRENT, nullptr, &party);
            Show(party);
            return 1;
        }
        return 0;
    }

    void OnNotify(const FrameMsgNotify *n) override {
        const FrameId id = ThisFrame();
        if (n->childCode == PT_OBS_CHILD_SWITCH) {
            if (n->notifyCode == PT_OBS_SWITCH_NOTIFY_PARTY)
                Show(uint32_t(n->param1));
            else if (n->notifyCode == PT_OBS_SWITCH_NOTIFY_SPAWN)
                FrameNotifyParent(id, PT_OBS_NOTIFY_SPAWN, n->param1, 0);
        } else if (n->childCode == PT_OBS_CHILD_VIEW && uint32_t(n->notifyCode) == PT_VIEW_NOTIFY_RESIZED) {
            // Starts at 0, so without an answer the resize stays here; the parent hears of it only
            // when the content changed.
            uint32_t changed = 0;
            FrameSendMsg(n->childId, PT_ROSTER_MSG_CHANGED, nullptr, &changed);
            if (changed)
                FrameNotifyParent(id, PT_OBS_NOTIFY_RESIZE, 0, 0);
        }
    }

    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        // The space still free. The switch takes its height from the top, then the gap is cut off,
        // then the view fills the rest, so these steps depend on their order.
        FrameRect m{0, 0, size->width, size->height};
        if (const FrameId sw = FrameGetChild(id, PT_OBS_CHILD_SWITCH)) {
            P params{};
            FrameMarginsPlace(sw, P::TOP | P::LEFT | P::CONSUME_V, &m, &params);
        }
        FrameMarginsShrink(PT_OBS_GAP, P::TOP, &m);
        if (const FrameId view = FrameGetChild(id, PT_OBS_CHILD_VIEW))
            FrameMarginsPlace(view, P::TOP | P::FILL_H | P::FILL_V, &m, nullptr);
    }

    void OnMeasure(const FrameMsgMeasure *m) override {
        const FrameId id = ThisFrame();
        // The gap and the children's heights add up, while the width is that of the wider child.
        float w = 0, h = PT_OBS_GAP;
        for (const int32_t code : {PT_OBS_CHILD_SWITCH, PT_OBS_CHILD_VIEW}) {
            if (const FrameId child = FrameGetChild(id, code)) {
                const FrameSize s = FrameGetPreferredSize(child, m->maxWidth, 0);
                w = std::max(w, s.w);
                h += s.h;
            }
        }
        m->size[0] = w;
        m->size[1] = h;
    }
};

// ------------------------------------------------------------ HUD panel
class CPtObservedPanel : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        // Stays hidden until a broadcast names at least one known party.
        FrameShow(id, 0);
        FrameRegisterMsg(id, FRAME_MSG_MOUSE_OVER_CHANGED);
        FrameRegisterMsg(id, UI_MSG_OBSERVED_TEAMS);
        // Called after the registrations, so that a broadcast sent from within this call would
        // reach the panel.
        CharCliObserverUpdate();
    }

    void OnUiMsg(uint32_t msgId, const void *msg) {
        const FrameId id = ThisFrame();
        if (msgId == FRAME_MSG_MOUSE_OVER_CHANGED) {
            const FrameId over = msg ? static_cast<const FrameMsgMouseOverChanged *>(msg)->newId : 0;
            // True for the panel itself or anything inside it; with no frame under the mouse it
            // becomes false.
            m_focusInside = over && (over == id || FrameIsAncestor(id, over));
            return;
        }
        // Broadcasts that arrive while the mouse is inside are dropped, not kept, so the rosters
        // stay put under the pointer until a later broadcast.
        if (msgId != UI_MSG_OBSERVED_TEAMS || m_focusInside)
            return;
        const auto *teams = static_cast<const CharCliObservedTeams *>(msg);
        if (!teams)
            return;
        // A count of 0 without an array is valid and goes on to hide the panel.
        if (teams->count && !teams->tokens) {
            LogMsgA(2, "Observed parties: %u team tokens without their array", teams->count);
            return;
        }
        std::vector<uint32_t> parties;
        for (uint32_t i = 0; i < teams->count; ++i) {
            // Tokens without a party are left out without a log line.
            if (const uint32_t party = MissionCliPartyFind(teams->tokens[i], 0))
                parties.push_back(party);
        }
        FrameShow(id, parties.empty() ? 0 : 1);
        if (parties.empty()) {
            m_parties.clear();
            FrameInvalidateLayout(id);
        } else if (parties != m_parties) {
            // Reached only if the list differs, and order counts: 3, 5 is not 5, 3. The rosters
            // themselves are made in the layout this asks for.
            m_parties = std::move(parties);
            FrameInvalidateLayout(id);
            FrameNotifyParent(id, 0x7FFFFFFF, 0, 0);
        }
    }

    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        // Rounds up, so columns may come out narrower than the minimum: with a width of 500 and a
        // minimum of 200 there are three, about 167 wide.
        const auto columns = uint32_t(std::ceil(size->width / PT_HUD_COLUMN_MIN));
        // Parties beyond the column count get no roster in this pass.
        const uint32_t n = std::min(uint32_t(m_parties.size()), columns);
        // Slots hold the panel's rosters in their shown order; rosters not in
        // use keep their slot so that a newcomer takes a leaver's place.
        std::vector<bool> inUse(m_slots.size(), false);
        // Gives the slot index, or m_slots.size() when the roster has no slot.
        auto slotOf = [&](FrameId roster) {
            return uint32_t(std::find(m_slots.begin(), m_slots.end(), roster) - m_slots.begin());
        };
        // Marks the rosters that stay before anything is inserted; the second loop needs to know
        // which slots are free.
        for (uint32_t i = 0; i < n; ++i)
            if (const FrameId r = FrameGetChild(id, PT_HUD_ROSTER_CODE + int32_t(m_parties[i])))
                if (slotOf(r) < m_slots.size())
                    inUse[slotOf(r)] = true;
        bool changed = false;
        size_t running = 0;
        for (uint32_t i = 0; i < n; ++i) {
            FrameId roster = FrameGetChild(id, PT_HUD_ROSTER_CODE + int32_t(m_parties[i]));
            // A roster already on show keeps its slot, whatever its position in the party list.
            if (roster && FrameIsShown(roster) && slotOf(roster) < m_slots.size())
                continue;
            if (!roster) {
                // Created hidden; the visibility pass further down shows it once it has a slot.
                roster = FrameCreate(id, PT_HUD_ROSTER_STYLES | FRAME_STYLE_HIDDEN,
                                     PT_HUD_ROSTER_CODE + int32_t(m_parties[i]), PtRosterProc, m_parties[i], nullptr);
                if (!roster)
                    continue;
                changed = true;
            }
            const uint32_t old = slotOf(roster);
            if (old < m_slots.size()) {
                // A hidden roster coming back is taken out and inserted again. Both vectors change
                // together to stay parallel, and the running index steps back if an earlier slot
                // vanished.
                m_slots.erase(m_slots.begin() + old);
                inUse.erase(inUse.begin() + old);
                if (old < running)
                    --running;
            }
            // Finds the first free slot and inserts in front of it. With slots A, B, C and parties
            // A, C, D, slot B is free, so the order becomes A, D, B, C and D appears where B was.
            while (running < m_slots.size() && inUse[running])
                ++running;
            m_slots.insert(m_slots.begin() + long(running), roster);
            inUse.insert(inUse.begin() + long(running), true);
            ++running;
        }
        // Rosters that drop out are hidden, not destroyed, and can be shown again when their party
        // returns.
        for (size_t i = 0; i < m_slots.size(); ++i) {
            if (bool(FrameIsShown(m_slots[i])) != inUse[i]) {
                FrameShow(m_slots[i], inUse[i] ? 1 : 0);
                changed = true;
            }
        }
        if (changed)
            FrameNotifyParent(id, 0x7FFFFFFF, 0, 0);
        // Guards the division below; hiding the rosters above still had to happen.
        if (!n)
            return;
        const float w = size->width / float(n);
        float x = 0;
        for (size_t i = 0; i < m_slots.size(); ++i) {
            if (!inUse[i])
                continue;
            const float h = FrameGetPreferredSize(m_slots[i], w, 0).h;
            // The tops line up at the panel's upper edge, so rosters of different heights hang
            // from a common line.
            FrameSetRect(m_slots[i], {x, size->height - h}, {w, h});
            x += w + PT_HUD_ROSTER_GAP;
        }
    }

    void OnMeasure(const FrameMsgMeasure *m) override {
        // Asks for the maximum column width per party, limited to what is offered.
        m->size[0] = std::min(PT_HUD_COLUMN_MAX * float(m_parties.size()), m->maxWidth);
        float h = 0;
        // Hidden rosters keep their slots but do not count toward the height.
        for (const FrameId roster : m_slots)
            if (FrameIsShown(roster))
                h = std::max(h, FrameGetPreferredSize(roster, 0, 0).h);
        m->size[1] = h;
    }

    void OnDestroy() override { m_slots.clear(); }

private:
    std::vector<uint32_t> m_parties;
    // Frame ids in display order from left to right, hidden rosters included.
    std::vector<FrameId> m_slots;
    bool m_focusInside = false;
};

// ------------------------------------------------------------ HUD frame
struct Hud {
    FrameId frame;
    // Which half of the parent holds the frame's centre. Both flags start false, which puts the
    // panel in the upper right corner until the first move message says otherwise.
    bool lowerHalf;
    bool leftHalf;
};

}  // namespace

uint32_t PtObserveButtonTeamColor(uint32_t partyId) {
    const uint32_t color = MissionCliPartyGetTeamColor(partyId);
    // Replaces the alpha with full opacity: 0x00123456 becomes 0xFF123456.
    return 0xFF000000 | (ConstColorGetTeamColor(color ? color : NO_TEAM_COLOR) & 0x00FFFFFF);
}

int32_t PtObserveButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        // The face is all ours: the engine button draws no box under it.
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->baseProc = CtlBtnProc;
        *base->styles |= CTLBTN_STYLE_NO_BOX;
        return 0;
    }
    case FRAME_MSG_PAINT:
        if (hdr->param && *hdr->param && msg)
            UiCtlInstancePtr<CPtObserveButton>(hdr)->OnRebuildContent(static_cast<const FrameMsgPaint *>(msg));
        return 0;
    case PT_OBS_BUTTON_MSG_BUILD:
        // The party id travels as the message value itself, not behind a pointer.
        if (hdr->param && *hdr->param)
            UiCtlInstancePtr<CPtObserveButton>(hdr)->Build(uint32_t(FrameMsgValue(msg)));
        return 0;
    default:
        break;
    }
    return UiCtlInstanceProc<CPtObserveButton>(hdr, msg, out);
}

int32_t PtObserveSwitchProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Before the instance exists, both messages fall through to the general instance handling.
    if ((hdr->msgId == PT_OBS_SWITCH_MSG_CURRENT || hdr->msgId == PT_OBS_SWITCH_MSG_SELECT) && hdr->param &&
        *hdr->param) {
        auto *self = UiCtlInstancePtr<CPtObserveSwitch>(hdr);
        if (hdr->msgId == PT_OBS_SWITCH_MSG_CURRENT) {
            if (!out) {
                LogMsgA(2, "Observer switch: current party asked without an answer");
                return 0;
            }
            *static_cast<uint32_t *>(out) = self->m_current;
        } else if (msg) {
            // Takes the party id alone; the rectangle in the message is not used here.
            self->Select(static_cast<const PtShowParty *>(msg)->partyId);
        }
        return 0;
    }
    return UiCtlInstanceProc<CPtObserveSwitch>(hdr, msg, out);
}

int32_t PtObserveProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Ids from FRAME_MSG_EX upward end in ClassMsg once the instance exists, so unknown ones
    // return 0 there and go no further.
    if (hdr->msgId >= FRAME_MSG_EX && hdr->param && *hdr->param)
        return UiCtlInstancePtr<CPtObserve>(hdr)->ClassMsg(hdr->msgId, msg, out);
    return UiCtlInstanceProc<CPtObserve>(hdr, msg, out);
}

int32_t PtObservedPartiesPanelProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Routes the broadcasts and the mouse-over change to OnUiMsg; what comes before the instance
    // exists takes the ordinary path.
    if ((hdr->msgId >= 0x10000000 || hdr->msgId == FRAME_MSG_MOUSE_OVER_CHANGED) && hdr->param && *hdr->param) {
        UiCtlInstancePtr<CPtObservedPanel>(hdr)->OnUiMsg(hdr->msgId, msg);
        return 0;
    }
    return UiCtlInstanceProc<CPtObservedPanel>(hdr, msg, out);
}

int32_t PtObservedPartiesHudProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId frame = hdr->frameId;
    Hud *hud = hdr->param ? reinterpret_cast<Hud *>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        if (hdr->param && !*hdr->param) {
            *hdr->param = reinterpret_cast<uintptr_t>(new Hud{frame, false, false});
            FrameSetMouseFlags(frame, 0, 0xFFFFFFFF);
            FrameRegisterMsg(frame, UI_MSG_PARTY_OBSERVE);
        }
        break;
    case FRAME_MSG_DESTROY:
        delete hud;
        if (hdr->param)
            *hdr->param = 0;
        break;
    case UI_MSG_PARTY_OBSERVE:
        // Repeated observe messages find the panel in place and do nothing.
        if (!FrameGetChild(frame, PT_HUD_CHILD_PANEL))
            if (const FrameId panel = FrameCreate(frame, PANEL_STYLES, PT_HUD_CHILD_PANEL, PtObservedPartiesPanelProc,
                                                  0, nullptr))
                FramePushClass(panel, UiCtlPanelProc, PANEL_CLASS_PARAM);
        return 0;
    case FRAME_MSG_MOVED:
        if (hud && msg) {
            const auto *m = static_cast<const FrameMsgMoved *>(msg);
            // Compares centres, y growing upward: in a parent 600 high, a frame at 100 with height
            // 200 has its centre at 200, below 300, and counts as lower. A centre exactly in the
            // middle counts as upper and right.
            const bool lower = m->parentHeight / 2 > m->y + m->height / 2;
            const bool left = m->x + m->width / 2 < m->parentWidth / 2;
            // Moves within the same quarter leave the panel's corner unchanged, so no new layout
            // is asked for.
            if (lower != hud->lowerHalf || left != hud->leftHalf) {
                hud->lowerHalf = lower;
                hud->leftHalf = left;
                FrameInvalidateLayout(frame);
            }
        }
        break;
    case FRAME_MSG_SIZE:
        if (hud && msg) {
            const auto *size = static_cast<const FrameMsgSize *>(msg);
            if (const FrameId panel = FrameGetChild(frame, PT_HUD_CHILD_PANEL)) {
                // The panel keeps its preferred size and sits in the corner of the frame that
                // matches its quarter of the parent: in the right half, a panel of 250 in a width
                // of 400 starts at 150.
                const FrameSize s = FrameGetPreferredSize(panel, size->width, 0);
                FrameSetRect(panel,
                             {hud->leftHalf ? 0 : size->width - s.w, hud->lowerHalf ? 0 : size->height - s.h}, s);
            }
        }
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
