// Test fixture of the impostor modules: the recording device with render to
// texture reported, a test archive, and models written with an impostor
// skeleton of a chosen bounding cylinder and impostor distance.
#pragma once

#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/model/mdlimp.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlwrite.h"
#include "engine/model/testsupport/mdlwriteexp.h"

#include <string>

class MdlImpTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        SetCaps(0x100000);
        files.Open("ksmdlimp");
        ModelSetKeepUnusedFiles(0);
        ModelSetView(0, 0, 0, 0, 1, 0);
    }
    void TearDown() override {
        ImpostorsRelease();
        ModelShutdown();
        files.Close();
        GrDeviceTest::TearDown();
    }
    void SetCaps(uint32_t caps) {
        for (uint32_t mode = 0; mode < GR_MODES; ++mode)
            GrDeviceSetMetricValue(m_device, mode, GR_METRIC_CAPS, caps, false);
    }
    // A two-quad model whose skeleton asks for an impostor.
    std::u16string Write(uint32_t id, float radius = 20, float top = 60, float bottom = 0, float distance = 1000) {
        // Two submodels: a single small geoset is never made an impostor.
        MdlExpGeometry g = MdlTestQuadGeometry();
        g.geosets.push_back(g.geosets[0]);
        MdlExpSkeleton k;
        k.flags = 0x2;
        k.impostorDistance = distance;
        k.cylinders = {{0, radius, top, bottom}};
        return MdlTestPutModel(id, MdlTestModelFile(g, k, {u"t0"}));
    }
    HModel Create(const std::u16string &path, float x, float y, float z = 0, uint32_t flags = 0) {
        const float at[3] = {x, y, z};
        return ModelCreateEx(path.c_str(), at, flags, nullptr);
    }
    static CModel *Of(HModel h) { return MODEL_FROM_HANDLE(h); }
    static ImpostorTargetSet *SetOf(HModel h) { return ImpostorSetGet(ImpostorGet(Of(h)->m_impostor)->targetId); }

    CRtlTestArchive files;
};
