/*
 * Drives the observer's party window and the observed-parties HUD through frame messages, then
 * checks the frames, placements and log lines that result. The fixture builds a test party world
 * and sets the observer flag before a test makes frames, and undoes both after the frames are
 * gone. Window tests open the party window and work through its observer child, while switch tests
 * make the switch on its own. HUD tests open the HUD, broadcast a list of team tokens, run Update
 * and read the rosters back from the panel. Coordinates are relative to the parent, with y growing
 * upwards.
 */
#include "ui/game/party/ptobserve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "char/cli/charclimorale.h"
#include "const/programmer/constcolor.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlview.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frnonclient.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/view/gmview.h"
#include "ui/game/party/ptwindow.h"
#include "ui/game/testsupport/gmtestparty.h"

namespace {

class PtObserveTest : public CtlTest {
protected:
    // The order matters: the party world and the observer flag are in place before a test body
    // makes its first frame.
    void SetUp() override {
        CtlTest::SetUp();
        party = std::make_unique<GmTestParty>();
        GmTestParty::GameMap();
        MissionCliContextGet()->playerFlags |= PLAYER_FLAG_OBSERVER;
    }
    void TearDown() override {
        // Frames go first, while the party world and the observer flag still exist. A handle may
        // be 0 because the test never opened that frame, or stale because the test destroyed it,
        // so both are checked.
        for (FrameId f : {window, hud})
            if (f && FrameIsValid(f))
                FrameDestroy(f);
        MissionCliContextGet()->playerFlags &= ~PLAYER_FLAG_OBSERVER;
        party.reset();
        CtlTest::TearDown();
    }
    // Teams 4 (red), 6 and 8, tokens 40, 60, 80.
    static void ThreeTeams() {
        // The arguments are party id, team colour, name and token. Party 8 has colour 0, meaning
        // none, which the colour test relies on.
        GmTestParty::SetTeam(4, 2, u"Reds", 40);
        GmTestParty::SetTeam(6, 3, u"Blues", 60);
        GmTestParty::SetTeam(8, 0, u"Plain", 80);
    }
    bool Logged(const std::string &part) {
        for (const std::string &line : party->world->TakeLog())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    // Turns position and size into edges in the parent's space, not the screen's. A rectangle from
    // here has to go through FrameMapPoint before it can be compared with screen coordinates.
    static FrameRect Rect(FrameId f) {
        FramePoint pos{};
        FrameSize size{};
        FrameGetPlacement(f, &pos, &size, nullptr, nullptr);
        return {pos.x, pos.y, pos.x + size.w, pos.y + size.h};
    }
    // The tokens are taken by value so that the array behind the pointer lives until the broadcast
    // returns. An empty list is sent as count 0 with a null pointer.
    static void Teams(std::vector<uint32_t> tokens) {
        const CharCliObservedTeams teams{uint32_t(tokens.size()), tokens.empty() ? nullptr : tokens.data()};
        FrameBroadcastMsg(UI_MSG_OBSERVED_TEAMS, &teams, nullptr);
    }
    FrameId Panel() { return FrameGetChild(hud, PT_HUD_CHILD_PANEL); }
    // The panel's shown rosters as {party, x, width}, left to right.
    struct Shown {
        uint32_t party;
        float x, w;
        // Compares the floats exactly, so two equal lists mean that no roster moved or changed
        // width at all.
        bool operator==(const Shown &) const = default;
    };
    std::vector<Shown> Rosters() {
        std::vector<Shown> shown;
        for (FrameId c = FrameGetRelation(Panel(), FRAME_RELATION_FIRST_CHILD, 0); c;
             c = FrameGetRelation(Panel(), FRAME_RELATION_NEXT_CHILD, c)) {
            // The panel may have other or hidden children; only codes from PT_HUD_ROSTER_CODE up
            // are rosters. Code 0x1000004, for example, is the roster of party 4.
            if (!FrameIsShown(c) || FrameGetChildCode(c) < PT_HUD_ROSTER_CODE)
                continue;
            const FrameRect r = Rect(c);
            shown.push_back({uint32_t(FrameGetChildCode(c) - PT_HUD_ROSTER_CODE), r.x0, r.x1 - r.x0});
        }
        // Child order need not be screen order, so the list is sorted by left edge.
        std::sort(shown.begin(), shown.end(), [](const Shown &a, const Shown &b) { return a.x < b.x; });
        return shown;
    }
    FrameId OpenHud(FrameRect rect) {
        hud = Make(PtObservedPartiesHudProc, 0, rect, 0, 88);
        // Broadcast only once the HUD exists, so that the HUD is there to receive it.
        FrameBroadcastMsg(UI_MSG_PARTY_OBSERVE, nullptr, nullptr);
        return hud;
    }

    std::unique_ptr<GmTestParty> party;
    FrameId window = 0;
    FrameId hud = 0;
};

TEST_F(PtObserveTest, TheSwitchLaysButtonsInRowsWithAWiderGapBeforeTheSpawnButton) {
    ThreeTeams();
    struct Case {
        float width;
        float measuredW, measuredH;
        std::vector<FramePoint> at;  // three party buttons, then the spawn button
    };
    // At 200 units the party buttons step by 25 to x 0, 25 and 50. The spawn button stands at 82
    // instead of 75, so the row measures 82 + 24 = 106. At 48 units the next x, 25, is already
    // past 48 - 24 = 24, so each button gets its own row and the spawn button starts at 0 without
    // the wider gap. Four rows measure 3 * 25 + 24 = 99. Rows fill from the top: 100 - 24 = 76,
    // then down by 25.
    const Case cases[] = {
        {200, 106, 24, {{0, 76}, {25, 76}, {50, 76}, {82, 76}}},
        // 48 units: a row holds one button before x passes 24.
        {48, 24, 99, {{0, 76}, {0, 51}, {0, 26}, {0, 1}}},
    };
    for (const Case &c : cases) {
        const FrameId sw = Make(PtObserveSwitchProc, 0, {0, 0, c.width, 100});
        const FrameSize measured = FrameGetPreferredSize(sw, c.width, 0);
        EXPECT_EQ(measured.w, c.measuredW) << c.width;
        EXPECT_EQ(measured.h, c.measuredH) << c.width;
        Update();
        // A party button's code is its party id + 1, so parties 4, 6 and 8 have codes 5, 7 and 9.
        const int32_t codes[] = {5, 7, 9, PT_OBS_SPAWN_BUTTON};
        for (size_t i = 0; i < 4; ++i) {
            const FrameRect r = Rect(FrameGetChild(sw, codes[i]));
            EXPECT_EQ(r.x0, c.at[i].x) << c.width << " child " << i;
            EXPECT_EQ(r.y0, c.at[i].y) << c.width << " child " << i;
            EXPECT_EQ(r.x1 - r.x0, PT_OBS_BUTTON_CELL);
        }
        FrameDestroy(sw);
    }
}

TEST_F(PtObserveTest, TheViewShowsTheFirstPartyAndFollowsTheSwitch) {
    ThreeTeams();
    GmTestParty::SetTeam(0, 0, u"Lost", 99);  // a token without a party
    window = Make(PtFrameProc, 0, {0, 0, 240, 300}, 0, CONTROL_PARTY_MAIN);
    const FrameId observer = FrameGetChild(window, PT_CHILD_OBSERVER);
    ASSERT_TRUE(observer);
    const FrameId sw = FrameGetChild(observer, PT_OBS_CHILD_SWITCH);
    EXPECT_TRUE(Logged("team token 99 has no party"));
    // The observer keeps the shown party in its user data. Party 4 is the first with a team; token
    // 99 leaves only a log line.
    EXPECT_EQ(FrameGetUserData(observer), 4);
    EXPECT_EQ(std::u16string(FrameGetTitleCoded(window)), std::u16string(PtPartyGetName(4)));
    const FrameId page = CtlViewGetPage(FrameGetChild(observer, PT_OBS_CHILD_VIEW));
    ASSERT_TRUE(page);
    EXPECT_TRUE(FrameHasClass(page, PtRosterProc));

    auto checked = [&](int32_t code) {
        uint32_t on = 0;
        FrameSendMsg(FrameGetChild(sw, code), CTLBTN_MSG_IS_CHECKED, nullptr, &on);
        return on;
    };
    EXPECT_EQ(checked(5), 1u);
    EXPECT_EQ(checked(7), 0u);

    // Picking a party shows it; picking it again shows it again.
    for (int round = 0; round < 2; ++round) {
        // The handle is taken before the click so that a changed one proves the view was rebuilt.
        // In the second round party 6 is already shown, yet the view is replaced again and its
        // button stays checked instead of toggling off.
        const FrameId before = FrameGetChild(observer, PT_OBS_CHILD_VIEW);
        FrameSendMsg(FrameGetChild(sw, 7), CTLBTN_MSG_CLICK, nullptr, nullptr);
        EXPECT_EQ(FrameGetUserData(observer), 6);
        EXPECT_NE(FrameGetChild(observer, PT_OBS_CHILD_VIEW), before) << round;
        EXPECT_EQ(checked(5), 0u);
        EXPECT_EQ(checked(7), 1u);
    }
    EXPECT_EQ(std::u16string(FrameGetTitleCoded(window)), std::u16string(PtPartyGetName(6)));

    // The party window's show message selects without a click.
    const PtShowParty show{{0, 0, 1, 1}, 8};
    // Sent to the window, not the switch, so this also checks that the request reaches both the
    // observer and the button states.
    FrameSendMsg(window, PT_MSG_SHOW_PARTY, &show, nullptr);
    EXPECT_EQ(FrameGetUserData(observer), 8);
    EXPECT_EQ(checked(9), 1u);
    EXPECT_EQ(checked(7), 0u);
}

// These are globals because a frame procedure is a plain function and cannot reach the fixture's
// fields.
PtShowParty s_spawned;
int32_t s_spawns;

// Keeps the spawn record, which lives only while its notification runs.
int32_t SpawnRecorderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        // param1 carries a pointer to the record, so it is checked for null and the record is
        // copied, not the pointer.
        if (n->notifyCode == int32_t(PT_NOTIFY_SPAWN) && n->param1) {
            s_spawned = *reinterpret_cast<const PtShowParty *>(n->param1);
            ++s_spawns;
        }
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

TEST_F(PtObserveTest, TheSpawnButtonAsksForAWindowOverItselfOnTheCurrentParty) {
    ThreeTeams();
    const FrameId holder = Make(SpawnRecorderProc, 0, {30, 40, 530, 640});
    // The holder is the window's parent, which is how the spawn notification gets to
    // SpawnRecorderProc. The offsets of both frames make screen and switch coordinates differ.
    window = Make(PtFrameProc, 0, {10, 20, 250, 320}, 0, CONTROL_PARTY_MAIN, holder);
    Update();
    const FrameId sw = FrameGetChild(FrameGetChild(window, PT_CHILD_OBSERVER), PT_OBS_CHILD_SWITCH);
    // Party 6 is picked first so that the record must carry the current party and not the initial
    // party 4.
    FrameSendMsg(FrameGetChild(sw, 7), CTLBTN_MSG_CLICK, nullptr, nullptr);
    s_spawns = 0;
    const FrameId spawn = FrameGetChild(sw, PT_OBS_SPAWN_BUTTON);
    FrameSendMsg(spawn, CTLBTN_MSG_CLICK, nullptr, nullptr);
    ASSERT_EQ(s_spawns, 1);
    EXPECT_EQ(s_spawned.partyId, 6u);
    const FrameRect local = Rect(spawn);
    const FramePoint corner = FrameMapPoint(sw, {local.x0, local.y0}, FrameGetRoot());
    EXPECT_EQ(s_spawned.rect[0], corner.x);
    EXPECT_EQ(s_spawned.rect[1], corner.y);
    EXPECT_GT(corner.x, local.x0 + 30);  // on the screen, not in the switch
    EXPECT_EQ(s_spawned.rect[2] - s_spawned.rect[0], PT_OBS_BUTTON_CELL);
    EXPECT_EQ(s_spawned.rect[3] - s_spawned.rect[1], PT_OBS_BUTTON_CELL);
    // The holder is not a fixture field, so TearDown would not destroy it. The window, its child,
    // goes first and its handle is cleared.
    FrameDestroy(window);
    window = 0;
    FrameDestroy(holder);
}

TEST_F(PtObserveTest, AGameWithoutTeamsShowsNoRoster) {
    window = Make(PtFrameProc, 0, {0, 0, 240, 300}, 0, CONTROL_PARTY_MAIN);
    const FrameId observer = FrameGetChild(window, PT_CHILD_OBSERVER);
    ASSERT_TRUE(observer);
    EXPECT_EQ(FrameGetChild(observer, PT_OBS_CHILD_VIEW), 0u);
    EXPECT_TRUE(Logged("no party to show"));
    const PtShowParty show{{0, 0, 1, 1}, 0};
    FrameSendMsg(window, PT_MSG_SHOW_PARTY, &show, nullptr);
    EXPECT_EQ(FrameGetChild(observer, PT_OBS_CHILD_VIEW), 0u);
    // Starts at 7 so that a 0 afterwards proves the observer answered the message.
    uint32_t height = 7;
    FrameSendMsg(observer, PT_OBS_MSG_LIST_HEIGHT, nullptr, &height);
    EXPECT_EQ(height, 0u);
    Update();
}

TEST_F(PtObserveTest, PartyButtonsWearTheirTeamColour) {
    ThreeTeams();
    // The expected value is fully opaque, with the low 24 bits taken from the team colour.
    EXPECT_EQ(PtObserveButtonTeamColor(4), 0xFF000000 | (ConstColorGetTeamColor(2) & 0xFFFFFF));
    EXPECT_EQ(PtObserveButtonTeamColor(8), 0xFF000000 | (ConstColorGetTeamColor(7) & 0xFFFFFF));  // none: 7
    const FrameId sw = Make(PtObserveSwitchProc, 0, {0, 0, 200, 40});
    Update();
    EXPECT_FALSE(Quads(FrameGetChild(sw, 5), 0).empty());  // the colour face
    EXPECT_FALSE(Quads(FrameGetChild(sw, PT_OBS_SPAWN_BUTTON), 0).empty());
    // Checked buttons grow by four units on every side.
    const std::vector<FrameRect> rim = Quads(FrameGetChild(sw, 5), 1);
    const std::vector<FrameRect> plain = Quads(FrameGetChild(sw, 7), 1);
    ASSERT_EQ(rim.size(), 1u);
    ASSERT_EQ(plain.size(), 1u);
    // Party 4's button is checked from the start, without a click. Four units more on the left and
    // four on the right make it 8 wider than party 6's.
    EXPECT_FLOAT_EQ((rim[0].x1 - rim[0].x0) - (plain[0].x1 - plain[0].x0), 8.0f);
}

TEST_F(PtObserveTest, TheHudFitsAsManyRostersAsColumnsOf220) {
    ThreeTeams();
    // This first HUD is opened only to read the panel's insets, which the loop adds to each width
    // so that the rosters get exactly c.width.
    OpenHud({0, 0, 500, 300});
    const FrameRect skin = FrameGetInsets(Panel());
    const float insets = skin.x0 + skin.x1;
    FrameDestroy(hud);
    struct Case {
        float width;
        std::vector<uint32_t> parties;
    };
    // At 700 units three rosters are 233.33 wide and start at 0, 237.33 and 474.67. At 400 two
    // rosters of 200 start at 0 and 204, and party 8 is left out. A roster can therefore be
    // narrower than 220, and the gaps of 4 are not taken out of the widths.
    for (const Case &c : {Case{700, {4, 6, 8}}, Case{400, {4, 6}}}) {
        // The panel's skin takes its insets from the HUD's width.
        OpenHud({0, 0, c.width + insets, 300});
        Teams({40, 60, 80});
        Update();
        ASSERT_TRUE(Panel());
        EXPECT_TRUE(FrameIsShown(Panel()));
        const std::vector<Shown> shown = Rosters();
        ASSERT_EQ(shown.size(), c.parties.size()) << c.width;
        const float w = c.width / float(c.parties.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].party, c.parties[i]);
            EXPECT_NEAR(shown[i].w, w, 0.01f);
            EXPECT_NEAR(shown[i].x, float(i) * (w + 4), 0.01f);
        }
        FrameDestroy(hud);
        hud = 0;
    }
}

