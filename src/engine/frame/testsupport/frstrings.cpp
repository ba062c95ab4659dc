/*
 * Makes a uniquely named scratch folder for string files, builds engine-style paths into it and
 * removes it with its contents.
 */
#include "engine/frame/testsupport/frstrings.h"

#include "base/os/ostext.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

std::string FrameTestMakeDir(const char *stem) {
    // Prefix, the six X characters and the terminator leave 48 characters for the stem under
    // /dev/shm; mkdtemp fails if the X characters are cut off.
    char tmpl[64];
    std::snprintf(tmpl, sizeof(tmpl), "%s/%sXXXXXX", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp", stem);
    const char *made = mkdtemp(tmpl);
    EXPECT_NE(made, nullptr) << tmpl;
    return made ? made : "";
}

void FrameTestRemoveDir(const std::string &dir) {
    // An empty name means the folder was never made.
    if (dir.empty())
        return;
    const std::string cmd = "rm -rf " + dir;
    EXPECT_EQ(system(cmd.c_str()), 0);
}

std::u16string FrameTestDirPath(const std::string &dir, const std::string &name) {
    char16_t path[600];
    OsPathFromNative(path, (dir + "/" + name).c_str(), 600);
    return path;
}
