/*
 * Turns form descriptions into profile text, as bytes in memory or as a saved file, and separately
 * writes raw bytes to a path. Both form routes fill a profile through BuildProfile, with a section
 * for a form and a key for a control, then close it themselves.
 */
#include "ksdata/dataform.h"

#include <cstdio>
#include <string>

#include "base/os/ostext.h"
#include "base/rtl/rtlfile.h"
#include "base/services/profile.h"

namespace {

// The caller owns the returned profile and must close it.
HProfile BuildProfile(const std::vector<DataForm> &forms) {
    HProfile profile = ProfileCreate();
    for (const DataForm &form : forms) {
        if (!form.defSize.empty()) {
            // Splits at the first comma into indexed values: "640,480" stores "640" at 0 and "480"
            // at 1. Without a comma the whole text goes to index 0 and index 1 is not set.
            const size_t comma = form.defSize.find(u',');
            ProfileSetString(profile, form.name.c_str(), u"DefSize", form.defSize.substr(0, comma).c_str(), 0);
            if (comma != std::u16string::npos)
                ProfileSetString(profile, form.name.c_str(), u"DefSize", form.defSize.substr(comma + 1).c_str(), 1);
        }
        for (const DataFormControl &c : form.controls) {
            for (size_t i = 0; i < c.values.size(); ++i)
                ProfileSetString(profile, form.name.c_str(), c.name.c_str(), c.values[i].c_str(), uint32_t(i));
        }
    }
    return profile;
}

}  // namespace

DataFormControl DataFormControlMake(const char16_t *name, int x, int y, int w, int h, const char16_t *anchors) {
    auto text = [](int v) {
        // Decimal digits and the minus sign are ASCII, so widening char by char gives valid
        // UTF-16.
        const std::string s = std::to_string(v);
        return std::u16string(s.begin(), s.end());
    };
    // The position in this list becomes the value's index in the profile, so the order matters.
    // Width and height appear twice, at 2 and 3 and again at 5 and 6, after the anchors.
    return {name, {text(x), text(y), text(w), text(h), anchors, text(w), text(h)}};
}

void DataFormBuild(const std::vector<DataForm> &forms, std::vector<uint8_t> *bytes) {
    HProfile profile = BuildProfile(forms);
    TArray<uint8_t> text{1024};
    ProfileFormat(profile, &text);
    ProfileClose(profile);
    bytes->assign(text.Ptr(), text.Ptr() + text.Count());
}

bool DataFormWrite(const std::u16string &path, const std::vector<DataForm> &forms) {
    HProfile profile = BuildProfile(forms);
    // The result is kept so that the profile is closed after a failed save too.
    const bool ok = ProfileSave(profile, path.c_str());
    ProfileClose(profile);
    return ok;
}

bool DataFileWrite(const std::u16string &path, const void *bytes, uint32_t count) {
    // A file on disk is written at once, so that a reader opening it next
    // finds it whole.
    if (!ExtractArchiveFileId(path.c_str(), nullptr)) {
        char native[1024];
        if (!OsPathToNative(native, path.c_str(), sizeof(native)))
            return false;
        FILE *f = std::fopen(native, "wb");
        if (!f)
            return false;
        const bool ok = std::fwrite(bytes, 1, count, f) == count;
        // fclose comes first in the condition so that it runs even after a short write. It also
        // flushes buffered bytes, so its own failure means the file is incomplete.
        return std::fclose(f) == 0 && ok;
    }
    uint32_t error = 0;
    HFile file = FileOpen(path.c_str(), FILE_OPEN_WRITE | FILE_OPEN_TRUNCATE, &error);
    if (!file)
        return false;
    const bool ok = FileWrite(file, bytes, count);
    FileClose(file);
    return ok;
}
