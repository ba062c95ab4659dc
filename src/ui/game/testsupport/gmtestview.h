// A headless game view for the tests and fuzz targets of the libraries that
// talk to it through notifications (cut-scenes, missions, the character
// client): the view with its game-UI context, on a frame root made when
// none exists. Header-only, so that test programs below the game screen
// need no test library of it.
#pragma once
#include <cstdint>

#include "engine/frame/frapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrect.h"
#include "pref/prapi.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/gmcontext.h"
#include "ui/game/view/gmview.h"

class GmTestView {
public:
    GmTestView() {
        if (!FrameRootGet()) {
            FrameCreateRoot();
            m_ownsRoot = true;
        }
        PrefInitialize();  // the view reads its options (once per process)
        GmCamRestart();
        GmContextCreate();
        m_frame = FrameCreate(0, 0, 6, GmViewProc, 0, u"GmView");
        FrameSetRect(m_frame, {0, 0}, {1024, 768});
    }
    ~GmTestView() {
        if (m_frame)
            FrameDestroy(m_frame);
        GmContextDestroy();
        GmCamRestart();
        if (m_ownsRoot) {
            FrameDestroyRoot();
            FrameIdFlush();
        }
    }
    GmTestView(const GmTestView &) = delete;
    GmTestView &operator=(const GmTestView &) = delete;

    FrameId Frame() const { return m_frame; }
    // The view the camera reports while nothing moves it.
    static void SetCamera(const float position[3], float fov, const float target[3]) {
        GmCamState *camera = GmCamGetState();
        camera->rig.fov = fov;
        camera->lastPosition = {position[0], position[1], position[2]};
        camera->lastTarget = {target[0], target[1], target[2]};
    }

private:
    FrameId m_frame = 0;
    bool m_ownsRoot = false;
};
