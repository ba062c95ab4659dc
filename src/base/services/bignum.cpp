/*
 * Arithmetic on unsigned integers stored as 32-bit words, least significant first. Raw helpers
 * work on plain word arrays; the BigNum functions compute in a scratch buffer and pass the result
 * to Assign, so in products, shifts and Mod the target may also be an operand. A number's count
 * leaves out leading zero words, zero having count 0, and comparison and division rely on this. A
 * number either owns heap words that can grow or borrows a fixed buffer that cannot. Modular
 * powers are handed to OpenSSL.
 */
#include "base/services/bignum.h"

#include <openssl/bn.h>

#include <cstring>

#include "base/crypt/cptlib.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"

namespace {

// Temporaries up to this many words live on the stack; larger ones (numbers
// beyond 8192 bits, which no caller uses) fall back to the heap.
constexpr uint32_t kStackWords = 2 * 256 + 8;

// Word buffer for one calculation, freed at scope end. Its contents start undefined, so users must
// write before they read.
class CScratch {
public:
    explicit CScratch(size_t words) {
        m_words = words <= kStackWords ? m_stack
                                       : static_cast<uint32_t *>(MEMALLOC(words * sizeof(uint32_t)));
    }
    ~CScratch() {
        if (m_words != m_stack)
            MemFree(m_words);
    }
    // m_words may point into the object's own m_stack, so a copy would point into the other
    // object.
    CScratch(const CScratch &) = delete;
    CScratch &operator=(const CScratch &) = delete;
    uint32_t *Get() { return m_words; }

private:
    uint32_t *m_words;
    uint32_t m_stack[kStackWords];
};

// Returns the count without leading zero words; a number that is all zeros gives 0.
uint32_t Trim(const uint32_t *w, uint32_t n) {
    while (n && !w[n - 1])
        --n;
    return n;
}

unsigned HighBitPos(uint32_t v) {
    // __builtin_clz is undefined for 0; setting bit 0 makes 0 answer like 1, with position 0, and
    // changes no other result.
    v |= 1;
    return 31u - unsigned(__builtin_clz(v));
}

// Makes room for the given words and leaves the count alone. An external buffer that is too small
// is an assertion failure, since it cannot be reallocated.
void Reserve(CBigNum *num, uint32_t words) {
    if (words <= num->alloc)
        return;
    ASSERT(!num->external);
    uint32_t step = num->growth ? num->growth : BIGNUM_GROWTH_WORDS;
    // Rounds up to a multiple of the step: 17 words with a step of 16 give 32.
    uint32_t alloc = (words + step - 1) / step * step;
    num->words = static_cast<uint32_t *>(MEMREALLOC(num->words, alloc * sizeof(uint32_t)));
    num->alloc = alloc;
}

// The common way to store a result. Trimming comes first, so a result with empty top words does
// not make the target grow, or overrun an external capacity, for nothing.
void Assign(CBigNum *num, const uint32_t *w, uint32_t n) {
    n = Trim(w, n);
    Reserve(num, n);
    if (n && num->words != w)
        memmove(num->words, w, n * sizeof(uint32_t));
    num->count = n;
}

// out[0 .. na + nb) = a * b; out must not overlap a or b.
void MulRaw(uint32_t *out, const uint32_t *a, uint32_t na, const uint32_t *b, uint32_t nb) {
    memset(out, 0, (na + nb) * sizeof(uint32_t));
    for (uint32_t i = 0; i < na; ++i) {
        uint64_t carry = 0;
        uint64_t ai = a[i];
        // The row would add nothing, and out[i + nb] is still 0 from the memset because earlier
        // rows end below it.
        if (!ai)
            continue;
        for (uint32_t j = 0; j < nb; ++j) {
            // Cannot overflow: (2^32 - 1)^2 + 2 * (2^32 - 1) is exactly 2^64 - 1.
            uint64_t t = ai * b[j] + out[i + j] + carry;
            out[i + j] = uint32_t(t);
            carry = t >> 32;
        }
        out[i + nb] = uint32_t(carry);
    }
}

// out[0 .. 2n) = a * a, each cross product once and then doubled.
void SquareRaw(uint32_t *out, const uint32_t *a, uint32_t n) {
    // For words {2, 3} the cross product 6 lands in word 1 and doubles to 12; the squares 4 and 9
    // then go to words 0 and 2, giving {4, 12, 9, 0}.
    memset(out, 0, 2 * n * sizeof(uint32_t));
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t carry = 0;
        uint64_t ai = a[i];
        for (uint32_t j = i + 1; j < n; ++j) {
            uint64_t t = ai * a[j] + out[i + j] + carry;
            out[i + j] = uint32_t(t);
            carry = t >> 32;
        }
        out[i + n] = uint32_t(carry);
    }
    // Doubles the cross products by one shift through the array. The bit leaving the top word is
    // 0, as twice their sum is no more than the square itself.
    uint32_t top = 0;
    for (uint32_t i = 0; i < 2 * n; ++i) {
        uint32_t w = out[i];
        out[i] = (w << 1) | top;
        top = w >> 31;
    }
    uint64_t carry = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t sq = uint64_t(a[i]) * a[i];
        uint64_t t = uint64_t(out[2 * i]) + uint32_t(sq) + carry;
        out[2 * i] = uint32_t(t);
        t = uint64_t(out[2 * i + 1]) + (sq >> 32) + (t >> 32);
        out[2 * i + 1] = uint32_t(t);
        carry = t >> 32;
    }
}

