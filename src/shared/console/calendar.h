// Calendar arithmetic: day numbers (day 1 = 1 January of year 1, proleptic Gregorian) and the
// packed DOS date and time words of file stamps, the one place where those words are packed and
// taken apart. Exact for years 1 to 9999 in both directions.
//
// Results: nothing here fails; IsCalendarDate answers whether fields make a date.
#pragma once

#include <cstdint>

#include "platform/platform.h"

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
// True when the fields name a day of the calendar (month 1 to 12, a day the month has).
bool IsCalendarDate(unsigned year, unsigned month, unsigned day);

// Packed date word: bits 15-9 year - 1980, bits 8-5 month, bits 4-0 day. The fields are stored
// as they are: the year must lie in 1980..2107, the month and day within their bits.
constexpr std::uint16_t PackDate(unsigned year, unsigned month, unsigned day) {
  return static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day);
}
CalendarDate UnpackDate(std::uint16_t packedDate);
DayNumber PackedDateToDayNumber(std::uint16_t packedDate);
// Packed time word: bits 15-11 hours, 10-5 minutes, 4-0 seconds / 2.
struct ClockTime {
  std::uint16_t hours, minutes, seconds;
};
// The seconds are stored halved: an odd second is the one before it.
constexpr std::uint16_t PackTime(unsigned hours, unsigned minutes, unsigned seconds) {
  return static_cast<std::uint16_t>(hours << 11 | minutes << 5 | seconds / 2);
}
ClockTime UnpackTime(std::uint16_t packedTime);

// A file stamp: the packed date and time words of one moment.
struct PackedStamp {
  std::uint16_t date, time;
};
// A local date and time as a stamp. A moment before 1980 or after 2107, which the words cannot
// hold, becomes the first or the last moment they can.
PackedStamp PackStamp(const platform::LocalDateTime& when);
// Orders two file stamps: day numbers first, then hours, minutes and the seconds field.
// Negative, zero or positive like a comparison function.
int CompareStamps(std::uint16_t dateA, std::uint16_t timeA, std::uint16_t dateB,
                  std::uint16_t timeB);

}  // namespace console
