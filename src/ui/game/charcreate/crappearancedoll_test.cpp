/*
 * Drives a real doll and CrContext against a fake stage and a fake download client, and checks
 * what the stage is told. StageProc logs the messages in s_stage and answers the commit question
 * from s_commitPending, while Request only notes ids in s_requested; a file arrives when a test
 * calls PutFile. Loading runs on file tasks, so these must be drained before a file counts as
 * ready. The last test leaves the doll out and drives the download list alone.
 */
#include "ui/game/charcreate/crappearancedoll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "base/os/exe/exefileq.h"
#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlrand.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "char/chardata.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "download/dlapi.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/text/textapi.h"
#include "item/cli/itclimsg.h"
#include "pref/prapi.h"
#include "ui/game/charcreate/crcontext.h"
#include "ui/game/charcreate/crdownload.h"
#include "ui/game/charcreate/testsupport/crtestserver.h"
#include "ui/uidefs.h"
#include "ui/uipregame.h"

namespace {

constexpr uint32_t FILE_BASE = 0x6A000;  // item i's model file is FILE_BASE + i

// The stage's creation-model messages as {msg, a, b}.
struct StageMsg {
    // b is the equipment slot of an equip message and 0 for the others, so whole messages can be
    // compared with ==.
    uint32_t msg, a, b;
    bool operator==(const StageMsg &) const = default;
};
std::ostream &operator<<(std::ostream &os, const StageMsg &m) {
    return os << m.msg << '{' << m.a << ',' << m.b << '}';
}
std::vector<StageMsg> s_stage;
uint32_t s_commitPending = 0;
std::vector<uint32_t> s_requested;

int32_t StageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case PREGAME_MSG_SET_CREATION_APPEARANCE:
    case PREGAME_MSG_SELECT_CREATION:
        s_stage.push_back({hdr->msgId, *static_cast<const uint32_t *>(msg), 0});
        return 0;
    case PREGAME_MSG_SET_CREATION_EQUIP: {
        const auto *e = static_cast<const PregameEquipMsg *>(msg);
        s_stage.push_back({hdr->msgId, e->itemId, e->equipSlot});
        return 0;
    }
    case UI_MSG_CREATE_COMMIT_PENDING:
        *static_cast<uint32_t *>(out) = s_commitPending;
        return 0;
    default:
        return FrameDefProc(hdr, msg, out);
    }
}

uint32_t Request(const uint32_t *ids, uint32_t count, uint32_t) {
    s_requested.insert(s_requested.end(), ids, ids + count);
    return 1;
}
uint32_t State(uint32_t) {
    return 0;
}

