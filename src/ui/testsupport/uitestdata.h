// The shell's data as the build packs it, in an archive of a test's own
// that serves as the process's default archive.
#pragma once
#include <string>

#include "base/rtl/rtlfile.h"

struct DataFile;

// Packs the shell's data (with `replace` standing in for the file of its id,
// when given) into dir/Ks.dat and opens it; null with `error` set on failure.
HArchive UiTestPackShellData(const std::string &dir, const DataFile *replace, std::string *error);
// Packs the unchanged shell data of the tests to `path`: the build does it
// once, and every test process copies that archive instead of packing anew.
bool UiTestWriteShellPack(const std::string &path, std::string *error);
// Makes the archive the default one of the process (that of the null
// property context), whatever context the caller runs in.
void UiTestSetDefaultArchive(HArchive archive);
