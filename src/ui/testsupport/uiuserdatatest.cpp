/*
 * Points the user-data path at a fresh temporary folder before each test, and deletes folder and
 * variable afterwards.
 */
#include "ui/testsupport/uiuserdatatest.h"

#include <stdlib.h>

#include "base/os/install/ininstall.h"
#include "param/param.h"

void UiUserDataTest::SetUp() {
    FrameSystemTest::SetUp();
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/ksuserXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
    setenv("XDG_DATA_HOME", m_dir.c_str(), 1);
    char16_t userData[260];
    ASSERT_TRUE(InstallGetUserDataPath(userData, 260));
    for (const char16_t *c = userData; *c; ++c)
        m_screens += char(*c);
    m_screens += "/Screens/";
    ParamReset();
}

void UiUserDataTest::TearDown() {
    FrameSystemTest::TearDown();
    ParamReset();
    unsetenv("XDG_DATA_HOME");
    std::system(("rm -rf " + m_dir).c_str());
}
