/*
 * Drives the district picker and its selection dialog through frame messages and checks the list
 * items, the selection, the enabled state and what goes out. A scripted population service stands
 * in for the shell's: a test sets counts with Counts, the picker reads them, and Answer broadcasts
 * that they have arrived. User actions are imitated by sending a child's notification to its
 * parent. A choice comes out either as a notification kept in s_chosen or, with the travel style,
 * as a travel notice caught by a recorder. Picker must run before the helpers that read the list.
 */
#include "ui/controls/uictldistrict.h"

#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "const/constmission.h"
#include "engine/controls/ctldroplist.h"
#include "engine/dialog/dlgmsg.h"
#include "mission/cli/mscliapi.h"
#include "ui/dialog/testsupport/dlgoptfixture.h"

namespace {

constexpr uint32_t INTL = UI_CTL_DISTRICT_INTERNATIONAL;

// The population service as the test scripts it.
struct Script {
    // Keyed by mission and territory; the value is the status and then the counts, indexed by
    // language.
    std::map<std::pair<uint32_t, uint32_t>, std::pair<uint32_t, std::vector<uint32_t>>> counts;
    std::vector<std::pair<uint32_t, uint32_t>> requests;
};
Script s_script;
// Lambdas without captures convert to the plain function pointers of the struct, which is why the
// script lives at namespace scope. A territory with no entry has status 0. Asking for its count
// throws from at(), so the picker has to check the status first. A language past the end of the
// vector counts 0.
const UiCtlDistrictCounts SCRIPTED{
    [](uint32_t mission, uint32_t territory) {
        const auto it = s_script.counts.find({mission, territory});
        return it == s_script.counts.end() ? 0u : it->second.first;
    },
    [](uint32_t mission, uint32_t territory, uint32_t language) {
        const auto &c = s_script.counts.at({mission, territory}).second;
        return language < c.size() ? c[language] : 0u;
    },
    [](uint32_t mission, uint32_t territory) { s_script.requests.emplace_back(mission, territory); },
};

// The picker's parent keeps the districts it is told of.
std::vector<District> s_chosen;
// Copies each district during the call, because param1 only points at the sender's data. The
// message still goes on to FrameDefProc.
int32_t ParentProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n->notifyCode == UI_CTL_DISTRICT_NOTIFY_CHOSEN)
            s_chosen.push_back(*reinterpret_cast<const District *>(n->param1));
    }
    return FrameDefProc(hdr, msg, out);
}

uint32_t Data(uint32_t territory, uint32_t language, uint32_t kind, uint32_t instance = 0) {
    return UiCtlDistrictItemData(territory, language, kind, instance);
}
uint32_t Area(uint32_t territory, uint32_t language) {
    return Data(territory, language, UI_CTL_DISTRICT_KIND_AREA);
}
uint32_t Numbered(uint32_t territory, uint32_t language, uint32_t instance) {
    return Data(territory, language, UI_CTL_DISTRICT_KIND_NUMBERED, instance);
}
// Territory 7 and language 18 are the "none" values, so by the item layout this is 0x07122000: 7
// in the top byte, 18 (0x12) in the next, kind 2, instance 0.
const uint32_t CHOOSE = Data(7, 18, UI_CTL_DISTRICT_KIND_CHOOSE);

