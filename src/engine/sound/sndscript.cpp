/*
 * Turns the chunks of a sound script into a code object and runs it as a small stack machine, with
 * one context for each running script. The context holds its own handle on the code, along with
 * the program counter, stack, registers and the handles of what it has started. SndScriptRun goes
 * on from the stored counter until the script waits, ends or fails, and returns the milliseconds
 * to the next call, or 0 when nothing is left. Opcodes build up the play record `child` step by
 * step, and the play opcode uses it and puts its flags and envelopes back. A counter of -1 marks a
 * script that has ended, while its sounds may go on.
 */
#include "engine/sound/sndscript.h"

#include <algorithm>
#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlpath.h"
#include "engine/sound/sndutility.h"

// Shared by all scripts, so the numbers one script draws depend on what the others have drawn
// since the seed.
static CRandom s_random;

void SndScriptSeed(uint32_t seed) {
    s_random.Seed(seed);
}

// Code.
HSndScriptCode SndScriptBuildCode(const char16_t *fileName, HRiff riff) {
    // The chunks are copied, so the code does not depend on the RIFF afterwards. A script without
    // a code chunk is refused with null, but one without strings is accepted and gets a single
    // empty string.
    uint32_t codeBytes = 0;
    const void *codeData = RiffChunkLock(riff, SND_SCRIPT_CHUNK_CODE, &codeBytes);
    if (!codeData) {
        LogMsg(2, u"Sound script '%s' has no code", fileName);
        return nullptr;
    }
    auto *code = new CSndScriptCode;
    code->name = fileName;
    auto *bytes = static_cast<const uint8_t *>(codeData);
    code->code.assign(bytes, bytes + codeBytes);
    // Opcode 10 ends a script, so code that runs off its last instruction stops cleanly. It counts
    // toward the length: in a script of 5 bytes a jump to 5 is allowed, one to 6 is not.
    code->code.push_back(10);
    RiffChunkUnlock(riff, SND_SCRIPT_CHUNK_CODE);

    uint32_t strBytes = 0;
    const void *strData = RiffChunkLock(riff, SND_SCRIPT_CHUNK_STRINGS, &strBytes);
    if (strData) {
        // An odd last byte is dropped, so 7 bytes give 3 characters.
        uint32_t chars = strBytes / 2;
        code->strings.resize(chars);
        if (chars)  // a one-byte table holds no character (and no buffer to copy into)
            std::memcpy(code->strings.data(), strData, size_t(chars) * 2);
        RiffChunkUnlock(riff, SND_SCRIPT_CHUNK_STRINGS);
    }
    // Guarantees that the last string has an end, whatever the table holds. A table that already
    // ends in a zero gains one empty string.
    code->strings.push_back(0);
    // Records where each string begins. For "ab", 0, "c", 0 and the added 0, the starts are 0, 3
    // and 5, and an index in the script picks one of them.
    uint32_t start = 0;
    for (uint32_t i = 0; i < code->strings.size(); ++i) {
        if (code->strings[i] == 0) {
            code->starts.push_back(start);
            start = i + 1;
        }
    }
    // Names in a loose script file are relative to its folder. For a script with an archive id
    // `folder` stays empty, and its names are used as they stand.
    if (!ExtractArchiveFileId(fileName, nullptr)) {
        char16_t dir[260];
        PathGetDir(dir, fileName, 260);
        code->folder = dir;
    }
    return HandleFromRec<HSndScriptCode>(
        HandleCreate(code, "HSndScriptCode", HANDLE_KEY_SNDSCRIPTCODE, nullptr, nullptr));
}

CSndScriptCode *SndScriptCodeGet(HSndScriptCode code) {
    return HandleGetObjectT<CSndScriptCode>(code, HANDLE_KEY_SNDSCRIPTCODE);
}

void SndScriptCodeClose(HSndScriptCode code) {
    HandleCloseSafe(HandleToRec(code));
}

// Contexts.
CSndScriptContext::~CSndScriptContext() {
    // Everything the script has started is let go first. The code handle goes last, since
    // `codeObj` is a plain pointer that relies on it.
    for (HSound h : children)
        SndClose(h);
    SndMusicClose(music);
    SndScriptCodeClose(code);
}