// Long division of u (un words, with room for un + 1) by the normalised v
// (vn words, top bit set). Leaves the remainder in u[0 .. vn) and, when q is
// given, the quotient in q[0 .. un - vn + 1).
void DivRaw(uint32_t *u, uint32_t un, const uint32_t *v, uint32_t vn, uint32_t *q) {
    ASSERT(vn && HighBitPos(v[vn - 1]) == 31);
    // The dividend is already the remainder. q is not written, so a caller that wants a quotient
    // must handle this case itself.
    if (un < vn)
        return;
    // The first round reads one word above the dividend.
    u[un] = 0;
    const uint64_t vTop = v[vn - 1];
    const uint64_t vNext = vn >= 2 ? v[vn - 2] : 0;
    for (uint32_t jj = un - vn + 1; jj-- > 0;) {
        // Each round estimates one quotient word from the top two words of the current remainder
        // and the divisor's top word. With the divisor's top bit set, this estimate is never too
        // small and at most 2 too large.
        uint64_t high = (uint64_t(u[jj + vn]) << 32) | u[jj + vn - 1];
        uint64_t qhat = high / vTop;
        uint64_t rhat = high % vTop;
        // The divisor's second word corrects nearly every estimate that is too large. Once rhat
        // needs more than 32 bits the test can no longer hold, and the shift of rhat would lose
        // bits, hence the break.
        while (qhat > 0xFFFFFFFFull ||
               (vn >= 2 && qhat * vNext > ((rhat << 32) | u[jj + vn - 2]))) {
            --qhat;
            rhat += vTop;
            if (rhat > 0xFFFFFFFFull)
                break;
        }
        // Multiply and subtract.
        uint64_t carry = 0;
        int64_t borrow = 0;
        for (uint32_t i = 0; i < vn; ++i) {
            uint64_t p = qhat * v[i] + carry;
            carry = p >> 32;
            // borrow is 0 or -1: the signed shift of t carries a negative result on to the next
            // word.
            int64_t t = int64_t(u[i + jj]) - int64_t(uint32_t(p)) + borrow;
            u[i + jj] = uint32_t(t);
            borrow = t >> 32;
        }
        int64_t t = int64_t(u[jj + vn]) - int64_t(carry) + borrow;
        u[jj + vn] = uint32_t(t);
        if (t < 0) {
            // The estimate was one too large: add the divisor back.
            --qhat;
            uint64_t c = 0;
            for (uint32_t i = 0; i < vn; ++i) {
                uint64_t s = uint64_t(u[i + jj]) + v[i] + c;
                u[i + jj] = uint32_t(s);
                c = s >> 32;
            }
            // The carry cancels the borrow from the subtraction, so the word wraps from 0xFFFFFFFF
            // back to 0.
            u[jj + vn] = uint32_t(uint64_t(u[jj + vn]) + c);
        }
        if (q)
            q[jj] = uint32_t(qhat);
    }
}

// out needs n + 1 words when s is not 0. The count returned grows by one only if bits moved into
// the extra word.
uint32_t ShiftLeftRaw(uint32_t *out, const uint32_t *a, uint32_t n, unsigned s) {
    // A shift of 0 is handled apart because a[i] >> 32 would be undefined.
    if (!s) {
        memmove(out, a, n * sizeof(uint32_t));
        return n;
    }
    out[n] = 0;
    for (uint32_t i = n; i-- > 0;) {
        out[i + 1] |= a[i] >> (32 - s);
        out[i] = a[i] << s;
    }
    return Trim(out, n + 1);
}

