/*
 * Builds a string file in memory, one text record per string, and can write it to disk, replacing
 * what was there.
 */
#include "ksdata/datastrings.h"

#include <cstdio>

#include "base/rtl/rtlarray.h"
#include "engine/text/textwriter.h"

void DataStringFileBuild(const std::vector<const char16_t *> &strings, std::vector<uint8_t> *bytes) {
    TArray<uint8_t> file;
    for (const char16_t *s : strings)
        TextWriterAddRecord(&file, s, 0);
    bytes->assign(file.Ptr(), file.Ptr() + file.Count());
}

bool DataStringFileWrite(const std::string &nativePath, std::initializer_list<const char16_t *> strings) {
    std::vector<uint8_t> bytes;
    DataStringFileBuild(strings, &bytes);
    FILE *f = std::fopen(nativePath.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so the file is closed even after a short write, and its failure also
    // counts.
    return std::fclose(f) == 0 && ok;
}
