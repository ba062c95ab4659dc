// Storing the sample world into the default archive the way the client
// stores downloaded files: each file through the download's expansion
// (models into their expanded streams, tile textures converted, the map
// bloated into stream 1), then stream 0 as the expansion leaves it.
#pragma once
#include <string>
#include <vector>

#include "ksworld/demoworld.h"

// False, with the file and the reason, when a file does not expand or
// cannot be written; the files before it stay stored.
bool DemoWorldStore(const std::vector<DemoWorldFile> &files, std::string *error);
