// The client as a child process of a test, in a folder of its own.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

// A fresh folder under /tmp (name pattern "<prefix>XXXXXX") holding a copy of
// the program at `from` under the name `as`, executable: the client makes
// its own folder current and keeps Ks.dat there. Returns the folder, empty
// when it could not be made.
std::string MainTestCopyClient(const char *prefix, const std::string &from, const std::string &as);

// Registers binary as the installed game in the registry kept under
// registryRoot, as the installer does: an installed copy's update only
// checks the version and fetches data. The test process's own registry
// root is left as it was.
bool MainTestRegisterInstall(const std::string &registryRoot, const std::string &binary);

// Starts binary with args (argv[0] is added) in this process's environment
// with vars ("NAME=value") set over it; standard error goes to errPath.
// Returns the child's id, or -1 when it could not be started.
pid_t MainTestSpawn(const std::string &binary, std::vector<std::string> args, std::vector<std::string> vars,
                    const std::string &errPath);
