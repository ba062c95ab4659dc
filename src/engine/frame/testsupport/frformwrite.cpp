/*
 * Joins the test folder, stem and process id into a path and widens it byte by byte, which suits
 * ASCII paths.
 */
#include "engine/frame/testsupport/frformwrite.h"

#include <gtest/gtest.h>
#include <unistd.h>

std::u16string FrameTestFormPath(const char *stem) {
    const std::string path = testing::TempDir() + "frform_" + stem + "_" + std::to_string(getpid()) + ".txt";
    return std::u16string(path.begin(), path.end());
}
