/*
 * Prepares and starts a program as a child process for tests: one step copies it to a fresh
 * folder, one writes its path to a registry under a chosen root, and one spawns it. The registry
 * step switches the root variable of this very process and puts it back, resetting the registry
 * layer after both switches.
 */
#include "main/testsupport/mainproctest.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/os/osreg.h"

extern char **environ;

std::string MainTestCopyClient(const char *prefix, const std::string &from, const std::string &as) {
    std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name from here
    // on.
    if (!mkdtemp(pattern.data()))
        return {};
    std::error_code error;
    const std::string to = pattern + "/" + as;
    if (!std::filesystem::copy_file(from, to, error) || chmod(to.c_str(), 0755) != 0) {
        // A failed copy or chmod removes the folder again; passing the error code makes a cleanup
        // failure report there instead of throwing.
        std::filesystem::remove_all(pattern, error);
        return {};
    }
    return pattern;
}

bool MainTestRegisterInstall(const std::string &registryRoot, const std::string &binary) {
    const char *oldRoot = getenv("KS_REGISTRY_ROOT");
    // Copied because setenv may invalidate what getenv returned. oldRoot itself still tells an
    // unset variable from an empty one.
    const std::string saved = oldRoot ? oldRoot : "";
    setenv("KS_REGISTRY_ROOT", registryRoot.c_str(), 1);
    OsRegReset();
    bool done = false;
    if (HOsRegKey key = OsRegCreateKey(OsRegUser(), u"Software\\Morvayne\\Kestrune", OS_REG_ALL_ACCESS)) {
        const std::u16string path(binary.begin(), binary.end());
        done = OsRegSetString(key, u"Path", path.c_str());
        OsRegCloseKey(key);
    }
    if (oldRoot)
        setenv("KS_REGISTRY_ROOT", saved.c_str(), 1);
    else
        unsetenv("KS_REGISTRY_ROOT");
    OsRegReset();
    return done;
}

pid_t MainTestSpawn(const std::string &binary, std::vector<std::string> args, std::vector<std::string> vars,
                    const std::string &errPath) {
    std::vector<char *> env;
    for (char **e = environ; *e; ++e) {
        bool replaced = false;
        // The comparison includes the '=': for "HOME=/a" five characters are compared, so
        // "HOMEPATH=x" is kept.
        for (const std::string &var : vars)
            replaced |= !strncmp(*e, var.c_str(), var.find('=') + 1);
        if (!replaced)
            env.push_back(*e);
    }
    for (std::string &var : vars)
        env.push_back(var.data());
    env.push_back(nullptr);
    // The program name must go in before the pointers are collected, since an insert can move the
    // strings.
    args.insert(args.begin(), binary);
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number directly, so errno is not consulted.
    return error ? -1 : pid;
}