HSndScriptContext SndScriptCreate(HSndScriptCode code, const SndVec3 *position, float distanceScale,
                                  uint32_t flags) {
    auto *ctx = new CSndScriptContext;
    // The context takes its own reference, so the caller may close its handle while the script
    // still runs.
    ctx->code = HandleFromRec<HSndScriptCode>(HandleDuplicate(HandleToRec(code)));
    ctx->codeObj = SndScriptCodeGet(code);
    SndPlayInfoClear(&ctx->child);
    // Only the flag bits in the mask are taken from the caller, and bit 1 is set in any case.
    // `baseFlags` keeps the result, so that opcode 13 can return to it after each sound.
    ctx->child.flags = (flags & 0x8001A000) | 1;
    ctx->child.position = *position;
    ctx->child.distanceScale = distanceScale;
    ctx->baseFlags = ctx->child.flags;
    ctx->locals.reserve(8);
    return HandleFromRec<HSndScriptContext>(
        HandleCreate(ctx, "HSndScriptContext", HANDLE_KEY_SNDSCRIPTCTX, nullptr, nullptr));
}

CSndScriptContext *SndScriptGet(HSndScriptContext context) {
    auto *ctx = HandleGetObjectT<CSndScriptContext>(context, HANDLE_KEY_SNDSCRIPTCTX);
    // The other functions use the result without a check of their own, so a valid handle is a
    // precondition of them all.
    ASSERTMSG(ctx, "context");
    return ctx;
}

void SndScriptClose(HSndScriptContext context) {
    HandleCloseSafe(HandleToRec(context));
}

// The index comes from the script and is checked against the table; false means that there is no
// such string. The negative test must come before the cast to unsigned.
static bool FileName(CSndScriptContext *ctx, int32_t index, std::u16string *out) {
    CSndScriptCode *code = ctx->codeObj;
    if (index < 0 || uint32_t(index) >= code->starts.size())
        return false;
    const char16_t *str = code->strings.data() + code->starts[uint32_t(index)];
    if (code->folder.empty()) {
        *out = str;
    } else {
        char16_t path[260];
        PathJoin(path, code->folder.c_str(), str, 260);
        *out = path;
    }
    return true;
}

static bool PlayMusic(CSndScriptContext *ctx, int32_t index, int32_t a, int32_t b, int32_t c) {
    std::u16string name;
    if (!FileName(ctx, index, &name))
        return false;
    ctx->child.flags = (ctx->child.flags & ~SND_FLAG_TYPE_MASK) | SND_TYPE_MUSIC;
    // The values are set before the music is requested, because they belong to the state the
    // outside library is started with.
    SndMusicSetValues(a, b, c);
    // Closing the earlier music makes it fade out, and the new request then waits behind it.
    SndMusicClose(ctx->music);
    ctx->music = SndMusicPlay(name.c_str(), &ctx->child);
    return true;
}

static bool PlayChild(CSndScriptContext *ctx, int32_t index) {
    // The type is music when a category chosen by opcode 24 says so. Such a sound goes through the
    // music queue, bars the outside library so that its own file plays, and sets the three values
    // to 0.
    if ((ctx->child.flags & SND_FLAG_TYPE_MASK) == SND_TYPE_MUSIC) {
        ctx->child.flags |= SND_FLAG_NO_DYNAMIC_MUSIC;
        return PlayMusic(ctx, index, 0, 0, 0);
    }
    // A copy, so that flags added for this one sound do not stay in the record.
    SndPlayInfo info = ctx->child;
    if (ctx->mode3d == 3) {
        uint32_t catId = (info.flags & SND_FLAG_CATEGORY) ? info.category : SND_CATEGORY_DEFAULT;
        ctx->mode3d = SndCategoryFind(catId)->mode3d;
        if (ctx->mode3d == 1)
            info.flags |= 0x1400;
        else if (ctx->mode3d == 2)
            info.flags |= 0x1C00;
    }
    std::u16string name;
    if (!FileName(ctx, index, &name))
        return false;
    // A sound that does not start is no error of the script: nothing is stored and the script goes
    // on. Only a bad name index returns false.
    if (HSound h = SndPlayEx(name.c_str(), &info))
        ctx->children.push_back(h);
    return true;
}

