// Form files as the frame system's form loader reads them: one profile
// section per form with "DefSize" and one key per control whose values are
// x, y, width, height, anchor letters, default width and default height.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct DataFormControl {
    std::u16string name;
    std::vector<std::u16string> values;
};
struct DataForm {
    std::u16string name;
    std::u16string defSize;  // "w,h", written as two values; empty: no key
    std::vector<DataFormControl> controls;
};

// A control at x, y (downward from the form's top, in units of the form's
// DefSize), of size w, h, with its anchor letters; its default size is its size.
DataFormControl DataFormControlMake(const char16_t *name, int x, int y, int w, int h, const char16_t *anchors);

void DataFormBuild(const std::vector<DataForm> &forms, std::vector<uint8_t> *bytes);
// Writes to a file or an archive-id path (the default archive).
bool DataFormWrite(const std::u16string &path, const std::vector<DataForm> &forms);
// Writes raw bytes to a file or an archive-id path.
bool DataFileWrite(const std::u16string &path, const void *bytes, uint32_t count);