uint32_t ShiftRightRaw(uint32_t *out, const uint32_t *a, uint32_t n, unsigned s) {
    if (!s) {
        memmove(out, a, n * sizeof(uint32_t));
        return n;
    }
    // Runs upwards and reads a[i + 1] before that word is written, so out may be the same array as
    // a, as BigNumDivMod uses it.
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t hi = i + 1 < n ? a[i + 1] << (32 - s) : 0;
        out[i] = (a[i] >> s) | hi;
    }
    return Trim(out, n);
}

// x = x mod m for a normalised m; x has xn words and room for one more.
uint32_t ModRaw(uint32_t *x, uint32_t xn, const uint32_t *m, uint32_t mn) {
    xn = Trim(x, xn);
    // With fewer words than the modulus, x is already reduced.
    if (xn < mn)
        return xn;
    DivRaw(x, xn, m, mn, nullptr);
    return Trim(x, mn);
}

// One generator step, wrapping in 32 bits and keeping the low 31. 0 maps to 0, so a zero state
// would stay there.
uint32_t NextRandom(uint32_t x) {
    return (x * 48271u + x / 44488u) & 0x7FFFFFFFu;
}

}  // namespace

void MemCopyWords(uint32_t *dest, const uint32_t *src, size_t count) {
    for (size_t i = 0; i < count; ++i)
        dest[i] = src[i];
}

void BigNumInit(CBigNum *num) {
    num->words = nullptr;
    num->alloc = 0;
    num->count = 0;
    num->growth = BIGNUM_GROWTH_WORDS;
    num->external = false;
}

void BigNumInitValue(CBigNum *num, uint32_t value) {
    BigNumInit(num);
    BigNumSetValue(num, value);
}

void BigNumInitBytes(CBigNum *num, size_t bytes, const void *data) {
    BigNumInit(num);
    BigNumSetBytes(num, bytes, data);
}

void BigNumInitExternal(CBigNum *num, uint32_t *words, uint32_t capacity, uint32_t count) {
    num->words = words;
    num->alloc = capacity;
    // Only the count is trimmed; the words stay the caller's and must outlive the number.
    num->count = Trim(words, count);
    num->growth = BIGNUM_GROWTH_WORDS;
    num->external = true;
}

void BigNumDestroy(CBigNum *num) {
    // Words that were lent are left to their owner.
    if (!num->external)
        MemFree(num->words);
    num->words = nullptr;
    num->alloc = num->count = 0;
}

void BigNumSetValue(CBigNum *num, uint32_t value) {
    Assign(num, &value, 1);
}

void BigNumSetBytes(CBigNum *num, size_t bytes, const void *data) {
    ASSERT(data || !bytes);
    // Rounds up to whole words and fills missing top bytes with 0: the bytes 01 02 03 04 05 become
    // 0x04030201 and 0x00000005.
    uint32_t words = uint32_t((bytes + 3) / 4);
    Reserve(num, words);
    const uint8_t *src = static_cast<const uint8_t *>(data);
    for (uint32_t i = 0; i < words; ++i) {
        uint32_t w = 0;
        for (uint32_t b = 0; b < 4; ++b) {
            size_t at = size_t(i) * 4 + b;
            if (at < bytes)
                w |= uint32_t(src[at]) << (8 * b);
        }
        num->words[i] = w;
    }
    num->count = Trim(num->words, words);
}

const void *BigNumGetBytes(const CBigNum *num, size_t *bytes) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "word memory order is the byte form");
    *bytes = size_t(num->count) * 4;
    return num->words;
}

void BigNumCopy(CBigNum *num, const CBigNum &a) {
    if (num == &a)
        return;
    Assign(num, a.words, a.count);
}

int BigNumCompare(const CBigNum &num, const CBigNum &a) {
    ASSERTMSG(!num.count || num.words[num.count - 1], "!thisCount || (*this)[thisCount - 1]");
    ASSERTMSG(!a.count || a.words[a.count - 1], "!compCount || a[compCount - 1]");
    // Without leading zero words, the longer number is the larger one.
    if (num.count != a.count)
        return num.count > a.count ? 1 : -1;
    for (uint32_t i = num.count; i-- > 0;) {
        if (num.words[i] != a.words[i])
            return num.words[i] > a.words[i] ? 1 : -1;
    }
    return 0;
}

