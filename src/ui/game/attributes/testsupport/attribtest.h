// The attributes window's fixture: the service-window fixture (frame system
// with the packed forms, the real character client on a wire or on the
// loopback game server, the controlled character ME) with the character's
// attributes, statistics and titles described through the server's own
// messages, and helpers that find the window's and the list's parts.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "agentview/avchardata.h"
#include "char/cli/charcliattrib.h"
#include "char/cli/charclictx.h"
#include "char/cli/charclistat.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/attributes/attrib.h"
#include "ui/game/testsupport/gmtestvendor.h"

class AttribTest : public GmTestVendor {
protected:
    // Profession 5 owns attributes 0-3, 0 only for its primary.
    static constexpr uint32_t PROFESSION = 5;

    void SetUp() override {
        GmTestVendor::SetUp();
        MissionCliContextGet()->map = MISSION_MAP_OUTPOST;
        MissionCliContextGet()->missionId = 0;
        MissionCliContextGet()->playerId = PLAYER;
        AttribSetLastPage(ATTRIB_PAGE_FACTIONS);
    }
    void TearDown() override {
        FrameDestroyChildren(parent);
        for (CharCliStat &s : CharCliContextGet()->stat)
            s = {0, 0};
        GmTestVendor::TearDown();
    }

    // The server describes ME's attribute points and professions.
    void Attributes(uint32_t points, uint32_t primary = PROFESSION, uint32_t secondary = 0) {
        ServerChar(56, {ME, points, 100});
        ServerChar(184, {ME, primary, secondary, 0});
    }
    void Rank(uint32_t attrib, uint32_t base, uint32_t value) { ServerChar(60, {ME, attrib, base, value}); }
    void Points(uint32_t points) { ServerChar(57, {ME, points}); }
    // A statistic as the character client reports a change of it.
    static void Stat(uint32_t stat, int32_t value) {
        CharCliContextGet()->stat[stat] = {value, value};
        FrameBroadcastMsg(UI_MSG_STAT_CHANGED, reinterpret_cast<const void *>(uintptr_t(stat)), nullptr);
    }

    // ---------------------------------------------------------------- list
    FrameId OpenList(uint32_t agent = ME, uint32_t styles = 0) {
        const FrameId list = FrameCreate(parent, styles, 40, AttribListProc, 0, nullptr);
        FrameSetRect(list, {0, 0}, {300, 400});
        FrameSendMsg(list, ATTRIB_LIST_MSG_AGENT, FrameMsgFromValue(int32_t(agent)), nullptr);
        return list;
    }
    static std::vector<int32_t> RowCodes(FrameId list) {
        std::vector<int32_t> codes;
        const FrameId rows = AttribListGetRows(list);
        for (FrameId r = FrameGetRelation(rows, FRAME_RELATION_FIRST_CHILD, 0); r;
             r = FrameGetRelation(rows, FRAME_RELATION_NEXT_CHILD, r))
            codes.push_back(FrameGetChildCode(r));
        return codes;
    }
    static FrameId Row(FrameId list, uint32_t attrib) {
        return CtlFrameListGetItemFrameId(AttribListGetRows(list), int32_t(attrib));
    }
    // A row's button object (ATTRIB_ROW_CHILD_DEC or _INC) and its push button.
    static FrameId Holder(FrameId list, uint32_t attrib, int32_t code) { return FrameGetChild(Row(list, attrib), code); }
    static FrameId Button(FrameId list, uint32_t attrib, int32_t code) {
        return FrameGetChild(Holder(list, attrib, code), ATTRIB_BTN_CHILD_BUTTON);
    }
    static FrameId Level(FrameId list, uint32_t attrib) {
        return FrameGetChild(Holder(list, attrib, ATTRIB_ROW_CHILD_LEVEL), ATTRIB_LEVEL_CHILD_TEXT);
    }
    static uint32_t Color(FrameId label) {
        uint32_t color = 0;
        FrameSendMsg(label, CTLTEXT_MSG_GET_COLOR, nullptr, &color);
        return color;
    }
    static bool EndsWith(const Words &all, const Words &tail) {
        return all.size() >= tail.size() && std::equal(tail.begin(), tail.end(), all.end() - long(tail.size()));
    }
    static bool Contains(const Words &all, const Words &part) {
        return std::search(all.begin(), all.end(), part.begin(), part.end()) != all.end();
    }

    // -------------------------------------------------------------- window
    FrameId OpenWindow() {
        window = FrameCreate(parent, 0x20, int32_t(GM_DIALOG_CHILD_FIRST + 8), AttribFrameProc, 0, u"Attributes");
        FrameSetRect(window, {100, 100}, {320, 480});
        FrameLayoutUpdate();
        return window;
    }
    FrameId Tabs() const { return FrameGetChild(window, ATTRIB_CHILD_TABS); }
    FrameId TabPage(int32_t code) const { return CtlPageGetPageFrame(Tabs(), code); }
    int32_t SelectedTab() const {
        int32_t page = -1;
        FrameSendMsg(Tabs(), CTL_PAGE_MSG_GET_SELECTED, nullptr, &page);
        return page;
    }
    // The player picks a tab, as the page control reports it.
    void ChooseTab(int32_t code) {
        FrameSendMsg(Tabs(), CTL_PAGE_MSG_SELECT, FrameMsgFromValue(code), nullptr);
        FrameNotifyParent(Tabs(), CTL_PAGE_NOTIFY_SELECTED, code, 0);
    }
};
