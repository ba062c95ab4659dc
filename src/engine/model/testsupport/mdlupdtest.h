// Fixture of the per-frame tests: model files written into a test archive,
// a log queue, and the global state they touch (views, switches, models)
// put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/model/mdlanim.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdltestlog.h"
#include "engine/model/testsupport/mdlwrite.h"
#include "engine/model/testsupport/mdlwriteexp.h"

// One geoset of a quad on one plain material; levels 1 and 2 with their own
// index lists when given.
inline MdlExpGeometry MdlUpdQuad(uint16_t geosetFlags = 0, std::vector<uint16_t> l1 = {},
                                 std::vector<uint16_t> l2 = {}) {
    MdlExpGeometry g = MdlTestQuadGeometry();
    MdlExpGeoset &s = g.geosets[0];
    s.flags = geosetFlags;
    s.indexes[1] = std::move(l1);
    s.indexes[2] = std::move(l2);
    return g;
}

class MdlUpdTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        files.Open("ksmdlupd");
        log = LogQueueCreate(0);
        LogThrottleReset();
        ModelSetKeepUnusedFiles(0);
        ModelSetView(0, 0, 0, 0, 1, 0);
    }
    void TearDown() override {
        for (HModel h : open)
            HandleCloseSafe(HandleToRec(h));
        LogQueueDestroy(log);
        ModelSetView(0, 0, 0, 0, 1, 0);
        ModelSetKeepUnusedFiles(0);
        ModelShutdown();
        files.Close();
        GrDeviceTest::TearDown();
    }
    std::u16string Write(uint32_t id, const MdlExpGeometry &g, const MdlExpSkeleton &s) {
        return MdlTestPutModel(id, MdlTestModelFile(g, s, {u"t"}));
    }
    // A model the fixture closes at the end (unless the test took it).
    HModel Create(const std::u16string &name, uint32_t flags = MODEL_CREATE_NO_FADE_IN | MODEL_CREATE_NO_SOUNDS,
                  const float *position = nullptr) {
        static const float origin[3] = {0, 0, 0};
        HModel h = ModelCreateEx(name.c_str(), position ? position : origin, flags, nullptr);
        open.push_back(h);
        return h;
    }
    // Closes a model before the end.
    void Close(HModel h) {
        for (HModel &o : open)
            if (o == h)
                o = nullptr;
        HandleClose(HandleToRec(h));
    }
    static CModel *Of(HModel h) { return MODEL_FROM_HANDLE(h); }
    static CIGrModel *Gr(HModel h) { return IGrModelFromHandle(Of(h)->m_grModel); }

    CRtlTestArchive files;
    HLogQueue log = nullptr;
    std::vector<HModel> open;
};
