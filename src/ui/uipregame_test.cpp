/*
 * Runs the pre-game frame on an in-memory stage, account and archive, and checks what it does with
 * pages, character slots, timers and creation. Each test opens the frame with Create(), plays the
 * part of the select or kind page by sending that page's notifications to its parent, and then
 * reads the result from the live scene, from a query message or from the notices passed up. The
 * fixture keeps its own reference to the models it hands over, so reference counts show when a
 * slot has let go. Timers run when a test advances them by hand, which makes the one-second polls
 * repeatable.
 */
#include "ui/uipregame.h"

#include <cstring>
#include <vector>

#include "base/os/exe/exefileq.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "composite/cpsapi.h"
#include "composite/data/cpsdata.h"
#include "composite/testsupport/cpstestparts.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frint.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlint.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlwriteexp.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcint.h"
#include "pref/prapi.h"
#include "ui/char/charsummary.h"
#include "ui/char/testsupport/uicharstagetest.h"
#include "ui/char/uicharselect.h"
#include "ui/char/uicharstage.h"
#include "ui/testsupport/uiroadtest.h"
#include "ui/uidefs.h"

namespace {

// Holds the world the frame needs: a graphics device, composite data, scenery models and an
// account with one character. The frame, the withheld files and the model references made by a
// test live here too, so TearDown can undo them after a failed assertion.
class UiPregameTest : public CtlTest {
protected:
    // The order matters: preferences must exist before ListedAccount writes the sort order, and
    // the composite data must be in the archive before CompositeDataLoad reads it.
    void SetUp() override {
        // The archive opens first because later steps of the setup, and the frame itself, read
        // from it.
        files.Open("kspregame");
        CtlTest::SetUp();
        // Downloads the frame asks for go to an inert file client.
        UiRoadTestInstallServices();
        GrDeviceSetDriverProc(nullptr);
        GrTransformResetAll();
        // Both clocks stand still at 1, so elapsed real time cannot change a result. TearDown puts
        // the defaults back with nullptr.
        GrDeviceSetClock([] { return uint64_t(1); });
        GrPerfSetClock([] { return uint32_t(1); });
        TimeSetContext(1, 1);
        PrefInitialize();  // the login page reads them
        ListedAccount();
        device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
        ASSERT_NE(device, nullptr);
        ModelSetKeepUnusedFiles(0);
        // Writes the test items and yields their ids and the data file id, which the next line
        // loads.
        world = CpsTestPutWorld();
        ASSERT_TRUE(CompositeDataLoad(world.dataFileId));
        ModelSetCaptureMode(true);
        // The scenery: a quad each, the set carrying the stage point.
        for (const PregameStageModelDef &def : PREGAME_STAGE_MODEL_DEFS) {
            // One plain skeleton serves the whole scenery. Just the set model gets the action
            // point, whose x of 10 comes back as stagePoint.x in the first test.
            MdlExpSkeleton s;
            if (def.fileId == PREGAME_STAGE_MODEL_DEFS[PREGAME_MODEL_SET].fileId) {
                s.actionPoints = {{PREGAME_KEY_STAGE_POINT, {10, 20, 0}}};
                s.bones[0].flags = 1 << 8;
            }
            MdlTestPutModel(def.fileId, MdlTestModelFile(MdlTestQuadGeometry(), s, {u"t"}));
        }
    }
    // Undoes SetUp from the outside in. The frame goes first, so its slots release their
    // references before the fixture drops its own and before the model and device layers shut
    // down.
    void TearDown() override {
        // A test may have destroyed the frame itself, as the creation test does, which leaves an
        // id here that is set but no longer valid.
        if (pregame && FrameIsValid(pregame))
            FrameDestroy(pregame);
        // The scene lives exactly as long as the frame, so after the destroy the getter must
        // answer null.
        EXPECT_EQ(PregameGetScene(), nullptr);
        for (CharStageModel *m : models)
            m->DecRef();
        ModelSetCaptureMode(false);
        GcAcctClearCharacters();
        GcApiClearAccount();
        UiRoadTestRemoveServices();
        CtlTest::TearDown();
        CompositeDataFree();
        ModelShutdown();
        // Pending file work is finished before the archive closes further down.
        ExeFileTaskDrain();
        GrFrustumRelease();
        GrDeviceDestroy(device);
        GrDeviceSetClock(nullptr);
        GrPerfSetClock(nullptr);
        files.Close();
    }
    // The login client lists one character on two slots, so the select
    // page stands still (an account without characters goes straight to
    // creation).
    static void ListedAccount() {
        // Starts from an empty account, so a character left by an earlier test cannot add a slot
        // and upset the count of two that Create expects.
        GcAcctClearCharacters();
        GcApiClearAccount();
        // The account was just cleared, so with true the call has to make the entry rather than
        // find one.
        GcCharacter *c = GcAcctFindCharacter(LISTED, true);
        ASSERT_TRUE(c);
        CharSummary s;
        // The summary is written in its stored form, because the account holds bytes with a length
        // and the page decodes them itself.
        s.appearance = CharStageTestAppearance(0);
        std::vector<uint8_t> bytes;
        CharSummaryWrite(s, &bytes);
        c->summaryBytes = uint32_t(bytes.size());
        memcpy(c->summary, bytes.data(), bytes.size());
        // The page orders by name, not by a SlotOrder left behind.
        PrefSetEnum(PREF_ENUM_CHAR_SORT_ORDER, CHAR_SORT_NAME);
    }
    // With a select page, its slots are checked and then dropped as the page
    // drops them before a rebuild (notification 9): the tests add their own.
    void Create(uintptr_t param = 0, bool dropPageSlots = true) {
        // A param of 0 opens the select page at once; a pointer to an e-mail text opens the login
        // page instead. The last argument is the frame's child code within its parent.
        pregame = Make(UiPregameProc, FRAME_STYLE_FILL_PARENT, {0, 0, 800, 600}, param, 5);
        ASSERT_TRUE(pregame);
        Update();
        // With the login page first there are no slots yet, so the checks below do not apply.
        if (!Page(PREGAME_CHILD_SELECT))
            return;
        // Two slots for one character: the listed one in slot 0 and an empty one after it.
        ASSERT_EQ(Scene().m_charSlots.Count(), 2u);
        EXPECT_EQ(PregameFindSlot(LISTED), 0);
        EXPECT_NE(Scene().m_charSlots[0].model, nullptr);
        EXPECT_EQ(Scene().m_charSlots[1].model, nullptr);
        EXPECT_FALSE(Page(PREGAME_CHILD_KIND));
        if (!dropPageSlots)
            return;
        // After this the first character a test adds lands in slot 0, and slot indices in the
        // tests follow the order of the Add calls.
        FromSelect(PREGAME_SELECT_NOTIFY_CLEAR);
        ASSERT_EQ(Scene().m_charSlots.Count(), 0u);
    }
    // Dereferences the getter without a check, so call it only while the frame exists.
    const PregameScene &Scene() const { return *PregameGetScene(); }
    FrameId Page(int32_t code) const { return FrameGetChild(pregame, code); }
    // The state starts as NONE, so a message left unanswered shows up as a wrong state rather than
    // as a stray value.
    uint32_t State() const {
        uint32_t state = UI_STATE_NONE;
        FrameSendMsg(pregame, PREGAME_MSG_GET_STATE, nullptr, &state);
        return state;
    }
    // Carries either a pointer or a small integer in the one parameter, as the notification codes
    // require. The select page must exist, since it is the sender.
    void FromSelect(int32_t code, const void *param = nullptr) {
        FrameNotifyParent(Page(PREGAME_CHILD_SELECT), code, reinterpret_cast<intptr_t>(param), 0);
    }
    // A character of the test world wearing the given items, added as the
    // select page adds it.
    void AddCharacter(const char16_t *name, std::vector<uint32_t> items = {}) {
        // Builds the same bytes the login client would hold, each item as a part with zero in its
        // two other fields. The missing files of those items are what makes a slot deferred.
        CharSummary s;
        s.appearance = CharStageTestAppearance(0);
        for (uint32_t item : items)
            s.parts.Add({item, 0, 0});
        std::vector<uint8_t> bytes;
        CharSummaryWrite(s, &bytes);
        GcCharacter c{};
        StrCopy(c.name, name, GC_NAME_CHARS);
        c.summaryBytes = uint32_t(bytes.size());
        memcpy(c.summary, bytes.data(), bytes.size());
        CharStageModel *model = CharStageModelCreate();
        // This reference belongs to the fixture. The slot takes another one, so a seated model
        // counts 2 and a released one counts 1.
        model->IncRef();
        models.push_back(model);
        const PregameAddSlotParam param{&c, model};
        FromSelect(PREGAME_SELECT_NOTIFY_ADD, &param);
    }
    // A null character with a null model adds an empty slot, which still takes up an index.
    void AddEmpty() {
        const PregameAddSlotParam param{nullptr, nullptr};
        FromSelect(PREGAME_SELECT_NOTIFY_ADD, &param);
    }
    // Gives the slot indices in list order, so a comparison checks both who is waiting and in
    // which order they stand.
    std::vector<uint32_t> DeferredSlots() const {
        std::vector<uint32_t> slots;
        const auto &list = Scene().m_listDeferred;
        for (const DeferredAppearance *e = list.Head(); e; e = list.Next(e))
            slots.push_back(e->slot);
        return slots;
    }
    // Looks at the frame's whole timer list, the music poll included. A test about deferred
    // appearances must therefore get the music out of the way first.
    bool TimersPending() const { return !FrameFind(pregame)->timers.list.Empty(); }
    // The item's files as a download leaves them (the world writes its
    // models to their expanded stream only), then its first texture taken
    // out of the archive again; gives that file and its bytes.
    static std::pair<uint32_t, std::vector<uint8_t>> Withhold(uint32_t item) {
        std::vector<uint32_t> itemFiles;
        CompositeGetFiles(1, &item, &itemFiles);
        uint32_t withheld = 0;
        for (uint32_t f : itemFiles) {
            if (!FileExists(nullptr, f, 0))
                MdlTestWriteStream(f, 0, {0});
            else if (!withheld)
                withheld = f;
        }
        EXPECT_NE(withheld, 0u);
        // The bytes are read before the delete, as Restore needs them to put the same file back.
        std::vector<uint8_t> bytes = MdlTestReadStream(withheld, 0);
        EXPECT_TRUE(FileDelete(nullptr, withheld));
        // The delete is followed by a drain, so the check below sees the archive after queued file
        // work is done.
        ExeFileTaskDrain();
        EXPECT_FALSE(FileExists(nullptr, withheld, 0));
        return {withheld, bytes};
    }
    // Puts back the file from Withhold with its own bytes, as if a download had just ended. The
    // frame notices at its next poll, not here.
    static void Restore(const std::pair<uint32_t, std::vector<uint8_t>> &file) {
        MdlTestWriteStream(file.first, 0, file.second);
        ExeFileTaskDrain();
        EXPECT_TRUE(FileExists(nullptr, file.first, 0));
    }
    // Four arbitrary bytes are enough, since the tests look at whether the music poll ends and not
    // at any sound.
    static void PutMusic() { MdlTestWriteStream(PREGAME_MUSIC_FILE, 0, {1, 2, 3, 4}); }