// Gives each test an owner frame that records choices, an empty script and a mission id the picker
// accepts. The helpers work on the frames last made by Picker.
class UiCtlDistrictTest : public DlgOptTest {
protected:
    void SetUp() override {
        DlgOptTest::SetUp();
        s_script = {};
        s_chosen.clear();
        UiCtlDistrictSetCounts(&SCRIPTED);
        // Steps over the missions of type 19 from id 1 on; the empty body leaves the first other
        // id in the member, which the tests and Counts then use.
        for (mission = 1; ConstMissionGetClientData(mission).type == 19; ++mission) {
        }
        owner = Make(ParentProc, 0, {0, 0, 400, 300});
    }
    void TearDown() override {
        UiCtlDistrictSetCounts(nullptr);
        DlgOptTest::TearDown();
    }
    // The picker is made as a child of owner, so its notifications reach ParentProc. Script and
    // account must be set up before this call, since the set message already fills the list.
    FrameId Picker(uint32_t styles, const District &d) {
        picker = Make(UiCtlDistrictProc, styles, {10, 10, 200, 30}, 0, 0, owner);
        FrameSendMsg(picker, UI_CTL_DISTRICT_MSG_SET, &d, nullptr);
        list = FrameGetChild(picker, UI_CTL_DISTRICT_CHILD_LIST);
        return picker;
    }
    std::vector<uint32_t> Items() const {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
            out.push_back(CtlDropListGetItemData(list, i));
        return out;
    }
    // Gives ~0u when nothing is selected, so a comparison with expected item data fails instead of
    // reading index -1.
    uint32_t Selected() const {
        const int32_t s = CtlDropListGetSelection(list);
        return s < 0 ? ~0u : CtlDropListGetItemData(list, uint32_t(s));
    }
    // Looks the entry up by its data and sends the notification a user's pick would cause; it does
    // not move the list's own selection. If the entry is absent, ASSERT_GE leaves only this helper
    // and the test runs on, marked as failed.
    void Choose(uint32_t data) {
        int32_t index = -1;
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
            index = CtlDropListGetItemData(list, i) == data ? int32_t(i) : index;
        ASSERT_GE(index, 0);
        FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECTED, index, 0);
    }
    void Counts(uint32_t territory, uint32_t status, std::vector<uint32_t> perLanguage) {
        s_script.counts[{mission, territory}] = {status, std::move(perLanguage)};
    }
    // Carries only mission and territory, no numbers: the picker reads the counts back from the
    // service, so call Counts first.
    void Answer(uint32_t territory) {
        const uint32_t words[2] = {mission, territory};
        FrameBroadcastMsg(UI_MSG_DISTRICT_COUNTS, words, nullptr);
    }
    uint32_t mission = 1;
    FrameId owner = 0, picker = 0, list = 0;
};

TEST_F(UiCtlDistrictTest, WithNoPopulationDataThePickerStillOffersDistrict1) {
    Picker(0, {mission, 0, 0, 1});
    EXPECT_EQ(Items(), (std::vector<uint32_t>{Area(0, 0), Numbered(0, 0, 1), Area(INTL, 0), CHOOSE}));
    EXPECT_EQ(Selected(), Numbered(0, 0, 1));
}

// A count of 3 gives districts 1 to 3. The current district 7 lies beyond it and is added after
// them, or the selection would have no entry to show.
TEST_F(UiCtlDistrictTest, KnownCountsNumberTheDistrictsAndTheCurrentOneStaysSelectable) {
    Counts(0, 1, {3});
    Picker(0, {mission, 0, 0, 7});
    EXPECT_EQ(Items(), (std::vector<uint32_t>{Area(0, 0), Numbered(0, 0, 1), Numbered(0, 0, 2), Numbered(0, 0, 3),
                                              Numbered(0, 0, 7), Area(INTL, 0), CHOOSE}));
    EXPECT_EQ(Selected(), Numbered(0, 0, 7));
}

// An item has 12 bits for the instance, so 100000 is cut to 4095. The list then holds one area
// entry, 4095 districts, the international area and the choose entry. Index 0 is the area, so
// index 4095 holds district 4095. One more would spill into the kind bits: 0x3000 plus 4096 is
// 0x4000, kind 4.
TEST_F(UiCtlDistrictTest, ACountBeyondWhatAnItemHoldsIsCapped) {
    Counts(0, 1, {100000});
    Picker(0, {mission, 0, 0, 1});
    const std::vector<uint32_t> items = Items();
    ASSERT_EQ(items.size(), 1 + 4095 + 2u);
    EXPECT_EQ(items[4095], Numbered(0, 0, 4095));
    for (uint32_t data : items)
        EXPECT_NE(data >> 12 & 0xF, UI_CTL_DISTRICT_KIND_NONE);
}