// The sounds are stopped before they are closed so that `fadeMs` applies to them. The music does
// not use it: closing its handle fades it over its own length.
void SndScriptStop(HSndScriptContext context, uint32_t fadeMs) {
    CSndScriptContext *ctx = SndScriptGet(context);
    ctx->pc = -1;
    for (HSound h : ctx->children) {
        SndStop(h, fadeMs);
        SndClose(h);
    }
    ctx->children.clear();
    SndMusicClose(ctx->music);
    ctx->music = nullptr;
}

// Starts the script over with an empty stack and zeroed registers. The locals and the play record
// are left as they are.
void SndScriptReset(HSndScriptContext context) {
    CSndScriptContext *ctx = SndScriptGet(context);
    for (HSound h : ctx->children)
        SndClose(h);
    ctx->children.clear();
    SndMusicClose(ctx->music);
    ctx->music = nullptr;
    ctx->pc = 0;
    ctx->depth = 0;
    std::fill(ctx->stack, ctx->stack + 8, 0);
    std::fill(ctx->regs, ctx->regs + 8, 0);
}

void SndScriptSetPosition(HSndScriptContext context, const SndVec3 *position) {
    CSndScriptContext *ctx = SndScriptGet(context);
    // Stored as well as sent on, so that sounds the script starts later also begin at the new
    // place.
    ctx->child.position = *position;
    for (HSound h : ctx->children)
        SndSetPosition(h, position);
}

// Reaches only what the script has going at this moment; the value is not kept in the context.
void SndScriptSetVolume(HSndScriptContext context, float volume) {
    CSndScriptContext *ctx = SndScriptGet(context);
    for (HSound h : ctx->children)
        SndSetVolume(h, volume);
    if (ctx->music)
        SndMusicSetVolume(ctx->music, volume);
}

// Gives the first level in the list that is not zero, which need not be the loudest. The order of
// the list changes when SndScriptRun removes ended sounds.
float SndScriptGetLevel(HSndScriptContext context) {
    CSndScriptContext *ctx = SndScriptGet(context);
    for (HSound h : ctx->children) {
        float level = SndGetLevel(h);
        if (level != 0.0f)
            return level;
    }
    return 0.0f;
}

void SndScriptSetLocal(HSndScriptContext context, uint32_t key, int32_t value) {
    SndScriptGet(context)->locals[key] = value;
}

// A local that was never set reads as 0, and asking for it does not create it.
int32_t SndScriptGetLocal(HSndScriptContext context, uint32_t key) {
    CSndScriptContext *ctx = SndScriptGet(context);
    auto it = ctx->locals.find(key);
    return it == ctx->locals.end() ? 0 : it->second;
}

int32_t SndScriptGetEnvironment(HSndScriptContext context) {
    return SndScriptGet(context)->envIndex;
}

// Reading clears the mark, so each change is reported once.
bool SndScriptTakeEnvironmentChanged(HSndScriptContext context) {
    CSndScriptContext *ctx = SndScriptGet(context);
    bool changed = ctx->envChanged;
    ctx->envChanged = false;
    return changed;
}

// The bottom of the stack comes first and the top last.
std::vector<int32_t> SndScriptGetStack(HSndScriptContext context) {
    CSndScriptContext *ctx = SndScriptGet(context);
    return std::vector<int32_t>(ctx->stack, ctx->stack + ctx->depth);
}

int32_t SndScriptGetCounter(HSndScriptContext context) {
    return SndScriptGet(context)->pc;
}

// The interpreter.
namespace {
// Helpers for one run. An error does not leave the current opcode: it marks the script as ended
// and hands back a harmless value, and the loop stops after the opcode. Several opcodes therefore
// look at `ended` before they act on what they popped.
struct Machine {
    CSndScriptContext *ctx;
    bool ended = false;