class CrDollTest : public CtlTest {
protected:
    void SetUp() override {
        m_files.Open("kscrdoll");
        CtlTest::SetUp();
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        TimeSetContext(0x01DC000000000000ull, 1000);
        PrefInitialize();
        RandomSeed(5, 6);
        m_client.request = Request;
        m_client.state = State;
        DownloadTestSetFileClient(&m_client);
        ItemCliMsgRegister();
        wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_itemRecvDefs, ITEM_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_itemSendDefs, ITEM_MSG_SEND_COUNT}});
        // The logs are statics and outlive a test, so they are emptied before the stage frame
        // exists to write to them.
        s_stage.clear();
        s_requested.clear();
        s_commitPending = 0;
        stage = FrameCreate(root, 0, 0, StageProc, 0, nullptr);
        // Lets the doll's broadcast reach StageProc; without an answer pending would stay 0
        // whatever s_commitPending holds.
        FrameRegisterMsg(stage, UI_MSG_CREATE_COMMIT_PENDING);
        context = std::make_unique<CrContext>(stage);
        context->SetRoleplay();
    }
    void TearDown() override {
        // The doll keeps a raw pointer to the context, so it goes first.
        if (doll)
            FrameDestroy(doll);
        context.reset();
        wire.reset();
        TextFlushBuffers();
        // The client is a member of this fixture, so the download system must not keep its address
        // past the test.
        DownloadTestSetFileClient(nullptr);
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
        // The readiness cache goes with the last frame (class shutdown),
        // before its archive.
        CtlTest::TearDown();
        m_files.Close();
    }
    void MakeDoll() {
        doll = Make(CrDollProc, 0, {0, 0, 400, 24}, reinterpret_cast<uintptr_t>(context.get()));
        list = FrameGetChild(doll, CR_DOLL_CHILD_DOWNLOAD);
        FrameSetRect(list, {0, 0}, {400, 24});
        Update();
    }
    // Puts an item into an equipment slot of the player's inventory; its
    // model file is FILE_BASE + item.
    void Equip(uint32_t item, uint32_t equipSlot) {
        ASSERT_TRUE(CrTestEquip(*wire, &m_inventory, item, FILE_BASE + item, equipSlot));
    }
    void PutFile(uint32_t item) {
        const uint8_t bytes[16] = {1, 2, 3};
        ExeFileRec *opened = nullptr;
        ASSERT_TRUE(ExeFileWrite(FileGetArchiveObject(nullptr), FILE_BASE + item, 0, bytes, sizeof(bytes),
                                 EXE_FILE_WRITE_UNCOMPRESSED, &opened));
        ExeFileClose(&opened);
    }
    // The archive loads a file's data on its file tasks: they are run to
    // the end before each question (the cache then knows it ready).
    static void WaitReady(uint32_t item) {
        // The first call requests the file and tries to open it, and each drain lets the loading
        // go on. The 100 rounds bound the wait for a file that never loads; the assert below then
        // names the item. The first ask also leaves the file's id in s_requested.
        for (int i = 0; i < 100 && !CrFileIsReady(FILE_BASE + item, 1); ++i)
            ExeFileTaskDrain();
        ASSERT_TRUE(CrFileIsReady(FILE_BASE + item, 1)) << item;
    }
    static void RenderBegin() {
        const FrameMsgRenderBegin r{0.25f};
        FrameBroadcastSystemMsg(FRAME_MSG_RENDER_BEGIN, &r, nullptr);
    }
    // The last item the stage was told for an equipment slot; ~0 when none.
    static uint32_t Worn(uint32_t equipSlot) {
        // Reads the whole log, so a later message overrides an earlier one: item 3 and then item 0
        // for slot 2 gives 0. The start value tells a slot never mentioned from one that was
        // emptied.
        uint32_t item = ~0u;
        for (const StageMsg &m : s_stage)
            if (m.msg == PREGAME_MSG_SET_CREATION_EQUIP && m.b == equipSlot)
                item = m.a;
        return item;
    }
    // The child id is the equipment slot plus one, so slot 2 is child 3; 0 means no icon.
    FrameId Icon(uint32_t equipSlot) const { return FrameGetChild(list, int32_t(equipSlot) + 1); }

    std::unique_ptr<CharTestWire> wire;
    std::unique_ptr<CrContext> context;
    FrameId stage = 0, doll = 0, list = 0;

private:
    DownloadFileClient m_client{};
    CRtlTestArchive m_files;
    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
    bool m_inventory = false;
};

