/*
 * Runs a table of path operations and compares each result with the expected text, then checks
 * joining in place and the program directory.
 */
#include "base/rtl/rtlpath.h"

#include <gtest/gtest.h>

#include <string>

TEST(RtlPath, Composition) {
    struct Case {
        // Selects the function to call; arg is null for operations that take a single path.
        const char *op;
        const char16_t *src, *arg, *want;
    } cases[] = {
        {"join", u"dir", u"name.txt", u"dir\\name.txt"},
        {"join", u"dir\\", u"\\name", u"dir\\name"},
        {"dir", u"C:\\a\\b.txt", nullptr, u"C:\\a\\"},
        {"file", u"C:\\a\\b.txt", nullptr, u"b.txt"},
        {"noext", u"C:\\a\\b.txt", nullptr, u"C:\\a\\b"},
        {"setext", u"a\\b.txt", u"dat", u"a\\b.dat"},
        {"default", u"a\\b.txt", u"dat", u"a\\b.txt"},
        {"default", u"a\\b", u".dat", u"a\\b.dat"},
    };
    for (const Case &c : cases) {
        char16_t out[260];
        // Held as a string so that == compares text and not pointers. An op that matches no branch
        // runs PathSetDefaultExt.
        std::string op = c.op;
        if (op == "join")
            PathJoin(out, c.src, c.arg, 260);
        else if (op == "dir")
            PathGetDir(out, c.src, 260);
        else if (op == "file")
            PathGetFileName(out, c.src, 260);
        else if (op == "noext")
            PathRemoveExt(out, c.src, 260);
        else if (op == "setext")
            PathSetExt(out, c.src, c.arg, 260);
        else
            PathSetDefaultExt(out, c.src, c.arg, 260);
        EXPECT_EQ(std::u16string(out), std::u16string(c.want)) << op;
    }
    // The destination may be one of the inputs.
    char16_t buf[260] = u"base";
    // Works because PathJoin copies dir before it writes dst.
    PathJoin(buf, buf, u"leaf", 260);
    EXPECT_EQ(std::u16string(buf), u"base\\leaf");
    PathGetProgramDir(buf, 260);
    // The directory depends on where the test runs, so only its being non-empty is checked.
    EXPECT_NE(buf[0], 0);
}
