// Drives fuzz targets without libFuzzer, so that every build compiles and
// links the targets and the test run exercises them. A library's targets
// share one program, <library>_fuzz_smoke, since loading the sanitized
// libraries costs more than most targets' runs; each target's name
// (<file>_fuzz_smoke) is a link to it that runs that target alone:
//
//   <target> [-runs=N] [-seed=S] [file...]   run the named files, or the
//                                            target's seeds and N mutations
//                                            (default FuzzSmokeRuns(), an eighth
//                                            of it per processor up to eight)
//   <target> -write-seeds=DIR                write the seeds as a corpus for
//                                            the libFuzzer build (KS_FUZZ=ON)
//   <target> -save-input=FILE ...            write each input to FILE before
//                                            running it: after a crash it
//                                            holds the input that crashed
//   <library>_fuzz_smoke [-runs=N] [-seed=S] every target in turn, as above,
//                                            each in a child process
//   <library>_fuzz_smoke -target=NAME ...    the target NAME (<file>_fuzz), as
//                                            its own name runs it
//   <library>_fuzz_smoke -part=K/N ...       every Nth target from the Kth
//                                            (K from 0): a long library's
//                                            targets in N processes
//
// Mutations are deterministic for a given seed, so a failure reproduces.
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzzgroup.h"

#if defined(__SANITIZE_ADDRESS__)
#define KS_FUZZ_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KS_FUZZ_LEAK_CHECK 1
#endif
#endif
#ifdef KS_FUZZ_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {

struct Rng {
    uint64_t s;
    uint32_t Next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return uint32_t(s >> 11);
    }
    uint32_t Below(uint32_t n) { return n ? Next() % n : 0; }
};

const uint32_t s_interesting[] = {0, 1, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF, 0x10000,
                                  0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};

void Mutate(Rng *rng, FuzzInput *in) {
    uint32_t steps = 1 + rng->Below(4);
    for (uint32_t i = 0; i < steps; ++i) {
        size_t n = in->size();
        switch (rng->Below(7)) {
        case 0:
            if (n)
                (*in)[rng->Below(uint32_t(n))] ^= uint8_t(1u << rng->Below(8));
            break;
        case 1:
            if (n)
                (*in)[rng->Below(uint32_t(n))] = uint8_t(rng->Next());
            break;
        case 2:
            if (n)
                in->resize(rng->Below(uint32_t(n)));
            break;
        case 3:
            in->insert(in->begin() + long(rng->Below(uint32_t(n + 1))), uint8_t(rng->Next()));
            break;
        case 4:
            if (n >= 4) {
                uint32_t v = s_interesting[rng->Below(sizeof(s_interesting) / sizeof(s_interesting[0]))];
                memcpy(in->data() + rng->Below(uint32_t(n - 3)), &v, 4);
            }
            break;
        case 5:
            if (n) {
                size_t at = rng->Below(uint32_t(n));
                size_t len = 1 + rng->Below(uint32_t(n - at < 64 ? n - at : 64));
                FuzzInput copy(in->begin() + long(at), in->begin() + long(at + len));
                in->insert(in->begin() + long(rng->Below(uint32_t(n + 1))), copy.begin(), copy.end());
            }
            break;
        default:
            if (n >= 2) {
                size_t at = rng->Below(uint32_t(n));
                size_t len = 1 + rng->Below(uint32_t(n - at));
                in->erase(in->begin() + long(at), in->begin() + long(at + len));
            }
            break;
        }
    }
}

const char *s_savePath = nullptr;

const FuzzTarget *s_target = nullptr;

void Run(const FuzzInput &in) {
    if (s_savePath) {
        std::ofstream f(s_savePath, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char *>(in.data()), std::streamsize(in.size()));
    }
    // An empty vector's data() may be null; targets get a valid pointer.
    static const uint8_t s_empty = 0;
    s_target->one(in.empty() ? &s_empty : in.data(), in.size());
}

bool ReadFile(const char *path, FuzzInput *out) {
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

// Mutated inputs of a target that does not say.
constexpr unsigned long FUZZ_DEFAULT_RUNS = 2000;

// The test run's mutations scale with the processors this process may use,
// up to eight: a small machine runs the first part of the same sequence, so
// whatever it finds the larger run finds too.
unsigned long ScaledRuns(unsigned long runs) {
    cpu_set_t set;
    CPU_ZERO(&set);
    long cores = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 8;
    cores = cores < 1 ? 1 : cores > 8 ? 8 : cores;
    return runs * static_cast<unsigned long>(cores) / 8;
}

// The target the program's own name (<file>_fuzz_smoke) or -target names;
// null for all of them.
const FuzzTarget *FindTarget(const char *name) {
    for (size_t i = 0; i < FUZZ_TARGET_COUNT; ++i)
        if (!strcmp(FUZZ_TARGETS[i].name, name))
            return &FUZZ_TARGETS[i];
    return nullptr;
}

const FuzzTarget *TargetOfProgram(const char *argv0) {
    const char *base = strrchr(argv0, '/');
    std::string name = base ? base + 1 : argv0;
    const std::string suffix = "_smoke";
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix))
        return nullptr;
    name.resize(name.size() - suffix.size());
    return FindTarget(name.c_str());
}