TEST_F(CrDollTest, ItemsShowByStateAndTheHeadPieceOnlyInTheBodyStateWithTheShowHelmFlag) {
    // Items 1-7 in equipment slots 0-6, their files in the archive.
    for (uint32_t e = 0; e < 7; ++e) {
        Equip(e + 1, e);
        PutFile(e + 1);
        WaitReady(e + 1);
    }
    context->SetState(3);
    MakeDoll();
    ASSERT_FALSE(s_stage.empty());
    EXPECT_EQ(s_stage.front(), (StageMsg{PREGAME_MSG_SET_CREATION_APPEARANCE, context->GetAppearance(), 0}));
    struct Case {
        uint32_t state;
        bool helm;
        uint32_t worn[7];  // equipment slots 0-6
    } cases[] = {
        {3, false, {0, 0, 3, 4, 0, 6, 7}}, {4, false, {1, 2, 3, 4, 0, 6, 7}}, {4, true, {1, 2, 3, 4, 5, 6, 7}},
        {5, true, {0, 0, 3, 4, 0, 6, 7}},  {3, true, {0, 0, 3, 4, 0, 6, 7}},
    };
    // The log is not cleared between rows, as Worn takes the latest message. Row two, state 4
    // without the flag, shows all but item 5 in slot 4. Row three raises the flag with the state
    // already 4, so the flag change has to bring item 5 in. Row four moves to state 5, which hides
    // slots 0, 1 and 4 despite the flag.
    for (const Case &c : cases) {
        c.helm ? context->SetFlags(CR_FLAG_SHOW_HELM) : context->ClearFlags(CR_FLAG_SHOW_HELM);
        context->SetState(c.state);
        for (uint32_t e = 0; e < 7; ++e)
            EXPECT_EQ(Worn(e), c.worn[e]) << "state " << c.state << " helm " << c.helm << " slot " << e;
    }
    // Nothing waited, so nothing was listed.
    for (uint32_t e = 0; e < 9; ++e)
        EXPECT_EQ(Icon(e), 0u) << e;
}

TEST_F(CrDollTest, AnItemWaitsForItsFilesAndIsListedUntilARenderFindsThem) {
    Equip(3, 2);  // chest
    Equip(4, 3);  // legs
    // Only the legs' file is present and known ready, so one doll shows both paths: item 4 is worn
    // at once, item 3 is sent as 0 and listed.
    PutFile(4);
    WaitReady(4);
    context->SetState(3);
    MakeDoll();
    EXPECT_EQ(Worn(2), 0u);
    EXPECT_EQ(Worn(3), 4u);
    EXPECT_NE(Icon(2), 0u);
    EXPECT_EQ(Icon(3), 0u);
    EXPECT_EQ(std::count(s_requested.begin(), s_requested.end(), FILE_BASE + 3), 1);

    // Not yet there: the render asks again without a second download request.
    RenderBegin();
    EXPECT_EQ(Worn(2), 0u);
    EXPECT_EQ(std::count(s_requested.begin(), s_requested.end(), FILE_BASE + 3), 1);

    // While the play transaction runs no waiting item is shown.
    PutFile(3);
    s_commitPending = 1;
    RenderBegin();
    EXPECT_EQ(Worn(2), 0u);
    s_commitPending = 0;
    // One render opens the file, a drain loads it and a later render finds it ready, so several
    // rounds may be needed; 100 bounds the wait.
    for (int i = 0; i < 100 && Worn(2) != 3u; ++i) {
        ExeFileTaskDrain();
        RenderBegin();
    }
    EXPECT_EQ(Worn(2), 3u);
    EXPECT_NE(Icon(2), 0u);  // fading out, destroyed when done
    Update();
    FrameContentUpdate(1);
    EXPECT_EQ(Icon(2), 0u);
}

TEST_F(CrDollTest, ANewBodyClearsEverySlotBeforeTheNewAppearance) {
    context->SetState(3);
    MakeDoll();
    s_stage.clear();
    // A new sex takes the full path in AppearanceChanged: entries 0 to 8 empty the slots and entry
    // 9 is the appearance. UpdateAll may add more after it, hence at least 10.
    context->SetSex(1 - context->GetSex());
    ASSERT_GE(s_stage.size(), 10u);
    for (uint32_t e = 0; e < 9; ++e)
        EXPECT_EQ(s_stage[e], (StageMsg{PREGAME_MSG_SET_CREATION_EQUIP, 0, e})) << e;
    EXPECT_EQ(s_stage[9], (StageMsg{PREGAME_MSG_SET_CREATION_APPEARANCE, context->GetAppearance(), 0}));
    // The same body with another face only sends the appearance.
    s_stage.clear();
    // The sex change above stored the body in the doll; against the values set in Create the
    // comparison could still differ and clear the slots again.
    context->SetAppearanceProperty(CHAR_APPEARANCE_SIZE, 2);
    EXPECT_EQ(s_stage, (std::vector<StageMsg>{{PREGAME_MSG_SET_CREATION_APPEARANCE, context->GetAppearance(), 0}}));
    // Shown or hidden selects the creation model on the stage.
    s_stage.clear();
    FrameShow(doll, 0);
    FrameShow(doll, 1);
    EXPECT_EQ(s_stage, (std::vector<StageMsg>{{PREGAME_MSG_SELECT_CREATION, 0, 0},
                                              {PREGAME_MSG_SELECT_CREATION, 1, 0}}));
}

