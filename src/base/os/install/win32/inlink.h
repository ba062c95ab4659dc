// Shell links of the install through the shell's own objects: a program
// shortcut (.lnk, IShellLinkW saved with IPersistFile), an internet shortcut
// (.url, IUniformResourceLocatorW) and the game's removal from Game Explorer.
#pragma once
#include <cstdint>
#include <string>

bool InLinkSaveShortcut(const std::wstring &linkPath, const std::wstring &target, const std::wstring &args);
bool InLinkSaveUrl(const std::wstring &urlPath, const std::string &url);
// False when Game Explorer is missing or does not know the game.
bool InLinkRemoveGame(const uint8_t instanceGuid[16]);