    // Only the first failure of a run is logged, as later ones in the same opcode tend to follow
    // from it.
    void Fail(const char16_t *why, uint32_t where) {
        // Scripts come from the archive: a broken one stops, the game goes on.
        if (!ended)
            LogMsg(2, u"Sound script '%s' stopped at %u: %s", ctx->codeObj->name.c_str(), where, why);
        End();
    }
    void End() {
        ctx->pc = -1;
        ended = true;
    }
    // On an empty stack the depth stays 0 and slot 0 is returned, so the index cannot go below the
    // array.
    int32_t Pop(uint32_t at) {
        if (ctx->depth == 0) {
            Fail(u"stack empty", at);
            return ctx->stack[0];
        }
        return ctx->stack[--ctx->depth];
    }
    void Push(int32_t v, uint32_t at) {
        if (ctx->depth >= SND_SCRIPT_STACK) {
            Fail(u"stack full", at);
            return;
        }
        ctx->stack[ctx->depth++] = v;
    }
    // Points at the slot itself, so that an opcode can replace its last operand in place. On an
    // empty stack that is slot 0, which can still be written.
    int32_t *Top(uint32_t at) {
        if (ctx->depth == 0) {
            Fail(u"stack empty", at);
            return &ctx->stack[0];
        }
        return &ctx->stack[ctx->depth - 1];
    }
    // Scripts hold fractions as hundredths, so 150 reads as 1.5. A value outside the range fails
    // the script and gives `lo`.
    float PopF(float lo, float hi, uint32_t at) {
        float v = float(Pop(at)) / 100.0f;
        if (v < lo || v > hi) {
            Fail(u"value out of range", at);
            return lo;
        }
        return v;
    }
    int32_t PopI(int32_t lo, int32_t hi, uint32_t at) {
        int32_t v = Pop(at);
        if (v < lo || v > hi) {
            Fail(u"value out of range", at);
            return lo;
        }
        return v;
    }
};

// The bounds may come in either order. The width is computed unsigned, because from the lowest to
// the highest int32 it would overflow a signed value.
int32_t RandomBetween(int32_t a, int32_t b) {
    int32_t lo = std::min(a, b), hi = std::max(a, b);
    return int32_t(uint32_t(lo) + s_random.GetRange(0, uint32_t(hi) - uint32_t(lo)));
}

// Keeps the keys in order of time by dropping one that is earlier than the last. A first key later
// than 0 gets a twin at 0: -500 at 200 ms becomes -500 at 0 and at 200, so the value is flat up to
// there.
template <class T>
void AddKey(SndEnvelope<T> *env, T value, uint32_t time) {
    if (!env->keys.empty() && time < env->keys.back().timeMs)
        return;
    if (env->keys.empty() && time != 0)
        env->keys.push_back({value, 0});
    env->keys.push_back({value, time});
}

// Must agree with how SndScriptRun reads `arg`: one byte for a register, four for a number, two
// for a jump target. The check against the end of the code relies on it.
uint32_t OperandBytes(uint8_t op) {
    switch (op) {
    case 0:
    case 1:
        return 1;
    case 2:
        return 4;
    case 7:
    case 8:
    case 9:
        return 2;
    default:
        return 0;
    }
}
}  // namespace

