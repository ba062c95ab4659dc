// Date and time texts: coded strings of the string files' date, clock,
// duration and elapsed-time patterns.
#pragma once
#include <cstdint>

#include "base/rtl/rtltime.h"
#include "const/neighbours/nbtext.h"

inline constexpr uint32_t CONST_TIME_24HOUR = 1;
inline constexpr uint32_t CONST_TIME_AMPM = 2;
inline constexpr uint32_t CONST_TIME_2DIGIT_HOUR = 4;
inline constexpr uint32_t CONST_TIME_UNIVERSAL = 8;

CodedString ConstTimeFormatDate(uint64_t fileTime);
CodedString ConstTimeFormatDateNumeric(uint64_t fileTime, uint32_t form);
CodedString ConstTimeFormatDuration(uint32_t seconds);
CodedString ConstTimeFormatElapsed(uint32_t seconds);
CodedString ConstTimeFormatElapsedDesc(const SimpleElapsedDesc &desc);
CodedString ConstTimeFormatHoursMinutes(uint32_t seconds);
// Month 1-12; short names when short is set.
CodedString ConstTimeGetMonthName(uint32_t month, bool shortName);
CodedString ConstTimeFormatClock(uint64_t fileTime, uint32_t flags);