TEST_F(UiCtlDistrictTest, DistrictsTheListCannotShowAreRefused) {
    Picker(0, {mission, 0, 0, 1});
    const std::vector<uint32_t> before = Items();
    // Each row breaks one limit: mission 877, territory 7, territory -3 (just below the
    // international -2), language 18, instance "none", and instance 4096, one more than 12 bits
    // hold.
    const District refused[] = {
        {UI_CTL_DISTRICT_MISSIONS, 0, 0, 1}, {mission, 7, 0, 1},    {mission, uint32_t(-3), 0, 1},
        {mission, 0, 18, 1},                 {mission, 0, 0, ~0u}, {mission, 0, 0, 4096},
    };
    for (const District &d : refused) {
        FrameSendMsg(picker, UI_CTL_DISTRICT_MSG_SET, &d, nullptr);
        EXPECT_EQ(Items(), before);
        EXPECT_EQ(Selected(), Numbered(0, 0, 1));
    }
}

TEST_F(UiCtlDistrictTest, AnAccountOfTerritory5SeesNeitherTheInternationalRegionNorTheOthers) {
    GcApiTestSetAccountTerritory(5);
    Picker(0, {mission, 5, 0, 1});
    EXPECT_EQ(Items(), (std::vector<uint32_t>{Area(5, 0), Numbered(5, 0, 1)}));
    // Korea's account in the international districts is offered home.
    GcApiTestSetAccountTerritory(1);
    Picker(0, {mission, INTL, 0, 1});
    EXPECT_EQ(Items(), (std::vector<uint32_t>{Area(INTL, 0), Numbered(INTL, 0, 1), Area(1, 0), CHOOSE}));
}

// With status 0, opening sends one request and disables the list. The matching answer refills it,
// enables it and opens it again. With status 1 a second opening reuses the counts, so the number
// of requests stays at 1.
TEST_F(UiCtlDistrictTest, OpeningWaitsForCountsWithTheListDisabled) {
    Picker(0, {mission, 0, 0, 1});
    FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_OPENED, 0, 0);
    EXPECT_EQ(s_script.requests, (std::vector<std::pair<uint32_t, uint32_t>>{{mission, 0}}));
    EXPECT_FALSE(FrameIsEnabled(list));
    Answer(2);  // another territory's counts change nothing
    EXPECT_FALSE(FrameIsEnabled(list));
    Counts(0, 1, {2});
    Answer(0);
    EXPECT_TRUE(FrameIsEnabled(list));
    EXPECT_TRUE(CtlDropListIsOpen(list));
    EXPECT_EQ(Items(), (std::vector<uint32_t>{Area(0, 0), Numbered(0, 0, 1), Numbered(0, 0, 2), Area(INTL, 0),
                                              CHOOSE}));
    // Fresh counts: refilled and opened again without asking.
    CtlDropListClose(list);
    FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_OPENED, 0, 0);
    EXPECT_EQ(s_script.requests.size(), 1u);
    EXPECT_TRUE(CtlDropListIsOpen(list));
}

TEST_F(UiCtlDistrictTest, WithoutTravelStyleTheParentIsToldTheChoice) {
    Counts(0, 1, {2});
    Picker(0, {mission, 0, 0, 1});
    Choose(Numbered(0, 0, 2));
    Choose(Area(INTL, 0));
    ASSERT_EQ(s_chosen.size(), 2u);
    EXPECT_EQ(s_chosen[0].instance, 2u);
    EXPECT_EQ(s_chosen[1].territory, INTL);
    EXPECT_EQ(s_chosen[1].mission, mission);
}

