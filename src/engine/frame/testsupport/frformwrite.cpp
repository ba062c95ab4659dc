#include "engine/frame/testsupport/frformwrite.h"

#include "base/services/profile.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <unistd.h>

namespace {
std::string Narrow(const std::u16string &s) {
    std::string out;
    for (char16_t c : s)
        out += char(c);
    return out;
}
}  // namespace

std::u16string FrameTestFormPath(const char *stem) {
    const std::string path = testing::TempDir() + "frform_" + stem + "_" + std::to_string(getpid()) + ".txt";
    return std::u16string(path.begin(), path.end());
}

bool FrameTestWriteForms(const std::u16string &path, const std::vector<FrameTestForm> &forms) {
    HProfile profile = ProfileCreate();
    for (const FrameTestForm &form : forms) {
        if (!form.defSize.empty()) {
            const size_t comma = form.defSize.find(u',');
            ProfileSetString(profile, form.name.c_str(), u"DefSize", form.defSize.substr(0, comma).c_str(), 0);
            if (comma != std::u16string::npos)
                ProfileSetString(profile, form.name.c_str(), u"DefSize", form.defSize.substr(comma + 1).c_str(), 1);
        }
        for (const FrameTestFormControl &c : form.controls) {
            for (size_t i = 0; i < c.values.size(); ++i)
                ProfileSetString(profile, form.name.c_str(), c.name.c_str(), c.values[i].c_str(), uint32_t(i));
        }
    }
    const bool ok = ProfileSave(profile, path.c_str());
    ProfileClose(profile);
    return ok;
}

bool FrameTestWriteBytes(const std::u16string &path, const std::string &bytes) {
    FILE *f = fopen(Narrow(path).c_str(), "wb");
    if (!f)
        return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}
