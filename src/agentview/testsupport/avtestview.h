// Fixtures of the character views' tests. AvCharQueueTest: model-less
// views in the manager on a trigger clock that starts at 0, for the queues
// and triggers. AvCharModelTest: one view over a character model of the test
// archive with its animation data, the context clock and the manager up.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "agentview/avchar.h"
#include "agentview/avcharanim.h"
#include "agentview/avcharattach.h"
#include "agentview/avghost.h"
#include "agentview/avmanager.h"
#include "agentview/avmap.h"
#include "agentview/avselect.h"
#include "agentview/avstreak.h"
#include "agentview/avtrigger.h"
#include "agentview/testsupport/avtestchar.h"
#include "base/os/exe/exefileq.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/agent/testsupport/agtestsupport.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/map/testsupport/mapdefaulttest.h"
#include "engine/model/mdlapi.h"

class AvCharQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        MapTestLoadDefault();
        ManagerStartupRect(MapRect{0, 0, 30000, 30000});
        CharViewStartup();
        TriggerClockReset();
    }
    void TearDown() override {
        GhostShutdown();
        StreakShutdown();
        CharViewShutdown();
        ManagerShutdown();
        SelectShutdown();
        AvMapUnload();
        MapTestUnload();
        TriggerShutdown();
        TriggerClockReset();
        EXPECT_EQ(ViewRecordsInUse(), 0u);
    }
    static CCharView *Make(uint32_t id, uint32_t playerId = 0) {
        auto *view = new CCharView(0, AV_VIEW_CHAR, 0, 1, playerId);
        view->m_agentId = id;
        ManagerAddView(view);
        return view;
    }
    AgentTestWorld m_world;
};

class AvCharModelTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        m_archive.Open("ksavcharmodel");
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        TimeSetModeContext();
        TimeSetContext(uint64_t(1) << 40, 1000);
        ModelSetKeepUnusedFiles(0);
        MapTestLoadDefault();
        ManagerStartupRect(MapRect{0, 0, 30000, 30000});
        CharViewStartup();
        TriggerClockReset();
        m_log = LogQueueCreate(0);
    }
    // The character's model file; models keep their sequences in id order.
    static std::u16string PutChar(AvTestChar c, uint32_t fileId) {
        std::stable_sort(c.sequences.begin(), c.sequences.end(),
                         [](const AvTestCharSeq &a, const AvTestCharSeq &b) { return a.id < b.id; });
        return AvTestPutChar(fileId, c);
    }
    // A view over a model at a point, in the manager so that its triggers
    // reach it; the fixture destroys it.
    CCharView *MakeView(uint32_t id, const std::u16string &path, const float at[3]) {
        auto *view = new CCharView(0, AV_VIEW_CHAR, 0, 1, 0);
        view->m_agentId = id;
        std::copy(at, at + 3, view->m_position);
        view->SetModel(ModelCreate(path.c_str(), at));
        view->m_animData = AnimDataAcquire(view->m_model, false);
        ManagerAddView(view);
        m_views.push_back(view);
        return view;
    }
    // `m_view`: agent 7 over the character's model at the origin. Each
    // fixture takes its own file id: the model library keeps what it loaded
    // by file id for the rest of the process.
    void MakeView(const AvTestChar &c, uint32_t fileId) {
        const float origin[3] = {0, 0, 0};
        m_view = MakeView(7, PutChar(c, fileId), origin);
    }
    void TearDown() override {
        for (CCharView *view : m_views)
            ManagerDestroyView(view);
        GhostShutdown();
        StreakShutdown();
        PendingGhostPoolShutdown();
        CharViewShutdown();
        ManagerShutdown();
        SelectShutdown();
        TriggerShutdown();
        TriggerClockReset();
        AnimDataShutdown();
        ModelShutdown();
        LogQueueDestroy(m_log);
        AvMapUnload();
        MapTestUnload();
        ExeFileTaskDrain();
        TimeSetModeSystem();
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
        m_archive.Close();
        GrDeviceTest::TearDown();
    }
    bool Logged(const std::u16string &text) {
        int severity = 0;
        bool found = false;
        while (const char16_t *line = LogQueueRead(m_log, &severity))
            found = found || std::u16string(line).find(text) != std::u16string::npos;
        return found;
    }
    int32_t IndexOf(uint32_t id) const {
        uint32_t count = 0, first = 0;
        ModelFindSequences(m_view->m_model, id, &count, &first);
        return count ? int32_t(first) : -1;
    }

    CRtlTestArchive m_archive;
    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
    HLogQueue m_log = nullptr;
    std::vector<CCharView *> m_views;
    CCharView *m_view = nullptr;
};