TEST_F(UiCtlDistrictTest, TravellingAsksFirstAndWaitsUntilTheTravelIsOver) {
    Counts(0, 1, {2});
    // The client context and the current territory say which district is being played. They match
    // the picker's district here, so choosing district 1 again brings up no confirm box.
    MissionCliContext *context = MissionCliContextGet();
    context->missionId = mission;
    context->districtLanguage = 0;
    context->districtInstance = 1;
    GcApiSetCurrentTerritory(0);
    Picker(UI_CTL_DISTRICT_STYLE_TRAVEL, {mission, 0, 0, 1});
    FrameTestRecorder travel({UI_MSG_DISTRICT_TRAVEL}, sizeof(District));
    Choose(Numbered(0, 0, 1));  // the district being played
    EXPECT_FALSE(FrameGetChild(picker, UI_CTL_DISTRICT_CHILD_CONFIRM));

    Choose(Numbered(0, 0, 2));
    const FrameId box = FrameGetChild(picker, UI_CTL_DISTRICT_CHILD_CONFIRM);
    ASSERT_TRUE(box);
    EXPECT_FALSE(FrameIsEnabled(list));
    // Button 6 is the answer that lets the travel go ahead: the notice follows at once.
    FrameNotifyParent(box, DLG_MSG_NOTIFY_BTN_6, 0, 0);
    ASSERT_EQ(travel.notices.size(), 1u);
    District went{};
    // The recorder keeps raw bytes, so the district is copied out rather than read through a cast
    // pointer.
    std::memcpy(&went, travel.notices[0].bytes.data(), sizeof(went));
    EXPECT_EQ(went.instance, 2u);
    EXPECT_EQ(went.mission, mission);
    EXPECT_FALSE(FrameIsEnabled(list));  // until the travel is over
    FrameBroadcastMsg(UI_MSG_TRAVEL_CANCELLED, nullptr, nullptr);
    EXPECT_TRUE(FrameIsEnabled(list));
    EXPECT_EQ(Selected(), Numbered(0, 0, 1));
}

TEST_F(UiCtlDistrictTest, TheChooseEntryOpensTheDialogWithTheRegionsOfTheAccount) {
    Picker(0, {mission, 0, 0, 1});
    Choose(CHOOSE);
    const FrameId dialog = FrameGetChild(picker, UI_CTL_DISTRICT_CHILD_SELECTION_DIALOG);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(FrameIsEnabled(list));
    const FrameId regions = FrameGetChild(dialog, UI_CTL_DISTRICT_DLG_CHILD_REGIONS);
    std::vector<uint32_t> offered;
    for (uint32_t i = 0; i < CtlDropListGetCount(regions); ++i)
        offered.push_back(CtlDropListGetItemData(regions, i));
    // The item data are region numbers, not territories, and their order is not numeric. The
    // selections below go by index: index 1 is region 4 and index 3 is region 5.
    EXPECT_EQ(offered, (std::vector<uint32_t>{0, 4, 3, 5}));  // territories 0-4 and international
    // The European region offers its seven languages.
    const FrameId languages = FrameGetChild(dialog, UI_CTL_DISTRICT_DLG_CHILD_LANGUAGES);
    // Two steps imitate a pick: the message moves the region list's selection, then the
    // notification tells the dialog to refill its other lists.
    FrameSendMsg(regions, CTL_DROPLIST_MSG_SELECT, FrameMsgFromValue(1), nullptr);
    FrameNotifyParent(regions, CTL_DROPLIST_NOTIFY_SELECTED, 1, 0);
    EXPECT_EQ(CtlDropListGetCount(languages), 7u);
    EXPECT_TRUE(FrameIsShown(languages));
    // International: no language list.
    FrameSendMsg(regions, CTL_DROPLIST_MSG_SELECT, FrameMsgFromValue(3), nullptr);
    FrameNotifyParent(regions, CTL_DROPLIST_NOTIFY_SELECTED, 3, 0);
    EXPECT_FALSE(FrameIsShown(languages));
    EXPECT_EQ(Selected(), Area(INTL, 0));  // the picker shows the selection
    FrameNotifyParent(FrameGetChild(dialog, UI_CTL_DISTRICT_DLG_CHILD_OK), 6, 0, 0);
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_TRUE(FrameIsEnabled(list));
    // One entry only: the two region changes updated the picker's display, but the parent hears
    // nothing until OK.
    ASSERT_EQ(s_chosen.size(), 1u);
    EXPECT_EQ(s_chosen[0].territory, INTL);
}

