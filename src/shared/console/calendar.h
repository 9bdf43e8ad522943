// Calendar arithmetic: day numbers (day 1 = 1 January of year 1, proleptic Gregorian) and the
// packed DOS date and time words of file stamps. Exact for years 1 to 9999 in both directions.
#pragma once

#include <cstdint>

namespace console {

using DayNumber = std::int32_t;

struct CalendarDate {
  std::uint16_t year, month, day;
};

// 1 for a leap year, else 0.
int IsLeapYear(std::uint16_t year);
// Days before a month in a count that gives February 30 days (1 gives 0, 3 gives 61).
std::int32_t MonthsToDays(std::uint16_t month);
// Days in that many whole years counted from year 1.
std::int32_t YearsToDays(std::uint16_t years);
DayNumber DateToDayNumber(std::uint16_t year, std::uint16_t month, std::uint16_t day);
CalendarDate DayNumberToDate(DayNumber n);

// Packed date word: bits 15-9 year - 1980, bits 8-5 month, bits 4-0 day.
CalendarDate UnpackDate(std::uint16_t packedDate);
DayNumber PackedDateToDayNumber(std::uint16_t packedDate);
// Packed time word: bits 15-11 hours, 10-5 minutes, 4-0 seconds / 2.
struct ClockTime {
  std::uint16_t hours, minutes, seconds;
};
ClockTime UnpackTime(std::uint16_t packedTime);
// Orders two file stamps: day numbers first, then hours, minutes and the seconds field.
// Negative, zero or positive like a comparison function.
int CompareStamps(std::uint16_t dateA, std::uint16_t timeA, std::uint16_t dateB, std::uint16_t timeB);

}  // namespace console
