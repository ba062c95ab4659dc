// Floaters over agents without a game view: headless controls, agents of the
// character client's test world at positions the test sets, identity view
// and projection transforms (a point at depth d projects to (x/d, y/d)), and
// a stand-in view frame of known size the floaters hang in.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "agentview/avmanager.h"
#include "agentview/avview.h"
#include "char/cli/charclimsg.h"
#include "char/cli/testsupport/charclitest.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/gr/grtrans.h"
#include "ui/game/agenttext/atavoid.h"
#include "ui/game/agenttext/atbase.h"

class GmTestFloaters : public CtlTest {
protected:
    static constexpr float VIEW_W = 800, VIEW_H = 600;
    static constexpr float DEPTH = 100;  // projected depth of every placed agent

    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        view = Make(FrameTestBoxProc, 0, {0, 0, VIEW_W, VIEW_H});
        Update();
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        AtInitialize();
    }
    void TearDown() override {
        AtShutdown();
        if (FrameIsValid(view))
            FrameDestroy(view);
        world.reset();
        GrTransformResetAll();
        CtlTest::TearDown();
    }
    // An agent whose anchor (for the given anchor flags) projects to the
    // view's client point (px, py); height h.
    void Place(uint32_t agent, float px, float py, uint32_t flags = 0, float h = 0, float depth = DEPTH) {
        if (!ManagerFindAgent(agent))
            world->Enter(agent, CHAR_CLASS_PLAYER_BASE + agent);
        CAgentView *v = ManagerFindAgent(agent);
        ASSERT_TRUE(v);
        v->m_position[0] = (px / VIEW_W * 2 - 1) * depth;
        v->m_position[1] = (py / VIEW_H * 2 - 1) * depth;
        // World z grows downward: the anchor is lifted above the feet.
        float z = depth - 2;
        if (flags & AT_FLAG_ABOVE_HEAD)
            z = depth + h + 12;
        else if (flags & AT_FLAG_CHEST)
            z = depth + 0.75f * h + 12;
        v->m_position[2] = z;
        v->m_cylinder[1][1] = h;
    }
    // A floater frame under the view with the procedure and record.
    FrameId Floater(FrameProc proc, uint32_t range, uint32_t agent, const void *record, uint32_t style = 0) {
        const FrameId f = FrameCreate(view, style, AtChildCode(range, agent), proc,
                                      reinterpret_cast<uintptr_t>(record), nullptr);
        if (f)
            FrameSetLayer(f, AT_LAYER);
        return f;
    }
    template <class T>
    static T *Object(FrameId f) {
        return static_cast<T *>(AtAvoidFind(f));
    }

    std::unique_ptr<CharCliTestWorld> world;
    FrameId view = 0;
};
