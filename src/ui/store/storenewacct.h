// The two pages that collect a new payment account: the holder's personal
// data (CreateNew) and the account's login (CreateLogin). Each checks its
// rules as the player types, shows one requirement line per rule and tells
// the store window (notification 6, param 1 = complete) whether Next may be
// pressed; message 70 fills the window's StoreNewAccountRecord.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t STORE_NEW_MSG_FILL = 70;  // out StoreNewAccountRecord *
// Class message of both pages for tests: out u32 requirement bits.
inline constexpr uint32_t STORE_NEW_MSG_GET_FLAGS = 90;

// Requirement bits of the CreateNew page.
inline constexpr uint32_t STORE_NEW_NAMES = 0x01;
inline constexpr uint32_t STORE_NEW_BIRTH = 0x02;
inline constexpr uint32_t STORE_NEW_ADDRESS = 0x04;
inline constexpr uint32_t STORE_NEW_PHONE = 0x08;
inline constexpr uint32_t STORE_NEW_EMAIL = 0x10;
inline constexpr uint32_t STORE_NEW_ALL = 0x1F;

// Children of the CreateNew page.
enum : int32_t {
    STORE_NEW_PANEL,
    STORE_NEW_COUNTRY,
    STORE_NEW_MONTH,
    STORE_NEW_DAY,
    STORE_NEW_YEAR,
    STORE_NEW_STATE,
    STORE_NEW_OPTION_A,
    STORE_NEW_OPTION_B,
    STORE_NEW_NAME1,
    STORE_NEW_NAME2,
    STORE_NEW_ADDRESS1,
    STORE_NEW_ADDRESS2,
    STORE_NEW_ADDRESS3,
    STORE_NEW_ADDRESS_CODE,
    STORE_NEW_STATE_TEXT,
    STORE_NEW_PHONE_EDIT,
    STORE_NEW_EMAIL_EDIT,
    STORE_NEW_COUNTRY_LABEL,
    STORE_NEW_DATE_LABEL,
    STORE_NEW_SECTION,
    STORE_NEW_HEADING,
    STORE_NEW_OPTION_LABEL,
    STORE_NEW_STATE_LABEL,
    STORE_NEW_REQ_FIRST,  // 23-27, one per bit from 0x01 up
    STORE_NEW_CHILDREN = STORE_NEW_REQ_FIRST + 5,
};

// Requirement bits of the CreateLogin page.
inline constexpr uint32_t STORE_LOGIN_NAME = 0x1;
inline constexpr uint32_t STORE_LOGIN_PASSWORD = 0x2;
inline constexpr uint32_t STORE_LOGIN_TEXTS = 0x4;
inline constexpr uint32_t STORE_LOGIN_ALL = 0x7;

// Children of the CreateLogin page.
enum : int32_t {
    STORE_LOGIN_PANEL,
    STORE_LOGIN_CHECK,
    STORE_LOGIN_NAME_EDIT,
    STORE_LOGIN_PASSWORD_EDIT,
    STORE_LOGIN_REPEAT_EDIT,
    STORE_LOGIN_TEXT5,
    STORE_LOGIN_TEXT6,
    STORE_LOGIN_TEXT6_NOTE,
    STORE_LOGIN_HEADING,
    STORE_LOGIN_INTRO,
    STORE_LOGIN_TEXT5_NOTE,
    STORE_LOGIN_REQ_FIRST,  // 11-13
    STORE_LOGIN_CHILDREN = STORE_LOGIN_REQ_FIRST + 3,
};

// Page procedures of the store window's page table.
int32_t StoreNewAccountPageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t StoreNewLoginPageProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// The country and state lists' order: the codes "__", CA, FR, DE, IT, ES,
// GB, US first in that order, then by name without regard to ASCII case.
// Non-zero when A belongs after B. Item data is a packed two-letter code.
int32_t StoreCountryOrder(const char16_t *nameA, uint32_t codeA, const char16_t *nameB, uint32_t codeB);
uint32_t StoreCountryPack(const char16_t *code);
uint32_t StoreCountryPackA(const char *code);
// Writes the two letters and a terminator.
void StoreCountryUnpack(uint32_t packed, char16_t (&code)[3]);

// Full years of a holder born y-m-d on today's Y-M-D.
uint32_t StoreNewAccountAge(uint32_t Y, uint32_t M, uint32_t D, uint32_t y, uint32_t m, uint32_t d);
// Removes every character a telephone number may not hold; true when the
// text changed. Counts the digits kept.
bool StoreNewFilterPhone(char16_t *text, uint32_t *digits);
// The login rules.
bool StoreNewLoginNameOk(const char16_t *name);
bool StoreNewPasswordOk(const char16_t *password, const char16_t *repeated);
