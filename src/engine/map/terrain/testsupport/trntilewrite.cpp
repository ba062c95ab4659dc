/*
 * Keeps scratch files for a test in a folder that lives as long as its object. Write goes through
 * the native path for file access and returns the same path in 16-bit form, while Read takes the
 * bare file name again. Failed writes are reported as gtest expectations, whereas Read gives an
 * empty vector for a file it cannot open.
 */
#include "engine/map/terrain/testsupport/trntilewrite.h"

#include "base/os/ostext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

TrnTestTileDir::TrnTestTileDir() {
    char tmpl[64];
    std::snprintf(tmpl, sizeof tmpl, "%s/kstileXXXXXX", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    // mkdtemp fills in the trailing X's within tmpl itself, so the buffer must be writable and
    // m_dir has to copy the result.
    const char *made = mkdtemp(tmpl);
    EXPECT_NE(made, nullptr);
    m_dir = made ? made : "";
}

TrnTestTileDir::~TrnTestTileDir() {
    std::error_code ignored;
    // An empty m_dir marks a folder that was never made, so there is nothing to remove.
    if (!m_dir.empty())
        std::filesystem::remove_all(m_dir, ignored);
}

std::u16string TrnTestTileDir::Write(const std::string &name, const std::vector<uint8_t> &bytes) const {
    const std::string native = m_dir + "/" + name;
    FILE *f = std::fopen(native.c_str(), "wb");
    EXPECT_NE(f, nullptr) << native;
    if (f) {
        if (!bytes.empty()) {
            EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        }
        std::fclose(f);
    }
    char16_t path[600];
    EXPECT_TRUE(OsPathFromNative(path, native.c_str(), 600));
    return path;
}

std::u16string TrnTestTileDir::WriteTile(const std::string &name, const TrnTestTile &tile, bool stored) const {
    return Write(name, stored ? TrnTestTileStored(tile) : TrnTestTilePlain(tile));
}

std::vector<uint8_t> TrnTestTileDir::Read(const std::string &name) const {
    std::vector<uint8_t> bytes;
    FILE *f = std::fopen((m_dir + "/" + name).c_str(), "rb");
    if (!f)
        return bytes;
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

// The names a and b give a, 0, b, 0, 0, and an empty vector gives a single zero.
std::u16string TrnTestNameList(const std::vector<std::u16string> &names) {
    std::u16string list;
    for (const std::u16string &name : names) {
        list += name;
        list.push_back(u'\0');
    }
    list.push_back(u'\0');
    return list;
}