TEST_F(CrDollTest, TheDownloadListKeepsOneEntryPerSlotInOrder) {
    const FrameId lst = Make(CrDownloadListProc, 0, {0, 0, 400, 24});
    Update();
    const FrameId text = FrameGetChild(lst, CR_DOWNLOAD_CHILD_TEXT);
    EXPECT_FLOAT_EQ(FrameGetOpacity(text), 0);
    // Slot 7 comes twice and must keep one entry. The visible order is 7, 2, 8, the order of
    // adding and not of slot number.
    for (uint32_t e : {0u, 1u, 7u, 2u, 8u, 7u})
        FrameSendMsg(lst, CR_DOWNLOAD_MSG_ADD, reinterpret_cast<const void *>(uintptr_t(e)), nullptr);
    // Slots 0 and 1 have no icon; 2, 7 and 8 share one but are entries of their own.
    EXPECT_EQ(FrameGetChild(lst, 1), 0u);
    EXPECT_EQ(FrameGetChild(lst, 2), 0u);
    const float x0 = FrameGetPreferredSize(text, 0, 0).w + CR_DOWNLOAD_TEXT_GAP;
    const auto x = [&](uint32_t e) {
        Update();
        return FrameGetPlaceTopLeft(FrameGetChild(lst, int32_t(e) + 1)).x;
    };
    EXPECT_FLOAT_EQ(x(7), x0);
    EXPECT_FLOAT_EQ(x(2), x0 + 28);
    EXPECT_FLOAT_EQ(x(8), x0 + 56);
    EXPECT_EQ(CrDownloadIcon(2), CrDownloadIcon(7));
    // Removing the first slides the others left over a second of renders.
    FrameSendMsg(lst, CR_DOWNLOAD_MSG_REMOVE, reinterpret_cast<const void *>(uintptr_t(7)), nullptr);
    // Slot 2 has 28 to cover: after the first half second it is 14 short of x0, and the third,
    // past the full second, must not carry it beyond.
    const FrameMsgRenderBegin half{0.5f};
    FrameBroadcastSystemMsg(FRAME_MSG_RENDER_BEGIN, &half, nullptr);
    EXPECT_FLOAT_EQ(x(2), x0 + 14);
    FrameBroadcastSystemMsg(FRAME_MSG_RENDER_BEGIN, &half, nullptr);
    FrameBroadcastSystemMsg(FRAME_MSG_RENDER_BEGIN, &half, nullptr);
    EXPECT_FLOAT_EQ(x(2), x0);
    EXPECT_FLOAT_EQ(x(8), x0 + 28);
    FrameSendMsg(lst, CR_DOWNLOAD_MSG_REMOVE, reinterpret_cast<const void *>(uintptr_t(2)), nullptr);
    FrameSendMsg(lst, CR_DOWNLOAD_MSG_REMOVE, reinterpret_cast<const void *>(uintptr_t(8)), nullptr);
    // Slots 0 and 1 were added and not removed, yet the text must fade out: entries without an
    // icon do not keep it visible.
    FrameContentUpdate(1);
    EXPECT_FLOAT_EQ(FrameGetOpacity(text), 0);
    FrameDestroy(lst);
}

}  // namespace