// First drops what has finished by itself, even for a script that has already ended, and then goes
// on from the stored counter. The return value is the time until the next call: the script's own
// wait, or 100 while something still sounds, or 0 when all is done.
uint32_t SndScriptRun(HSndScriptContext context) {
    CSndScriptContext *ctx = SndScriptGet(context);
    for (size_t i = 0; i < ctx->children.size();) {
        if (!SndIsPlaying(ctx->children[i])) {
            SndClose(ctx->children[i]);
            // The last handle fills the gap, and `i` stays so that it is looked at too.
            ctx->children[i] = ctx->children.back();
            ctx->children.pop_back();
        } else {
            ++i;
        }
    }
    if (ctx->music && !SndMusicIsPlaying(ctx->music)) {
        SndMusicClose(ctx->music);
        ctx->music = nullptr;
    }

    Machine m{ctx};
    const std::vector<uint8_t> &code = ctx->codeObj->code;
    const uint32_t length = uint32_t(code.size());
    SndPlayInfo &rec = ctx->child;
    // Counts within one call only. A wait leaves the function, so a loop with a wait in it can run
    // for good, while one without is cut off.
    uint32_t steps = 0;
    while (ctx->pc >= 0 && uint32_t(ctx->pc) < length) {
        uint32_t at = uint32_t(ctx->pc);
        uint8_t op = code[at];
        if (op >= SND_SCRIPT_OPCODES) {
            m.Fail(u"bad opcode", at);
            break;
        }
        uint32_t operands = OperandBytes(op);
        // The whole instruction must lie inside the code before its operands are read. With a
        // length of 6, a number opcode at 1 needs bytes up to 1 + 1 + 4 = 6 and fits; at 2 it does
        // not.
        if (at + 1 + operands > length) {
            m.Fail(u"instruction past the end", at);
            break;
        }
        if (++steps > SND_SCRIPT_MAX_STEPS) {
            m.Fail(u"too many instructions without a wait", at);
            break;
        }
        const uint8_t *arg = &code[at + 1];
        // Where the script goes on unless a jump or opcode 27 changes it. It is stored only if the
        // script has not ended, so that the -1 is not overwritten.
        int32_t next = int32_t(at + 1 + operands);
        uint32_t wait = 0;
        bool waited = false;
        switch (op) {
        case 0:
        case 1: {
            uint8_t reg = arg[0];
            if (reg >= SND_SCRIPT_REGISTERS) {
                m.Fail(u"bad register", at);
                // The script has failed, but the code below still uses `reg`, so it must be a
                // valid index.
                reg = 0;
            }
            // Opcode 0 pushes a register. Opcode 1 copies the top into one and leaves it on the
            // stack.
            if (op == 0)
                m.Push(ctx->regs[reg], at);
            else
                ctx->regs[reg] = *m.Top(at);
            break;
        }
        case 2: {
            // The number is stored with its lowest byte first, and is put together byte by byte
            // because it need not be aligned.
            int32_t v = int32_t(uint32_t(arg[0]) | uint32_t(arg[1]) << 8 | uint32_t(arg[2]) << 16 |
                                uint32_t(arg[3]) << 24);
            m.Push(v, at);
            break;
        }
        case 3:
            m.Pop(at);
            break;
        // The result takes the place of the lower operand. The sum is made unsigned, so an
        // overflow wraps.
        case 4: {
            int32_t a = m.Pop(at);
            int32_t *t = m.Top(at);
            *t = int32_t(uint32_t(*t) + uint32_t(a));
            break;
        }
        // The value pushed last is taken from the one before it: 5, then 3, gives 2.
        case 5: {
            int32_t a = m.Pop(at);
            int32_t *t = m.Top(at);
            *t = int32_t(uint32_t(*t) - uint32_t(a));
            break;
        }
        // Asks whether the value pushed first is the smaller: 2, then 5, gives 1.
        case 6: {
            int32_t a = m.Pop(at);
            int32_t *t = m.Top(at);
            *t = *t < a;
            break;
        }
        case 7:
        case 8:
        case 9: {
            // Counted from the start of the code, not from this instruction.
            uint32_t target = uint32_t(arg[0]) | uint32_t(arg[1]) << 8;
            bool jump = true;
            if (op != 9) {
                int32_t a = m.Pop(at);
                // Opcode 7 jumps on zero and 8 on anything else, and both use up the value. Opcode
                // 9 jumps without looking at the stack.
                jump = op == 7 ? a == 0 : a != 0;
            }
            if (jump) {
                if (target >= length) {
                    m.Fail(u"jump outside the script", at);
                    break;
                }
                next = int32_t(target);
            }
            break;
        }
        case 10:
            m.End();
            break;
        case 11:
            // From one millisecond to five minutes. The counter is stored behind this opcode, so
            // the next call goes on after the wait.
            wait = uint32_t(m.PopI(1, 300000, at));
            waited = true;
            break;
        case 12: {
            int32_t a = m.Pop(at), b = m.Pop(at);
            m.Push(RandomBetween(a, b), at);
            break;
        }
        case 13: {
            int32_t index = m.Pop(at);
            // On an empty stack `index` is just what was left in slot 0, and no sound must start
            // from it.
            if (m.ended)
                break;
            if (!PlayChild(ctx, index))
                m.Fail(u"no such sound name", at);
            // The next sound starts from the base flags and without envelopes. Plain values such
            // as the pan stay in the record, but the flags that go with them are gone.
            rec.flags = ctx->baseFlags;
            rec.volumeEnv.keys.clear();
            rec.frequencyEnv.keys.clear();
            rec.panEnv.keys.clear();
            break;
        }
        case 14:
            rec.pan = m.PopF(-1.0f, 1.0f, at);
            rec.flags |= SND_FLAG_PAN;
            break;
        case 15:
            // 50 is a volume of 0.5, which is stored as an attenuation of -602. Opcode 23 sets the
            // same field with the attenuation given directly.
            rec.volumeOffset = SndVolumeToAttenuation(m.PopF(0.0f, 1.0f, at));
            rec.flags |= SND_FLAG_VOLUME;
            break;
        case 16:
            rec.frequencyScale = m.PopF(0.2f, 2.0f, at);
            rec.flags |= SND_FLAG_FREQUENCY;
            break;
        case 17: {
            int32_t mode = m.Pop(at);
            // Pan and 3D exclude each other: once a pan is set the mode is popped but has no
            // effect.
            if (!(rec.flags & SND_FLAG_PAN)) {
                if (mode == 1)
                    rec.flags |= 0x1400;
                else if (mode == 2)
                    rec.flags |= 0x1C00;
            }
            break;
        }
        case 18:
            // The value is used for nothing else, but one outside 0 to 4 still ends the script.
            m.PopI(0, 4, at);
            break;
        case 19: {
            int32_t duration = m.Pop(at);
            rec.durationMs = uint32_t(duration);
            // A duration of 0 asks for a loop, which is not given to contexts that carry
            // SND_FLAG_HANDLELESS.
            if (duration)
                rec.flags |= SND_FLAG_TIMED;
            else if (!(ctx->baseFlags & SND_FLAG_HANDLELESS))
                rec.flags |= SND_FLAG_LOOPING;
            break;
        }
        case 20: {
            // The value lies on top of the time, so scripts push the time first. Opcodes 21 and 22
            // use the same order.
            int32_t v = m.PopI(-10000, 0, at);
            int32_t time = m.Pop(at);
            AddKey(&rec.volumeEnv, v, uint32_t(time));
            rec.flags |= SND_FLAG_VOLUME | SND_FLAG_VOLUME_ENVELOPE;
            break;
        }
        case 21: {
            float v = m.PopF(-1.0f, 1.0f, at);
            int32_t time = m.Pop(at);
            AddKey(&rec.panEnv, v, uint32_t(time));
            rec.flags |= SND_FLAG_PAN | SND_FLAG_PAN_ENVELOPE;
            break;
        }
        case 22: {
            float v = m.PopF(0.2f, 2.0f, at);
            int32_t time = m.Pop(at);
            AddKey(&rec.frequencyEnv, v, uint32_t(time));
            rec.flags |= SND_FLAG_FREQUENCY | SND_FLAG_FREQUENCY_ENVELOPE;
            break;
        }
        case 23:
            rec.volumeOffset = m.PopI(-10000, 0, at);
            rec.flags |= SND_FLAG_VOLUME;
            break;
        case 24: {
            uint32_t id = uint32_t(m.Pop(at));
            // The category's sound type replaces the one in the record. If that is music, the next
            // opcode 13 goes to the music queue.
            rec.flags = (rec.flags & ~SND_FLAG_TYPE_MASK) | SND_FLAG_CATEGORY;
            rec.category = id;
            rec.flags |= SndCategoryFind(id)->soundType;
            break;
        }
        case 25:
            m.Push(SndGetMusicMode(), at);
            break;
        case 26: {
            // The pops run from left to right, so `a` is the value pushed last. Passing c, b, a
            // restores the order in which the script pushed them.
            int32_t a = m.Pop(at), b = m.Pop(at), c = m.Pop(at), index = m.Pop(at);
            if (m.ended)
                break;
            if (!PlayMusic(ctx, index, c, b, a))
                m.Fail(u"no such music name", at);
            break;
        }
        case 27:
            if (!ctx->children.empty() || ctx->music) {
                wait = 500;
                waited = true;
                // Comes back to this same opcode after 500 ms. Each run first drops what has
                // ended, so the script passes here once its sounds and music are gone.
                next = int32_t(at);
            }
            break;
        case 28: {
            int32_t a = m.Pop(at);
            int32_t *t = m.Top(at);
            *t = a == *t;
            break;
        }
        case 29:
            ctx->envIndex = m.Pop(at);
            // Marked even if the index is the same as before.
            ctx->envChanged = true;
            break;
        case 30:
            m.Push(ctx->music && SndMusicIsPlaying(ctx->music), at);
            break;
        case 31:
            SndMusicStopAll();
            break;
        case 32:
            SndSetMusicMode(m.Pop(at), 0);
            break;
        case 33:
            // Pushes the flag bit itself, so a set flag is non-zero but need not be 1.
            m.Push(int32_t(rec.flags & SND_FLAG_PRIORITY), at);
            break;
        case 34:
            m.Push(SndGetVariable(SND_VAR_MUSIC_PARAM), at);
            break;
        case 35: {
            int32_t a = m.Pop(at);
            // The result is the bit in its place: for bit 3 it is 8, not 1. Masking with 31 keeps
            // the shift defined, so 33 stands for bit 1.
            m.Push(int32_t((1u << (uint32_t(a) & 31)) & uint32_t(SndGetVariable(SND_VAR_MUSIC_PARAM))), at);
            break;
        }
        case 36:
            rec.flags |= SND_FLAG_FILTER;
            break;
        case 37:
            SndCallHook(uint32_t(m.Pop(at)));
            break;
        case 38: {
            int32_t ms = m.Pop(at);
            // Without this check an empty stack would stop the music with a leftover number. A
            // negative time counts as 0.
            if (!m.ended)
                SndMusicStopWithFade(uint32_t(std::max(ms, 0)));
            break;
        }
        case 39: {
            int32_t a = m.Pop(at), b = m.Pop(at), x = m.Pop(at);
            int32_t lo = std::min(a, b), hi = std::max(a, b);
            int32_t r = RandomBetween(lo, hi);
            // A draw that hits `x` is moved on by at least 1 and wraps from the top to the bottom.
            // Between 1 and 4 with x 3, an offset of 1 gives 4, and one of 2 gives 5, which wraps
            // to 1. If both bounds are equal the wrap leads back to that one value. The 64-bit
            // sums cannot overflow near the int32 limits.
            if (r == x) {
                int64_t span = int64_t(hi) - int64_t(lo) - 1;
                int64_t r2 = int64_t(r) + RandomBetween(1, int32_t(std::max<int64_t>(span, 1)));
                if (r2 > hi)
                    r2 = int64_t(lo) + (r2 - hi - 1);
                r = int32_t(r2);
            }
            m.Push(r, at);
            break;
        }
        case 40: {
            int32_t a = m.Pop(at);
            int32_t *t = m.Top(at);
            *t = a != *t;
            break;
        }
        case 41: {
            // The type is on top, then the volume in hundredths, then the time, so scripts push
            // them the other way round.
            int32_t type = m.Pop(at);
            float scale = float(m.Pop(at)) / 100.0f;
            int32_t ms = m.Pop(at);
            if (m.ended)
                break;
            // Out-of-range values from the archive must not reach the asserting call.
            if (type < 0 || uint32_t(type) >= SND_NUM_TYPES || scale < 0.0f || scale > 1.0f) {
                m.Fail(u"bad type fade", at);
                break;
            }
            SndFadeTypeVolume(uint32_t(type), scale, uint32_t(ms));
            break;
        }
        case 42:
            // Two operands are taken off and dropped, which keeps the stack level for the opcodes
            // after it.
            m.Pop(at);
            m.Pop(at);
            break;
        case 43:
            rec.distanceScale = float(m.Pop(at)) * 12.0f;
            break;
        case 44: {
            // The key lies on top of the value, here and in opcode 46. Locals belong to this
            // context, while opcode 46 writes the manager's variables, which all scripts share.
            int32_t key = m.Pop(at), value = m.Pop(at);
            ctx->locals[uint32_t(key)] = value;
            break;
        }
        case 45: {
            int32_t key = m.Pop(at);
            auto it = ctx->locals.find(uint32_t(key));
            m.Push(it == ctx->locals.end() ? 0 : it->second, at);
            break;
        }
        case 46: {
            int32_t key = m.Pop(at), value = m.Pop(at);
            SndSetVariable(uint32_t(key), value);
            break;
        }
        case 47:
            m.Push(SndGetVariable(uint32_t(m.Pop(at))), at);
            break;
        }
        if (waited) {
            // A wait whose operand was bad has already ended the script, and the counter must stay
            // at -1.
            if (!m.ended)
                ctx->pc = next;
            return wait;
        }
        if (m.ended)
            break;
        ctx->pc = next;
    }
    // Reached when the last instruction takes the added end opcode as part of its operands. A
    // number opcode with only three bytes left does so and puts the counter right at the end of
    // the code.
    if (!m.ended && ctx->pc >= 0)
        ctx->pc = -1;
    return (!ctx->children.empty() || ctx->music) ? 100 : 0;
}
