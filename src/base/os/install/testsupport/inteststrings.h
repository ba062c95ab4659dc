// The install strings and instance id the install tests of both platforms
// run with.
#pragma once
#include "base/os/install/ininstall.h"

#include <cstdint>

// Fixed texts and a fixed id that tests hand to InstallInit. The order matters because the texts
// are looked up by index: 3 is the folder dialog's title, 1 and 2 its labels, 6 and 7 its OK and
// Cancel buttons.
inline const char *const IN_TEST_STRINGS[INSTALL_STRING_COUNT] = {
    "Kestrune", "&Location", "&Folders", "Select installation folder", "Invalid folder name",
    "Error: unable to create folder.", "OK", "Cancel", "C:\\Program Files", "Kestrune Web Site",
    "Kestrune Support Web Site", "https://www.kestrune.example/", "https://support.kestrune.example/",
    "The location you've chosen to install Kestrune is on a disk that doesn't have enough free space.\n"
    "    Required:  %u MB\n    Available: %u MB\n\nPlease choose an alternate location or free "
    "additional disk space to proceed with installation.",
    "Uninstall Successful"};
inline const uint8_t IN_TEST_GUID[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
