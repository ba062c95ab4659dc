// Shell links of the install: a program shortcut and an internet shortcut,
// each saved as a .desktop entry whose displayed name is the file's own name,
// and the game-library registration, which has no counterpart on this desktop.
#pragma once
#include <cstdint>
#include <string>

class IPersistFile {
public:
    virtual ~IPersistFile() = default;
    // Writes the link to the file (UTF-8 path); false when it cannot be written.
    virtual bool Save(const char *path) = 0;
};

// A program shortcut: Exec runs the path with the arguments.
class IShellLinkA : public IPersistFile {
public:
    void SetPath(const char *path) { m_path = path; }
    void SetArguments(const char *args) { m_args = args ? args : ""; }
    bool Save(const char *path) override;
private:
    std::string m_path;
    std::string m_args;
};

// An internet shortcut: a Link entry to the address.
class IUniformResourceLocatorA : public IPersistFile {
public:
    void SetURL(const char *url) { m_url = url; }
    bool Save(const char *path) override;
private:
    std::string m_url;
};

// Game-library registration: no desktop here keeps such a list, so removing
// the game always succeeds without doing anything.
class IGameExplorer {
public:
    bool RemoveGame(const uint8_t instanceGuid[16]) {
        (void)instanceGuid;
        return true;
    }
};
