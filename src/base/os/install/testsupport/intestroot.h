// A throw-away home for install tests: every XDG folder, the registry and the
// run-time folder point into one temporary tree.
#pragma once
#include <string>

struct InTestRoot {
    InTestRoot();
    ~InTestRoot();
    std::string root;
};

bool InTestFileExists(const std::string &path);
std::string InTestReadFile(const std::string &path);
void InTestWriteFile(const std::string &path, const std::string &bytes);
