/*
 * Lays the sections out as UTF-16 text in memory first, then turns that text into bytes in the
 * chosen encoding.
 */
#include "ui/account/testsupport/actmotdwrite.h"

std::vector<uint8_t> ActMotdTestFile(const std::vector<ActMotdTestSection> &sections, ActMotdTestEncoding encoding) {
    std::u16string text;
    for (const ActMotdTestSection &section : sections) {
        text += u"[" + section.name + u"]\r\n";
        for (const auto &[key, value] : section.keys)
            text += key + u"=" + value + u"\r\n";
        text += u"\r\n";
    }
    std::vector<uint8_t> bytes;
    if (encoding == ActMotdTestEncoding::UTF16) {
        // The mark FF FE announces little-endian order, so the low byte of each character goes
        // before its high byte.
        bytes = {0xFF, 0xFE};
        for (char16_t c : text) {
            bytes.push_back(uint8_t(c));
            bytes.push_back(uint8_t(c >> 8));
        }
    } else {
        for (char16_t c : text)
            bytes.push_back(uint8_t(c));
    }
    return bytes;
}