TEST_F(UiCtlDistrictTest, TheDialogWaitsForCountsAndTravelsToAnyDistrictOfAnEmptyLanguage) {
    Picker(UI_CTL_DISTRICT_STYLE_TRAVEL, {mission, 2, 3, 1});
    Choose(CHOOSE);
    const FrameId dialog = FrameGetChild(picker, UI_CTL_DISTRICT_CHILD_SELECTION_DIALOG);
    ASSERT_TRUE(dialog);
    const FrameId instances = FrameGetChild(dialog, UI_CTL_DISTRICT_DLG_CHILD_INSTANCES);
    const FrameId languages = FrameGetChild(dialog, UI_CTL_DISTRICT_DLG_CHILD_LANGUAGES);
    EXPECT_EQ(CtlDropListGetItemData(languages, uint32_t(CtlDropListGetSelection(languages))), 3u);
    // The instance list: "any district" and district 1 while nothing is known.
    EXPECT_EQ(CtlDropListGetCount(instances), 2u);
    FrameNotifyParent(instances, CTL_DROPLIST_NOTIFY_OPENED, 0, 0);
    EXPECT_EQ(s_script.requests, (std::vector<std::pair<uint32_t, uint32_t>>{{mission, 2}}));
    EXPECT_FALSE(FrameIsEnabled(instances));
    EXPECT_FALSE(FrameIsEnabled(languages));
    // The vector is indexed by language, so language 3, the one selected, has count 0. The
    // instance list keeps its two entries, "any district" and district 1.
    Counts(2, 1, {4, 0, 0, 0});  // nobody in German districts
    Answer(2);
    EXPECT_TRUE(FrameIsEnabled(instances));
    EXPECT_TRUE(CtlDropListIsOpen(instances));
    EXPECT_EQ(CtlDropListGetCount(instances), 2u);
    FrameTestRecorder travel({UI_MSG_DISTRICT_TRAVEL}, sizeof(District));
    // With the travel style OK sends the travel notice directly, with no confirm box to answer in
    // between. The instance is 0, any district, as the first entry was left selected.
    FrameNotifyParent(FrameGetChild(dialog, UI_CTL_DISTRICT_DLG_CHILD_OK), 6, 0, 0);
    ASSERT_EQ(travel.notices.size(), 1u);
    District went{};
    std::memcpy(&went, travel.notices[0].bytes.data(), sizeof(went));
    EXPECT_EQ(went.territory, 2u);
    EXPECT_EQ(went.language, 3u);
    EXPECT_EQ(went.instance, 0u);
    EXPECT_FALSE(FrameIsEnabled(list));  // travelling
}

TEST_F(UiCtlDistrictTest, CancellingTheDialogShowsTheCurrentDistrictAgain) {
    Picker(0, {mission, 0, 0, 1});
    Choose(CHOOSE);
    const FrameId dialog = FrameGetChild(picker, UI_CTL_DISTRICT_CHILD_SELECTION_DIALOG);
    const FrameId regions = FrameGetChild(dialog, UI_CTL_DISTRICT_DLG_CHILD_REGIONS);
    FrameSendMsg(regions, CTL_DROPLIST_MSG_SELECT, FrameMsgFromValue(3), nullptr);
    FrameNotifyParent(regions, CTL_DROPLIST_NOTIFY_SELECTED, 3, 0);
    EXPECT_EQ(Selected(), Area(INTL, 0));
    // Cancel undoes the preview: the picker goes back from the international area to district 1,
    // and the parent is not told.
    FrameNotifyParent(FrameGetChild(dialog, UI_CTL_DISTRICT_DLG_CHILD_CANCEL), 6, 0, 0);
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_TRUE(FrameIsEnabled(list));
    EXPECT_EQ(Selected(), Numbered(0, 0, 1));
    EXPECT_TRUE(s_chosen.empty());
}

}  // namespace