    static constexpr const char16_t *LISTED = u"Zora Listed";
    HGrDevice device = nullptr;
    CRtlTestArchive files;
    CpsTestWorld world;
    FrameId pregame = 0;
    // One reference is held per entry. Code that releases them early must also clear the vector,
    // or TearDown releases them twice.
    std::vector<CharStageModel *> models;
};

TEST_F(UiPregameTest, WithoutCreateParamTheSelectPageOpensAtOnce) {
    Create();
    EXPECT_FALSE(Page(PREGAME_CHILD_LOGIN));
    EXPECT_TRUE(Page(PREGAME_CHILD_SELECT));
    EXPECT_TRUE(Page(PREGAME_CHILD_DOWNLOAD));
    EXPECT_EQ(State(), UI_STATE_PREGAME_CHAR_SELECT);
    // Camera mode 3 goes with the select page, mode 0 with the login and kind pages; other tests
    // rely on the same pair.
    EXPECT_EQ(Scene().stage.camera.mode, 3u);
    EXPECT_FLOAT_EQ(Scene().stage.stagePoint.x, 10);
    EXPECT_EQ(Keys(pregame).size(), 4u);  // the navigation keys 28-31
}

TEST_F(UiPregameTest, LoginPageComesFirstAndFadesWhenLoggedIn) {
    static const char16_t s_email[] = u"mira@kestrune.example";
    // The e-mail text is the create param; being non-zero, it is what brings up the login page.
    Create(reinterpret_cast<uintptr_t>(s_email));
    ASSERT_TRUE(Page(PREGAME_CHILD_LOGIN));
    EXPECT_FALSE(Page(PREGAME_CHILD_SELECT));
    EXPECT_EQ(State(), UI_STATE_PREGAME_LOGIN);
    EXPECT_EQ(Scene().stage.camera.mode, 0u);
    FrameSendMsg(pregame, PREGAME_MSG_LOGIN_DONE, nullptr, nullptr);
    EXPECT_EQ(State(), UI_STATE_PREGAME_CHAR_SELECT);
    // The login page is still a child at this point, merely disabled, while the state already
    // reports character select.
    EXPECT_FALSE(FrameIsEnabled(Page(PREGAME_CHILD_LOGIN)));
    EXPECT_EQ(Scene().stage.camera.mode, 3u);
}

TEST_F(UiPregameTest, SlotsAreAddedRemovedByNameAndCleared) {
    Create();
    AddCharacter(u"Ada");
    AddEmpty();
    AddCharacter(u"Bren");
    // The empty slot counts: Ada is 0, the gap is 1 and Bren is 2.
    ASSERT_EQ(Scene().m_charSlots.Count(), 3u);
    EXPECT_EQ(PregameFindSlot(u"Bren"), 2);
    EXPECT_EQ(Scene().m_charSlots[1].model, nullptr);
    EXPECT_EQ(Scene().m_charSlots[0].model, models[0]);
    EXPECT_EQ(models[0]->m_refCount, 2u);  // the page's and the slot's
    EXPECT_TRUE(models[0]->m_composite);

    FromSelect(PREGAME_SELECT_NOTIFY_SELECT, u"Bren");
    EXPECT_EQ(Scene().selected, 2);
    // Removing empties the slot in place instead of closing the gap, so the indices of other
    // characters stay valid. The selection pointed at slot 2 and has to fall back to -1.
    FromSelect(PREGAME_SELECT_NOTIFY_REMOVE, u"Bren");
    ASSERT_EQ(Scene().m_charSlots.Count(), 3u);  // the slot stays, empty
    EXPECT_EQ(Scene().m_charSlots[2].model, nullptr);
    EXPECT_EQ(Scene().m_charSlots[2].name[0], 0);
    EXPECT_EQ(Scene().selected, -1);
    EXPECT_EQ(models[1]->m_refCount, 1u);

    PregameRenameParam rename{};
    StrCopy(rename.oldName, u"Ada", PREGAME_NAME_CHARS);
    StrCopy(rename.newName, u"Adaline", PREGAME_NAME_CHARS);
    // Renaming changes the text in slot 0 alone; the old name must no longer be found.
    FromSelect(PREGAME_SELECT_NOTIFY_RENAME, &rename);
    EXPECT_EQ(PregameFindSlot(u"Adaline"), 0);
    EXPECT_EQ(PregameFindSlot(u"Ada"), -1);

    FromSelect(PREGAME_SELECT_NOTIFY_CLEAR);
    EXPECT_EQ(Scene().m_charSlots.Count(), 0u);
    // Clearing gave back the slot's reference, leaving the fixture's.
    EXPECT_EQ(models[0]->m_refCount, 1u);
}

TEST_F(UiPregameTest, CreationTakesTheChosenEmptySlotOrTheFirstEmptyOne) {
    // With Ada in 0, a gap in 1 and Bren in 2, choosing 1 takes 1. Choosing 0 meets Ada, so the
    // first empty slot is used, again 1.
    struct Case {
        const char *what;
        int32_t chosen;
        int32_t taken;
    };
    for (const Case c : {Case{"empty slot", 1, 1}, Case{"occupied slot", 0, 1}}) {
        Create();
        AddCharacter(u"Ada");
        AddEmpty();
        AddCharacter(u"Bren");
        // The slot index travels in the pointer parameter itself; nothing is dereferenced.
        FromSelect(PREGAME_SELECT_NOTIFY_CREATE, reinterpret_cast<const void *>(intptr_t(c.chosen)));
        ASSERT_TRUE(Page(PREGAME_CHILD_KIND)) << c.what;
        // The select page still exists; the kind page decides the state.
        EXPECT_TRUE(Page(PREGAME_CHILD_SELECT));
        EXPECT_EQ(State(), UI_STATE_PREGAME_CHAR_CREATE_PREPARE);
        EXPECT_FALSE(FrameIsShown(Page(PREGAME_CHILD_SELECT)));
        EXPECT_FALSE(FrameIsEnabled(Page(PREGAME_CHILD_SELECT)));
        EXPECT_EQ(Scene().stage.camera.mode, 0u);

        FrameSendMsg(pregame, PREGAME_MSG_CREATE_OPENS, nullptr, nullptr);
        // Starts at -2, which is neither a slot nor the -1 for none, so an unanswered query cannot
        // pass.
        int32_t slot = -2;
        FrameSendMsg(pregame, PREGAME_MSG_GET_CREATION_SLOT, nullptr, &slot);
        EXPECT_EQ(slot, c.taken) << c.what;
        ASSERT_NE(Scene().m_charSlots[uint32_t(c.taken)].model, nullptr);
        // The creation model sits in the slot without a name, so a search by name does not lead to
        // it.
        EXPECT_EQ(Scene().m_charSlots[uint32_t(c.taken)].name[0], 0);
        EXPECT_FALSE(FrameIsShown(Page(PREGAME_CHILD_KIND)));
        EXPECT_EQ(PregameFindSlot(u"Ada"), 0);  // the character keeps its slot

        // Creation abandoned: the kind page again, the slot empty.
        FrameSendMsg(pregame, PREGAME_MSG_BACK_FROM_CREATE, nullptr, nullptr);
        EXPECT_TRUE(FrameIsShown(Page(PREGAME_CHILD_KIND)));
        EXPECT_TRUE(FrameIsEnabled(Page(PREGAME_CHILD_KIND)));
        EXPECT_FALSE(FrameIsShown(Page(PREGAME_CHILD_SELECT)));
        EXPECT_EQ(Scene().m_charSlots[uint32_t(c.taken)].model, nullptr);
        EXPECT_EQ(Scene().m_charCreation, -1);

        // Back from the kind page: the select page again.
        FrameNotifyParent(Page(PREGAME_CHILD_KIND), 6, 0, 0);
        EXPECT_EQ(State(), UI_STATE_PREGAME_CHAR_SELECT) << c.what;
        EXPECT_TRUE(FrameIsShown(Page(PREGAME_CHILD_SELECT)));
        EXPECT_TRUE(FrameIsEnabled(Page(PREGAME_CHILD_SELECT)));
        EXPECT_EQ(Scene().stage.camera.mode, 3u);
        // The next case needs a fresh frame. The frame is destroyed before the references are
        // dropped, and the vector is cleared so that TearDown finds nothing left to release.
        FrameDestroy(pregame);
        for (CharStageModel *m : models)
            m->DecRef();
        models.clear();
    }
}

// The select page starts creation in slot 0 and then rebuilds its list
// (clear, slots again): the creation slot must outlive the clear, or the
// creation model is never seated.
TEST_F(UiPregameTest, DeletingTheLastCharacterLeadsToCreationInSlotZero) {
    // Keeps the page's own slots, because the page has to react to losing its listed character.
    Create(0, false);
    FromSelect(PREGAME_SELECT_NOTIFY_SELECT, LISTED);
    ASSERT_EQ(Scene().selected, 0);
    // The login client has dropped the character and reports the delete.
    GcAcctClearCharacters();
    GcNameResult result{};
    StrCopy(result.name, LISTED, GC_NAME_CHARS);
    const FrameMsgClientMsg event{33, 0, sizeof(result), &result};
    FrameBroadcastSystemMsg(FRAME_MSG_CLIENT_MSG, &event, nullptr);
    ASSERT_TRUE(Page(PREGAME_CHILD_KIND));
    EXPECT_EQ(State(), UI_STATE_PREGAME_CHAR_CREATE_PREPARE);
    // The page has rebuilt its list by now: two slots again, though the account is empty, and the
    // old selection is gone.
    ASSERT_EQ(Scene().m_charSlots.Count(), 2u);
    EXPECT_EQ(PregameFindSlot(LISTED), -1);
    EXPECT_EQ(Scene().selected, -1);

    FrameSendMsg(pregame, PREGAME_MSG_CREATE_OPENS, nullptr, nullptr);
    int32_t slot = -2;
    FrameSendMsg(pregame, PREGAME_MSG_GET_CREATION_SLOT, nullptr, &slot);
    // Slot 0 was chosen before the clear, so getting 0 here shows that the choice survived the
    // rebuild.
    EXPECT_EQ(slot, 0);
    EXPECT_NE(Scene().m_charSlots[0].model, nullptr);
}

TEST_F(UiPregameTest, KindChosenAndPagesRelayedToTheGameFrame) {
    Create();
    // Drops what opening the frame may have sent, so the final comparison holds just the notices
    // caused below.
    TakeNotices();
    FrameNotifyParent(Page(PREGAME_CHILD_SELECT), PREGAME_SELECT_NOTIFY_PLAY, 77, 0);
    FrameNotifyParent(Page(PREGAME_CHILD_SELECT), PREGAME_SELECT_NOTIFY_STORE, 78, 0);
    FrameNotifyParent(Page(PREGAME_CHILD_SELECT), PREGAME_SELECT_NOTIFY_EMAIL, 79, 0);
    FrameNotifyParent(Page(PREGAME_CHILD_SELECT), PREGAME_SELECT_NOTIFY_BACK, 0, 0);
    AddEmpty();
    // A null parameter is slot index 0, the empty slot added just before.
    FromSelect(PREGAME_SELECT_NOTIFY_CREATE, nullptr);
    FrameNotifyParent(Page(PREGAME_CHILD_KIND), 7, 1, 0);
    // The frame translates codes but passes the parameter on: play 14 with 77 becomes 12 with 77,
    // store 12 becomes 10, e-mail 16 becomes 13, back 6 becomes 7. The kind page's 7 becomes 14.
    // The create notification in between sends nothing up.
    EXPECT_EQ(TakeNotices(), (Notices{{12, 77}, {10, 78}, {13, 79}, {7, 0}, {14, 1}}));
}

TEST_F(UiPregameTest, DeferredAppearancesShareOneTimerThatStopsWhenDone) {
    // The music file is present from the start, so its timer ends at the first short advance and a
    // pending timer later on can only mean deferred appearances.
    PutMusic();
    Create();
    FrameTimersAdvance(0.01f);  // the music starts: its file is there
    EXPECT_FALSE(TimersPending());

    // The files must be gone before the characters are added, since a slot is deferred when its
    // files are missing at that moment.
    const auto dyed = Withhold(world.itemDyed.id);
    const auto overlay = Withhold(world.itemOverlay.id);
    AddCharacter(u"Ada", {world.itemDyed.id});
    AddCharacter(u"Bren");  // nothing to wait for
    AddCharacter(u"Cai", {world.itemOverlay.id});
    EXPECT_EQ(DeferredSlots(), (std::vector<uint32_t>{0, 2}));
    EXPECT_TRUE(TimersPending());

    // A poll that finds nothing new keeps both entries and their order.
    FrameTimersAdvance(1.0f);
    EXPECT_EQ(DeferredSlots(), (std::vector<uint32_t>{0, 2}));
    // The later entry is completed first, so the list goes from {0, 2} to {0}: an entry waiting at
    // the head does not hold up those behind it.
    Restore(overlay);
    FrameTimersAdvance(1.0f);
    EXPECT_EQ(DeferredSlots(), (std::vector<uint32_t>{0}));
    Restore(dyed);
    FrameTimersAdvance(1.0f);
    EXPECT_TRUE(DeferredSlots().empty());
    // No timer left: a poll of an empty list would be a fault.
    EXPECT_FALSE(TimersPending());
    FrameTimersAdvance(5.0f);
}

TEST_F(UiPregameTest, RemovingTheLastWaitingSlotStopsThePoll) {
    PutMusic();
    Create();
    FrameTimersAdvance(0.01f);
    // The file stays away for the whole test, so only the removal of the slot can end the poll.
    Withhold(world.itemDyed.id);
    AddCharacter(u"Ada", {world.itemDyed.id});
    EXPECT_TRUE(TimersPending());
    FromSelect(PREGAME_SELECT_NOTIFY_REMOVE, u"Ada");
    EXPECT_TRUE(DeferredSlots().empty());
    EXPECT_FALSE(TimersPending());
}

TEST_F(UiPregameTest, MusicPollsEverySecondUntilItsFileArrives) {
    // No music file is put here, so the first attempt fails and a timer remains. It stays through
    // another second and ends at the poll after the file appears.
    Create();
    FrameTimersAdvance(0.01f);
    EXPECT_TRUE(TimersPending());
    FrameTimersAdvance(1.0f);
    EXPECT_TRUE(TimersPending());
    PutMusic();
    FrameTimersAdvance(1.0f);
    EXPECT_FALSE(TimersPending());
}

TEST_F(UiPregameTest, HidingTheSelectPageKeepsTheSelectionForItsReturn) {
    Create();
    AddCharacter(u"Ada");
    AddCharacter(u"Bren");
    FromSelect(PREGAME_SELECT_NOTIFY_SELECT, u"Bren");
    ASSERT_EQ(Scene().selected, 1);
    // The message takes a pointer to the flag, so both values need an address.
    const uint32_t hide = 0, show = 1;
    FrameSendMsg(pregame, PREGAME_MSG_SHOW_PAGE, &hide, nullptr);
    EXPECT_FALSE(FrameIsShown(Page(PREGAME_CHILD_SELECT)));
    // While the page is hidden nothing is selected on the stage; index 1 is kept aside and comes
    // back with the page.
    EXPECT_EQ(Scene().selected, -1);
    FrameSendMsg(pregame, PREGAME_MSG_SHOW_PAGE, &show, nullptr);
    EXPECT_TRUE(FrameIsShown(Page(PREGAME_CHILD_SELECT)));
    EXPECT_EQ(Scene().selected, 1);
}

TEST_F(UiPregameTest, LogOutReturnsToAFreshLoginPageWithoutSlots) {
    Create();
    AddCharacter(u"Ada");
    FromSelect(PREGAME_SELECT_NOTIFY_SELECT, u"Ada");
    FromSelect(PREGAME_SELECT_NOTIFY_LOG_OUT);
    EXPECT_EQ(State(), UI_STATE_PREGAME_LOGIN);
    EXPECT_EQ(Scene().m_charSlots.Count(), 0u);
    EXPECT_EQ(Scene().selected, -1);
    EXPECT_EQ(Scene().stage.camera.mode, 0u);
    EXPECT_EQ(models[0]->m_refCount, 1u);
    // The navigation keys belong to character selection, and the login page must not leave them
    // registered.
    EXPECT_TRUE(Keys(pregame).empty());
}

TEST_F(UiPregameTest, UndecodableSummaryStillStandsOnTheStage) {
    Create();
    GcCharacter c{};
    StrCopy(c.name, u"Odd", GC_NAME_CHARS);
    c.summaryBytes = 3;
    // Three 0xFF bytes do not decode as a summary. The slot is still filled and named, and the
    // model keeps appearance 0.
    c.summary[0] = c.summary[1] = c.summary[2] = 0xFF;
    CharStageModel *model = CharStageModelCreate();
    model->IncRef();
    models.push_back(model);
    const PregameAddSlotParam param{&c, model};
    FromSelect(PREGAME_SELECT_NOTIFY_ADD, &param);
    ASSERT_EQ(PregameFindSlot(u"Odd"), 0);
    EXPECT_EQ(Scene().m_charSlots[0].model, model);
    EXPECT_EQ(model->m_appearance, 0u);
}

// The profession and chapter dress the model from the starter tables: a
// summary naming rows past them stands undressed instead of ending the page.
TEST_F(UiPregameTest, SummaryPastTheStarterTablesStandsUndressed) {
    Create();
    struct Case {
        const char16_t *name;
        // Each row goes past one table at a time: the first two by profession, the last two by
        // chapter, up to the largest positive 32-bit value.
        uint32_t profession;
        uint32_t chapter;
    } const cases[] = {{u"Prof", 11, 1}, {u"Prof", 15, 0}, {u"Chap", 1, 6}, {u"Chap", 1, 0x7FFFFFFF}};
    for (const Case &c : cases) {
        CharSummary s;
        // The profession sits in bits 20 to 23 of the packed appearance. The mask clears them and
        // the shift fills them in: 11 gives 0x00B00000 and 15 gives 0x00F00000, with the other
        // bits as they were.
        s.appearance = (CharStageTestAppearance(0) & ~0x00F00000u) | c.profession << 20;
        s.chapter = c.chapter;
        std::vector<uint8_t> bytes;
        CharSummaryWrite(s, &bytes);
        GcCharacter character{};
        StrCopy(character.name, c.name, GC_NAME_CHARS);
        character.summaryBytes = uint32_t(bytes.size());
        memcpy(character.summary, bytes.data(), bytes.size());
        CharStageModel *model = CharStageModelCreate();
        model->IncRef();
        models.push_back(model);
        const PregameAddSlotParam param{&character, model};
        FromSelect(PREGAME_SELECT_NOTIFY_ADD, &param);
        ASSERT_GE(PregameFindSlot(c.name), 0);
        EXPECT_EQ(model->m_appearance, 0u);
        // Emptied after each row because names repeat: a leftover slot called Prof would satisfy
        // the search for the next one.
        FromSelect(PREGAME_SELECT_NOTIFY_CLEAR);
    }
}

TEST_F(UiPregameTest, LeavingBroadcastReturnsEvenTheKindPageToLogin) {
    Create();
    AddCharacter(u"Ada");
    FromSelect(PREGAME_SELECT_NOTIFY_CREATE, nullptr);
    ASSERT_EQ(State(), UI_STATE_PREGAME_CHAR_CREATE_PREPARE);
    // A cancelled travel says "not leaving": nothing changes.
    FrameBroadcastMsg(UI_MSG_TRAVEL_CANCELLED, nullptr, nullptr);
    EXPECT_EQ(State(), UI_STATE_PREGAME_CHAR_CREATE_PREPARE);
    // Unlike the cancelled travel above, this message carries two non-zero words, and the frame
    // drops the kind page and the slots for the login page.
    const uint32_t leave[2] = {1, 1};
    FrameBroadcastMsg(UI_MSG_GAME_LEAVE, leave, nullptr);
    EXPECT_EQ(State(), UI_STATE_PREGAME_LOGIN);
    EXPECT_EQ(Scene().m_charSlots.Count(), 0u);
}

TEST_F(UiPregameTest, CreationModelTakesAppearanceAndAnswersItsHeight) {
    Create();
    AddEmpty();
    FromSelect(PREGAME_SELECT_NOTIFY_CREATE, nullptr);
    // Starts at -1, so the 0 below is an answer from the frame and not an untouched variable.
    float height = -1;
    FrameSendMsg(pregame, PREGAME_MSG_GET_CREATION_HEIGHT, nullptr, &height);
    EXPECT_EQ(height, 0);  // no creation model yet
    FrameSendMsg(pregame, PREGAME_MSG_CREATE_OPENS, nullptr, nullptr);
    const uint32_t appearance = CharStageTestAppearance(1);
    FrameSendMsg(pregame, PREGAME_MSG_SET_CREATION_APPEARANCE, &appearance, nullptr);
    // The appearance is applied once the model's files have settled, so its value is read after
    // this call.
    CharStageTestSettle();
    CharStageModel *model = Scene().m_charSlots[0].model;
    ASSERT_TRUE(model);
    EXPECT_EQ(model->m_appearance, appearance);
    // The model is updated once before the height is asked for again; now it must be above 0.
    CharStageModelUpdate(model, 0, nullptr);
    FrameSendMsg(pregame, PREGAME_MSG_GET_CREATION_HEIGHT, nullptr, &height);
    EXPECT_GT(height, 0);
    const uint32_t on = 1;
    FrameSendMsg(pregame, PREGAME_MSG_SELECT_CREATION, &on, nullptr);
    // Selecting the creation model selects the slot it stands in, here slot 0.
    EXPECT_EQ(Scene().selected, 0);
}

}  // namespace
