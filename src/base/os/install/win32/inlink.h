// Shell links of the install through the shell's own objects: a program
// shortcut (.lnk, IShellLinkW saved with IPersistFile), an internet shortcut
// (.url, IUniformResourceLocatorW) and the game's removal from Game Explorer.
#pragma once
#include <cstdint>
#include <string>

bool InLinkSaveShortcut(const std::u16string &linkPath, const std::u16string &target, const std::u16string &args);
bool InLinkSaveUrl(const std::u16string &urlPath, const std::string &url);
// False when Game Explorer is missing or does not know the game.
bool InLinkRemoveGame(const uint8_t instanceGuid[16]);
