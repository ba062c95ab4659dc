// The install's platform-neutral core, shared by the Linux and Windows sides:
// the install's state, its registry values and the list of reversible
// actions with the run that falls back from all users to the current user.
#pragma once
#include "base/os/osreg.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum : uint32_t {
    ACTION_ALL_USERS = 1,
    ACTION_CURRENT_USER = 2,
    ACTION_OPTIONAL = 4,
    ACTION_NOTIFY = 8,
};

class InstallAction {
public:
    explicit InstallAction(uint32_t flags) : m_flags(flags) {}
    virtual ~InstallAction() = default;
    virtual bool Do() = 0;
    virtual void Undo() = 0;
    uint32_t m_flags;
};

using ActionList = std::vector<std::unique_ptr<InstallAction>>;

const char16_t *InRegistryFolder();
const char16_t *InGameName();
const uint8_t *InInstanceGuid();
// The uninstall entry's key below HKLM/HKCU.
std::u16string InUninstallKey();
bool InRelaunchRequested();
void InRequestRelaunch();

// The longest path, in characters with the end, that the install reads back.
extern const unsigned IN_PATH_CHARS;
// The platform's absolute form of a path, in 16-bit text.
std::u16string InPathAbsolute16(const char16_t *path);
// The registered program path made absolute, and where it was found.
int InGetInstallPath16(std::u16string *path);

// A key (value empty) or a string value that Undo removes again.
void InAddRegString(ActionList *list, uint32_t flags, const std::u16string &key, const std::u16string &value,
                    const std::u16string &text);
// The same for a DWORD value.
void InAddRegDword(ActionList *list, uint32_t flags, const std::u16string &key, const std::u16string &value,
                   uint32_t data);
// Runs the list: an action of one hive that fails first moves the run to the
// other hive. Returns the hive variant chosen; *stoppedAt is the failed
// required action, or -1.
uint32_t InRunActions(ActionList *list, int *stoppedAt);
// Undoes the actions from `from` down of the chosen variant and empties the list.
void InstallFinish(ActionList *list, int from, uint32_t variant);
// The install's record of its folder and of the folders it made.
void InWriteRecord(uint32_t variant, const std::u16string &folder, const std::vector<std::u16string> &made);
// The record's folder and made folders, as stored; false without a record.
bool InReadRecord(int where, std::u16string *folder, std::vector<std::u16string> *made);
