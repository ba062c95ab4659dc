/*
 * Turns texts into length-prefixed records appended to a byte array. Each text is scanned for its
 * range of characters, stored packed or as plain 16-bit units, enciphered if it has a key, and put
 * behind a six-byte header. Records carry no id, so a string's position in the file is its id, and
 * the file builders write an empty record for a missing text.
 */
#include "engine/text/textwriter.h"

#include "base/crypt/cptapi.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlstr.h"

namespace {

// Characters of packed codes 1..31 (as the reader has them).
const char16_t s_packedChars[32] = {
    0,    u'0', u'1', u'2', u'3', u'4', u'5', u'6', u's', u't', u'r', u'n', u'u', u'm', u'(', u')',
    u'[', u']', u'<', u'>', u'%', u'#', u'/', u':', u'-', u'\'', u'"', u' ', u',', u'.', u'!', u'\n',
};

// The search starts at 1 because 0 means "not in the table" here and ends the text in the packed
// form.
uint32_t TableCode(char16_t ch) {
    for (uint32_t code = 1; code < 32; ++code) {
        if (s_packedChars[code] == ch)
            return code;
    }
    return 0;
}

void AddU16(TArray<uint8_t> *out, uint32_t value) {
    out->Add(uint8_t(value));
    out->Add(uint8_t(value >> 8));
}

}  // namespace

void TextWriterAddRecord(TArray<uint8_t> *file, const char16_t *text, uint64_t key) {
    uint32_t chars = text ? StrLen(text) : 0;
    // Base and width: every character outside the table becomes base + code - 32.
    uint32_t low = 0xFFFF;
    uint32_t high = 0;
    for (uint32_t i = 0; i < chars; ++i) {
        if (!TableCode(text[i])) {
            low = text[i] < low ? text[i] : low;
            high = text[i] > high ? text[i] : high;
        }
    }
    uint32_t base = low <= high ? low : 0x20;
    // For "Ab" the base is 0x41 and the highest code is 0x62 - 0x41 + 32 = 65, so 7 bits are used.
    // Text wholly from the table needs 5.
    uint32_t maxCode = low <= high ? high - base + 32 : 31;
    uint32_t bits = 1;
    while ((1u << bits) <= maxCode)
        ++bits;
    uint32_t packedBytes = (chars + 1) * bits / 8 + 1;
    // At 16 bits packing never wins, so a width of 16 in the header marks plain text.
    bool plain = bits > 16 || packedBytes >= chars * 2 || !chars;

    TArray<uint8_t> payload;
    if (plain && chars) {
        base = 0;
        bits = 16;
        for (uint32_t i = 0; i < chars; ++i)
            AddU16(&payload, text[i]);
    } else if (chars) {
        // Codes least significant bit first; the zero padding ends the text.
        payload.SetCount(((chars + 1) * bits + 7) / 8);
        for (uint32_t i = 0; i < payload.Count(); ++i)
            payload[i] = 0;
        uint64_t bitPos = 0;
        for (uint32_t i = 0; i < chars; ++i, bitPos += bits) {
            uint32_t code = TableCode(text[i]);
            if (!code)
                code = text[i] - base + 32;
            // With "Ab", codes 32 and 65 at 7 bits give the bytes A0 20 00.
            for (uint32_t b = 0; b < bits; ++b) {
                if ((code >> b) & 1)
                    payload[uint32_t((bitPos + b) / 8)] |= uint8_t(1u << ((bitPos + b) % 8));
            }
        }
    } else {
        base = 0;
        bits = 16;
    }
    if (key && payload.Count()) {
        uint8_t keyBytes[8];
        for (int i = 0; i < 8; ++i)
            keyBytes[i] = uint8_t(key >> (8 * i));
        TArray<uint8_t> derived;
        // The cipher is made afresh for each record, so one can be read without the others; the
        // header stays plain.
        CptMakeKey(CPT_ALGORITHM_RC4, &derived, sizeof(keyBytes), keyBytes);
        HCryptKey cipher = CptKeyCreate(CPT_ALGORITHM_RC4, derived.Count(), derived.Ptr());
        TArray<uint8_t> enciphered;
        CptKeyTransform(cipher, &enciphered, payload.Count(), payload.Ptr());
        CptKeyDestroy(cipher);
        payload.Clear();
        payload.AddArray(enciphered);
    }
    // The size counts the header too: "Ab" takes 6 + 3 = 9 bytes.
    uint32_t bytes = 6 + payload.Count();
    ASSERTMSG(bytes <= 0xFFFF, "record fits");
    AddU16(file, bytes);
    AddU16(file, base);
    file->Add(uint8_t(bits));
    file->Add(0);
    file->AddArray(payload);
}

void TextWriterBuildFile(TArray<uint8_t> *file, const TextFileString *strings, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        TextWriterAddRecord(file, strings[i].text, strings[i].key);
}

void TextWriterBuildBuiltinFile(TArray<uint8_t> *file, uint32_t stringsPerFile) {
    static const char16_t *const s_builtin[TEXT_BUILTIN_COUNT] = {u"", u"%str1%", u"%str1%%str2%", u"%num1%"};
    // Ids past the built-in set still get empty records, so the file has its full count.
    for (uint32_t i = 0; i < stringsPerFile; ++i)
        TextWriterAddRecord(file, i < TEXT_BUILTIN_COUNT ? s_builtin[i] : nullptr, 0);
}