void BigNumMul(CBigNum *num, const CBigNum &a, const CBigNum &b) {
    if (!a.count || !b.count) {
        num->count = 0;
        return;
    }
    uint32_t n = a.count + b.count;
    CScratch tmp(n);
    MulRaw(tmp.Get(), a.words, a.count, b.words, b.count);
    Assign(num, tmp.Get(), n);
}

void BigNumSquare(CBigNum *num, const CBigNum &a) {
    if (!a.count) {
        num->count = 0;
        return;
    }
    uint32_t n = 2 * a.count;
    CScratch tmp(n);
    SquareRaw(tmp.Get(), a.words, a.count);
    Assign(num, tmp.Get(), n);
}

void BigNumShiftLeft(CBigNum *num, const CBigNum &a, unsigned bits) {
    ASSERTMSG(bits < 32, "b < 8 * sizeof(Val)");
    uint32_t n = a.count;
    // One word more for the bits shifted out of the top.
    CScratch tmp(n + 1);
    uint32_t out = ShiftLeftRaw(tmp.Get(), a.words, n, bits);
    Assign(num, tmp.Get(), out);
}

void BigNumShiftRight(CBigNum *num, const CBigNum &a, unsigned bits) {
    ASSERTMSG(bits < 32, "b < 8 * sizeof(Val)");
    uint32_t n = a.count;
    CScratch tmp(n + 1);
    uint32_t out = ShiftRightRaw(tmp.Get(), a.words, n, bits);
    Assign(num, tmp.Get(), out);
}

void BigNumSetBitRange(CBigNum *num, unsigned first, unsigned count) {
    if (!count) {
        num->count = 0;
        return;
    }
    // Covers the highest bit set: first 30 and count 4 need (34 + 31) / 32 = 2 words, 0xC0000000
    // and 0x3.
    uint32_t words = (first + count + 31) / 32;
    Reserve(num, words);
    memset(num->words, 0, words * sizeof(uint32_t));
    for (unsigned bit = first; bit < first + count; ++bit)
        num->words[bit / 32] |= 1u << (bit % 32);
    num->count = Trim(num->words, words);
}

void BigNumDivMod(const CBigNum &a, const CBigNum &b, CBigNum *remainder, CBigNum *quotient) {
    ASSERTMSG(b.count && b.words[b.count - 1], "b.Count() && b[b.Count() - 1]");
    ASSERTMSG(static_cast<void *>(remainder) != static_cast<void *>(quotient), "instance != remainder");
    // Division needs the divisor's top bit set. Scaling both numbers by 2^s keeps the quotient and
    // scales the remainder, which is shifted back at the end. For 10 / 3, s is 30: the quotient is
    // 3 and the remainder 0x40000000 shifts back to 1.
    unsigned s = 31 - HighBitPos(b.words[b.count - 1]);
    uint32_t vn = b.count;
    CScratch v(vn + 1);
    ShiftLeftRaw(v.Get(), b.words, vn, s);
    // One word for the shift's overflow and one for the extra top word that DivRaw writes.
    CScratch u(a.count + 2);
    uint32_t un = ShiftLeftRaw(u.Get(), a.words, a.count, s);
    // The dividend is smaller than the divisor, so it is the remainder and the quotient is 0.
    if (un < vn) {
        if (quotient)
            quotient->count = 0;
        BigNumCopy(remainder, a);
        return;
    }
    CScratch q(un - vn + 1);
    DivRaw(u.Get(), un, v.Get(), vn, q.Get());
    if (quotient)
        Assign(quotient, q.Get(), un - vn + 1);
    uint32_t rn = ShiftRightRaw(u.Get(), u.Get(), vn, s);
    Assign(remainder, u.Get(), rn);
}

void BigNumMod(CBigNum *num, const CBigNum &a, const CBigNum &b) {
    // No shifting here, unlike BigNumDivMod: the modulus must come with its top bit set. That
    // saves the scaling and the shift back.
    ASSERTMSG(b.count && HighBitPos(b.words[b.count - 1]) == 31,
              "MathHighBitPos(b[b.Count() - 1]) == 8 * sizeof(Val) - 1");
    CScratch u(a.count + 1);
    memcpy(u.Get(), a.words, a.count * sizeof(uint32_t));
    uint32_t n = ModRaw(u.Get(), a.count, b.words, b.count);
    Assign(num, u.Get(), n);
}