// The target's seeds and `runs` mutations of them (or random inputs).
void RunMutations(unsigned long runs, uint64_t seed) {
    std::vector<FuzzInput> seeds;
    s_target->seeds(&seeds);
    for (const FuzzInput &in : seeds)
        Run(in);
    Run({});
    Rng rng{seed};
    for (unsigned long i = 0; i < runs; ++i) {
        FuzzInput in;
        if (seeds.empty() || rng.Below(8) == 0) {
            in.resize(rng.Below(512));
            for (uint8_t &b : in)
                b = uint8_t(rng.Next());
        } else {
            in = seeds[rng.Below(uint32_t(seeds.size()))];
            Mutate(&rng, &in);
        }
        Run(in);
    }
    printf("%s: %lu mutated inputs and %zu seeds run\n", s_target->name, runs, seeds.size());
    fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
    bool runsGiven = false;
    unsigned long runs = 0;
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    const char *seedDir = nullptr;
    unsigned long part = 0;
    unsigned long parts = 1;
    s_target = TargetOfProgram(argv[0]);
    std::vector<const char *> files;
    for (int i = 1; i < argc; ++i) {
        if (!strncmp(argv[i], "-runs=", 6)) {
            runs = strtoul(argv[i] + 6, nullptr, 10);
            runsGiven = true;
        } else if (!strncmp(argv[i], "-seed=", 6)) {
            seed = strtoull(argv[i] + 6, nullptr, 10) | 1;
        } else if (!strncmp(argv[i], "-write-seeds=", 13)) {
            seedDir = argv[i] + 13;
        } else if (!strncmp(argv[i], "-save-input=", 12)) {
            s_savePath = argv[i] + 12;
        } else if (!strncmp(argv[i], "-part=", 6)) {
            char *end = nullptr;
            part = strtoul(argv[i] + 6, &end, 10);
            parts = *end == '/' ? strtoul(end + 1, &end, 10) : 0;
            if (*end || parts == 0 || part >= parts) {
                fprintf(stderr, "-part takes K/N with K below N\n");
                return 2;
            }
        } else if (!strncmp(argv[i], "-target=", 8)) {
            s_target = FindTarget(argv[i] + 8);
            if (!s_target) {
                fprintf(stderr, "no fuzz target %s here\n", argv[i] + 8);
                return 2;
            }
        } else if (argv[i][0] == '-') {
            fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        } else {
            files.push_back(argv[i]);
        }
    }
    if (!s_target && (seedDir || !files.empty())) {
        fprintf(stderr, "name the target (-target=NAME) for files or seeds\n");
        return 2;
    }
    if (!files.empty()) {
        for (const char *path : files) {
            FuzzInput in;
            if (!ReadFile(path, &in)) {
                fprintf(stderr, "cannot read %s\n", path);
                return 2;
            }
            Run(in);
        }
        return 0;
    }
    if (seedDir) {
        std::vector<FuzzInput> seeds;
        s_target->seeds(&seeds);
        for (size_t i = 0; i < seeds.size(); ++i) {
            std::string path = std::string(seedDir) + "/seed" + std::to_string(i);
            std::ofstream f(path, std::ios::binary);
            f.write(reinterpret_cast<const char *>(seeds[i].data()), std::streamsize(seeds[i].size()));
            if (!f) {
                fprintf(stderr, "cannot write %s\n", path.c_str());
                return 2;
            }
        }
        return 0;
    }
    if (s_target) {
        RunMutations(runsGiven ? runs : ScaledRuns(s_target->runs ? s_target->runs() : FUZZ_DEFAULT_RUNS), seed);
        return 0;
    }
    // Each target in a child of its own, as if it were a program of its
    // own: what one leaves behind (services, contexts, the processors it
    // asked for) meets no other, and its leaks are checked when it exits.
    // The sanitized libraries are loaded once, in this process.
    int failed = 0;
    for (size_t i = part; i < FUZZ_TARGET_COUNT; i += parts) {
        s_target = &FUZZ_TARGETS[i];
        fprintf(stderr, "%s\n", s_target->name);
        fflush(stdout);
        fflush(stderr);
        const pid_t child = fork();
        if (child < 0) {
            perror("fork");
            return 2;
        }
        if (child == 0) {
            RunMutations(runsGiven ? runs : ScaledRuns(s_target->runs ? s_target->runs() : FUZZ_DEFAULT_RUNS), seed);
            // The target's leaks are checked here (a report ends the child
            // with the checker's code). The libraries' exit (their globals
            // taken back from the sanitizer, which costs more than a
            // target's run) is left to this process, which ends normally.
#ifdef KS_FUZZ_LEAK_CHECK
            __lsan_do_leak_check();
#endif
            fflush(stdout);
            fflush(stderr);
            _exit(0);
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            fprintf(stderr, "%s failed (%s %d)\n", s_target->name, WIFEXITED(status) ? "exit code" : "signal",
                    WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
            ++failed;
        }
    }
    return failed ? 1 : 0;
}
