/*
 * Turns dates into one running day count and back, so that they can be checked and ordered by
 * integer arithmetic. The count adds whole years, months and the day; the way back estimates the
 * year and then takes off the same parts. Checking a date is a round trip through both, while file
 * stamps are unpacked first and then compared through the count.
 */
#include "shared/console/calendar.h"

namespace console {

int IsLeapYear(std::uint16_t year) {
  return (year % 400 == 0 || (year % 4 == 0 && year % 100 != 0)) ? 1 : 0;
}

std::int32_t MonthsToDays(std::uint16_t month) { return (month * 3057 - 3007) / 100; }

std::int32_t YearsToDays(std::uint16_t years) {
  std::int32_t y = years;
  return y * 365 + y / 4 - y / 100 + y / 400;
}

DayNumber DateToDayNumber(std::uint16_t year, std::uint16_t month, std::uint16_t day) {
  DayNumber n = day + MonthsToDays(month);
  // MonthsToDays gives February 30 days, so from March on the one or two days too many come off: 1
  // March 2000 is 1 + 61 - 1, day 61 of its year.
  if (month > 2) n -= IsLeapYear(year) ? 1 : 2;
  return n + YearsToDays(static_cast<std::uint16_t>(year - 1));
}

CalendarDate DayNumberToDate(DayNumber n) {
  // 146097 days make 400 years; the estimate is never above the year, and the loop closes the gap.
  std::int32_t y = static_cast<std::int32_t>(static_cast<std::int64_t>(n) * 400 / 146097);
  while (YearsToDays(static_cast<std::uint16_t>(y)) < n) ++y;
  std::int32_t k = n - YearsToDays(static_cast<std::uint16_t>(y - 1));
  if (k > 59) {
    // Makes room for a 30-day February again. In a leap year day 60 goes to 62 and back to 60, 29
    // February, while day 61 ends as 62, 1 March.
    k += 2;
    if (IsLeapYear(static_cast<std::uint16_t>(y))) k -= (k > 62) ? 1 : 2;
  }
  std::int32_t m = (k * 100 + 3007) / 3057;
  std::int32_t d = k - MonthsToDays(static_cast<std::uint16_t>(m));
  return CalendarDate{static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(m),
                      static_cast<std::uint16_t>(d)};
}

bool IsCalendarDate(unsigned year, unsigned month, unsigned day) {
  if (month < 1 || month > 12 || day < 1 || year < 1 || year > 9999) return false;
  // A day the month lacks returns as another date: 30 February 2023 comes back as 2 March. The
  // comparison uses the arguments before narrowing, so day 65537, cast to 1, is refused too.
  const CalendarDate back = DayNumberToDate(DateToDayNumber(
      static_cast<std::uint16_t>(year), static_cast<std::uint16_t>(month),
      static_cast<std::uint16_t>(day)));
  return back.year == year && back.month == month && back.day == day;
}

CalendarDate UnpackDate(std::uint16_t packedDate) {
  return CalendarDate{static_cast<std::uint16_t>((packedDate >> 9) + 1980),
                      static_cast<std::uint16_t>((packedDate >> 5) & 15),
                      static_cast<std::uint16_t>(packedDate & 31)};
}

// A zero word unpacks to month 0 and day 0, which counts as 1 December 1979 and so sorts before 1
// January 1980.
DayNumber PackedDateToDayNumber(std::uint16_t packedDate) {
  CalendarDate date = UnpackDate(packedDate);
  return DateToDayNumber(date.year, date.month, date.day);
}

ClockTime UnpackTime(std::uint16_t packedTime) {
  return ClockTime{static_cast<std::uint16_t>((packedTime >> 11) & 31),
                   static_cast<std::uint16_t>((packedTime >> 5) & 63),
                   static_cast<std::uint16_t>((packedTime & 31) * 2)};
}

PackedStamp PackStamp(const platform::LocalDateTime& when) {
  if (when.year < 1980) return {PackDate(1980, 1, 1), PackTime(0, 0, 0)};
  // The year has seven bits: 2108 would wrap round to 1980 and make the newest file the oldest.
  if (when.year > 2107) return {PackDate(2107, 12, 31), PackTime(23, 59, 58)};
  return {PackDate(when.year, when.month, when.day),
          PackTime(when.hours, when.minutes, when.seconds)};
}

int CompareStamps(std::uint16_t dateA, std::uint16_t timeA, std::uint16_t dateB,
                  std::uint16_t timeB) {
  DayNumber dayA = PackedDateToDayNumber(dateA);
  DayNumber dayB = PackedDateToDayNumber(dateB);
  if (dayA != dayB) return dayA < dayB ? -1 : 1;
  ClockTime a = UnpackTime(timeA);
  ClockTime b = UnpackTime(timeB);
  if (a.hours != b.hours) return a.hours < b.hours ? -1 : 1;
  if (a.minutes != b.minutes) return a.minutes < b.minutes ? -1 : 1;
  if (a.seconds != b.seconds) return a.seconds < b.seconds ? -1 : 1;
  return 0;
}

}  // namespace console
