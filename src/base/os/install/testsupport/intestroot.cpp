/*
 * Points the process environment into a fresh temporary tree for the lifetime of one InTestRoot
 * and puts the old values back afterwards, with small file helpers beside it. The old values sit
 * in file-wide arrays indexed like the list of names, so two instances must not overlap: a nested
 * one would save the outer one's paths over the real ones. The registry layer is reset after each
 * switch, on entry and on exit.
 */
#include "base/os/install/testsupport/intestroot.h"

#include "base/os/osreg.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

// Each variable the constructor sets has to be listed here, or the destructor would leave it
// pointing into the deleted tree.
static const char *const kVars[] = {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_DESKTOP_DIR",
                                    "XDG_CONFIG_HOME", "KS_REGISTRY_ROOT", "XDG_RUNTIME_DIR",
                                    "XDG_DOCUMENTS_DIR", "KS_PROGRAM_FILES_DIR"};

static std::string s_saved[sizeof(kVars) / sizeof(kVars[0])];
// Tells an unset variable from one set to empty text, as both are saved as "".
static bool s_had[sizeof(kVars) / sizeof(kVars[0])];

InTestRoot::InTestRoot() {
    for (size_t i = 0; i < sizeof(kVars) / sizeof(kVars[0]); ++i) {
        const char *v = getenv(kVars[i]);
        s_had[i] = v != nullptr;
        s_saved[i] = v ? v : "";
    }
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/ksinstXXXXXX";
    root = mkdtemp(tmpl);
    std::filesystem::create_directories(root + "/home/Desktop");
    std::filesystem::create_directories(root + "/run");
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/home/.local/share").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root + "/usr/share:/usr/other").c_str(), 1);
    setenv("XDG_DESKTOP_DIR", (root + "/home/Desktop").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/home/.config").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (root + "/home/Documents").c_str(), 1);
    setenv("KS_PROGRAM_FILES_DIR", (root + "/home/opt").c_str(), 1);
    setenv("KS_REGISTRY_ROOT", (root + "/reg").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
    OsRegReset();
}

InTestRoot::~InTestRoot() {
    std::filesystem::remove_all(root);
    for (size_t i = 0; i < sizeof(kVars) / sizeof(kVars[0]); ++i) {
        if (s_had[i])
            setenv(kVars[i], s_saved[i].c_str(), 1);
        else
            unsetenv(kVars[i]);
    }
    OsRegReset();
}

bool InTestFileExists(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// A file that cannot be opened reads as empty text.
std::string InTestReadFile(const std::string &path) {
    std::string out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        out.append(buf, n);
    fclose(f);
    return out;
}

void InTestWriteFile(const std::string &path, const std::string &bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE *f = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}
