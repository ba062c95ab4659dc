// Writes form files for tests in the profile format the loader reads: one
// section per form with "DefSize" and one key per control.
#pragma once
#include <string>
#include <vector>

struct FrameTestFormControl {
    std::u16string name;
    std::vector<std::u16string> values;  // x, y, width, height, anchors, default w, default h
};
struct FrameTestForm {
    std::u16string name;
    std::u16string defSize;  // "w,h" written as two values; empty: no key
    std::vector<FrameTestFormControl> controls;
};
// A path in the test folder, unique per process and stem.
std::u16string FrameTestFormPath(const char *stem);
bool FrameTestWriteForms(const std::u16string &path, const std::vector<FrameTestForm> &forms);
// Writes raw bytes (damaged files).
bool FrameTestWriteBytes(const std::u16string &path, const std::string &bytes);
