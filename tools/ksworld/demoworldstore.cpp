/*
 * Expands the files in list order and writes each one over its stream in the default archive,
 * which the caller must have set beforehand; the first failure ends the run.
 */
#include "ksworld/demoworldstore.h"

#include "base/rtl/rtlfile.h"
#include "download/dlarchive.h"

bool DemoWorldStore(const std::vector<DemoWorldFile> &files, std::string *error) {
    for (const DemoWorldFile &f : files) {
        bool failed = false;
        TArray<uint8_t> made;
        DownloadBloatFile(f.first, uint32_t(f.second.size()), f.second.data(), &failed, &made, nullptr);
        if (failed) {
            *error = "file " + std::to_string(f.first) + " does not expand";
            return false;
        }
        // An empty expansion result means the bytes are stored as they came. The pointer borrows
        // from made or from the input, so both must outlive the write.
        const void *data = made.Count() ? static_cast<const void *>(made.Ptr()) : f.second.data();
        const uint32_t bytes = made.Count() ? made.Count() : uint32_t(f.second.size());
        uint32_t code = 0;
        HFile file = FileOpenInArchive(nullptr, f.first, 0, FILE_OPEN_WRITE | FILE_OPEN_TRUNCATE, &code);
        const bool written = file && FileWrite(file, data, bytes);
        // Closed before the result is tested, so a failed write does not leak the handle.
        if (file)
            FileClose(file);
        if (!written) {
            *error = "cannot write file " + std::to_string(f.first) + " (error " + std::to_string(code) + ")";
            return false;
        }
    }
    return true;
}
