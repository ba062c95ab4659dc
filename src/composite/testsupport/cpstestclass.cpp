/*
 * Builds the surroundings a composite class test runs in and feeds them models and items. SetUp
 * opens the archive before it makes the character client world, and TearDown releases composite
 * data and models first and closes the archive near the end. PutModel writes a model file, which
 * PutItem can then name by file id for an item. Logged and LoggedLine read the same log queue, so
 * they share its lines.
 */
#include "composite/testsupport/cpstestclass.h"

#include <gtest/gtest.h>

#include "base/os/exe/exefileq.h"
#include "composite/data/cpsdata.h"
#include "engine/model/mdlapi.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlcomptest.h"
#include "engine/model/testsupport/mdltestlog.h"
#include "item/cli/itcliapi.h"

void CpsClassTest::SetUp() {
    GrDeviceTest::SetUp();
    m_archive.Open("kscpsclass");
    m_chars = new CharCliTestWorld;
    // The composites under test are the only ones: the character client
    // makes no views of the agents.
    m_chars->SetMakesViews(false);
    m_log = LogQueueCreate(0);
    LogThrottleReset();
    ModelSetKeepUnusedFiles(0);
}

void CpsClassTest::TearDown() {
    CompositeDataFree();
    ModelShutdown();
    LogQueueDestroy(m_log);
    delete m_chars;
    // Drained while the archive is still open, so that no queued file task is left to run after it
    // closes.
    ExeFileTaskDrain();
    m_archive.Close();
    GrDeviceTest::TearDown();
}

void CpsClassTest::PutModel(uint32_t fileId, float height, float scale) {
    MdlCompBones bones;
    bones.moving = 2;
    MdlExpSkeleton s = MdlCompSkeleton(bones, false);
    for (uint32_t i = 0; i < 4; ++i) {
        MdlExpSkeleton::ActionPoint ap;
        ap.key = CPS_TEST_ACTION_POINTS[i];
        ap.position[2] = float(i);
        s.actionPoints.push_back(ap);
    }
    s.cylinders.push_back(MdlExpSkeleton::Cylinder{0, 10.0f, height, 0.0f});
    s.scale = scale;
    MdlCompPart part;
    part.twoSided = true;
    MdlTestPutModel(fileId, MdlCompPartFile(part, s));
}

void CpsClassTest::PutItem(uint32_t itemId, uint8_t type, uint32_t fileId, uint32_t flags, uint16_t dyeColor,
                           uint8_t dyeByte) {
    ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{itemId, fileId, type, dyeByte, dyeColor, 0, 0, flags, 1}));
}

std::vector<std::string> CpsClassTest::Logged() {
    return MdlTestLogLines(m_log);
}

bool CpsClassTest::LoggedLine(const std::string &part) {
    // Reads through Logged, which hands out the lines since the last call: a second LoggedLine
    // does not find lines the first one took. To look for several texts, call Logged once and
    // search its result.
    for (const std::string &line : Logged())
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}