namespace {

// The caller owns the returned BIGNUM and must free it.
BIGNUM *ToBn(const CBigNum &a) {
    // Words are little-endian u32 on a little-endian machine: the bytes are
    // the number least significant first.
    BIGNUM *bn = BN_lebin2bn(reinterpret_cast<const unsigned char *>(a.words), int(a.count * 4), nullptr);
    ASSERT(bn);
    return bn;
}

}  // namespace

void BigNumPowMod(CBigNum *num, const CBigNum &base, const CBigNum &exponent, const CBigNum &modulus) {
    ASSERTMSG(modulus.count && modulus.words[modulus.count - 1], "b.Count() && b[b.Count() - 1]");
    CptLibInit();
    BIGNUM *b = ToBn(base);
    BIGNUM *e = ToBn(exponent);
    BIGNUM *m = ToBn(modulus);
    BIGNUM *r = BN_new();
    BN_CTX *ctx = BN_CTX_new();
    ASSERT(r && ctx);
    // The exponent is a private key in the key exchange: odd moduli (every
    // prime) take the constant-time Montgomery ladder.
    int ok;
    if (BN_is_odd(m)) {
        BN_set_flags(e, BN_FLG_CONSTTIME);
        ok = BN_mod_exp_mont_consttime(r, b, e, m, ctx, nullptr);
    } else {
        ok = BN_mod_exp(r, b, e, m, ctx);
    }
    ASSERT(ok);
    // Rounds the byte length up to whole words; BN_bn2lebinpad fills the rest with zeros, so a
    // 5-byte result is written as 8 bytes.
    const uint32_t words = uint32_t(BN_num_bytes(r) + 3) / 4;
    CScratch out(words ? words : 1);
    BN_bn2lebinpad(r, reinterpret_cast<unsigned char *>(out.Get()), int(words * 4));
    Assign(num, out.Get(), words);
    BN_CTX_free(ctx);
    // The clearing form wipes the memory before it is freed; it is used for the result, exponent
    // and base, while the modulus is freed plainly.
    BN_clear_free(r);
    BN_free(m);
    BN_clear_free(e);
    BN_clear_free(b);
}

// Fills num with a value below 2^bits and moves the seed on, so the same seed gives the same
// sequence. The seed is both input and output and must be kept between calls.
void BigNumRandom(CBigNum *num, unsigned bits, CBigNum *seed) {
    ASSERTMSG(seed != num, "seed != this");
    uint32_t words = (bits + 31) / 32;
    if (!seed->count) {
        // A seed without words starts from a fixed non-zero word.
        BigNumSetValue(seed, 0x2F6B1E39u);
    }
    Reserve(num, words);
    uint32_t k = 0;
    const uint32_t seedCount = seed->count;
    for (uint32_t i = 0; i < words; ++i) {
        uint32_t x = seed->words[k];
        // True during the first pass over the seed only; once k has wrapped round, i is ahead of
        // it.
        if (i == k)
            x ^= 0x075BD924u;
        x = NextRandom(x);
        // Each output word joins the low 16 bits of two successive steps, since one step yields
        // just 31 bits. The second step's state goes back into the seed.
        uint32_t lo = x & 0xFFFF;
        x = NextRandom(x);
        num->words[i] = lo | (x << 16);
        seed->words[k] = x;
        if (++k == seedCount)
            k = 0;
    }
    if (words) {
        // Bits wanted in the top word, 1 to 32: 40 bits take 2 words and keep 8, a mask of 0xFF. A
        // full 32 needs no mask, and 1u << 32 would be undefined.
        unsigned keep = bits - 32 * (words - 1);
        if (keep < 32)
            num->words[words - 1] &= (1u << keep) - 1;
    }
    num->count = Trim(num->words, words);
    // Rotates the seed so that the next call, which starts at word 0, goes on with the word due
    // next: 6 words drawn from a 4-word seed leave k at 2 and the order 2, 3, 0, 1.
    if (k) {
        CScratch tmp(seedCount);
        for (uint32_t i = 0; i < seedCount; ++i)
            tmp.Get()[i] = seed->words[(k + i) % seedCount];
        memcpy(seed->words, tmp.Get(), seedCount * sizeof(uint32_t));
    }
    // If the top words became 0 the seed gets shorter; should none remain, the next call starts
    // again from the fixed word.
    seed->count = Trim(seed->words, seedCount);
}