TEST_F(PtObserveTest, TheHudKeepsRostersInPlaceAndGivesANewcomerTheLeaversPlace) {
    ThreeTeams();
    GmTestParty::SetTeam(10, 4, u"Greens", 100);
    OpenHud({0, 0, 700, 300});
    Teams({});
    EXPECT_FALSE(FrameIsShown(Panel()));
    Teams({40, 60, 77, 80});  // 77: no party, skipped
    Update();
    const std::vector<Shown> first = Rosters();
    ASSERT_EQ(first.size(), 3u);
    Teams({80, 40, 60});  // the same parties in another order
    Update();
    EXPECT_EQ(Rosters(), first);
    Teams({40, 100, 80});  // 6 leaves, 10 comes
    Update();
    std::vector<Shown> now = Rosters();
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ((std::vector<uint32_t>{now[0].party, now[1].party, now[2].party}), (std::vector<uint32_t>{4, 10, 8}));

    // The mouse inside the panel freezes its list until it leaves.
    const FrameMsgMouseOverChanged inside{FrameGetChild(Panel(), PT_HUD_ROSTER_CODE + 4), 0};
    // The mouse is over party 4's roster, a child of the panel, and that counts as inside the
    // panel.
    FrameBroadcastSystemMsg(FRAME_MSG_MOUSE_OVER_CHANGED, &inside, nullptr);
    Teams({60});
    Update();
    EXPECT_EQ(Rosters().size(), 3u);
    const FrameMsgMouseOverChanged outside{0, 0};
    FrameBroadcastSystemMsg(FRAME_MSG_MOUSE_OVER_CHANGED, &outside, nullptr);
    // The list is sent again after the mouse has left, so the check does not depend on the earlier
    // one having been remembered.
    Teams({60});
    Update();
    now = Rosters();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].party, 6u);

    // Built by hand because Teams() cannot pair a nonzero count with a null array.
    const CharCliObservedTeams broken{3, nullptr};
    FrameBroadcastMsg(UI_MSG_OBSERVED_TEAMS, &broken, nullptr);
    EXPECT_TRUE(Logged("without their array"));
}

