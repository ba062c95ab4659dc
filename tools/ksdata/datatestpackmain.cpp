// Packs the shell data the UI tests start from (the shell's data with the
// tests' own control art) once per build:
//
//   ks_testshellpack ARCHIVE
#include <cstdio>
#include <string>

#include "ui/testsupport/uitestdata.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ks_testshellpack ARCHIVE\n");
        return 2;
    }
    std::string error;
    if (!UiTestWriteShellPack(argv[1], &error)) {
        std::fprintf(stderr, "ks_testshellpack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