TEST_F(PtObserveTest, TheHudPanelHugsTheNearestCorner) {
    ThreeTeams();
    struct Case {
        FrameRect hud;  // in the 1000 x 800 parent
        bool left, lower;
    };
    // The nearest corner follows from the HUD's distances to the parent's edges. The first HUD is
    // 0 from the left and 400 from the right, 0 from the bottom and 500 from the top, so its panel
    // goes lower left.
    const Case cases[] = {
        {{0, 0, 600, 300}, true, true},
        {{500, 0, 1000, 300}, false, true},
        {{0, 500, 600, 800}, true, false},
        {{500, 500, 1000, 800}, false, false},
    };
    for (const Case &c : cases) {
        OpenHud(c.hud);
        // One team keeps the panel smaller than the HUD. A panel filling the HUD would touch
        // opposite edges at once, and the right and upper cases could not be told apart from the
        // others.
        Teams({40});
        Update();
        // Carries the HUD's position and size, then the parent's size, which is what the distances
        // are measured against.
        const FrameMsgMoved moved{c.hud.x0, c.hud.y0, c.hud.x1 - c.hud.x0, c.hud.y1 - c.hud.y0, 1000, 800};
        Send(hud, FRAME_MSG_MOVED, &moved);
        Update();
        const FrameRect r = Rect(Panel());
        const float w = c.hud.x1 - c.hud.x0, h = c.hud.y1 - c.hud.y0;
        EXPECT_EQ(r.x0 == 0, c.left) << c.hud.x0 << "," << c.hud.y0;
        // The far edge may be touched in a left-hand case only if the panel is as wide as the HUD;
        // the check of the upper edge allows the same for height.
        EXPECT_EQ(r.x1 == w, !c.left || r.x1 - r.x0 == w);
        EXPECT_EQ(r.y0 == 0, c.lower) << c.hud.x0 << "," << c.hud.y0;
        EXPECT_EQ(r.y1 == h, !c.lower || r.y1 - r.y0 == h);
        FrameDestroy(hud);
        hud = 0;
    }
}

}  // namespace
