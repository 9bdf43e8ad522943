/*
 * Checks the calendar conversions in both directions: dates become day numbers counted from 1
 * January of year 1, and the numbers are turned back into dates. Fixed values pin the count,
 * signed steps cross month and year ends, and a full sweep looks for gaps. The last test unpacks
 * 16-bit date and time words and orders pairs of them.
 */
#include "shared/console/calendar.h"

#include <gtest/gtest.h>

namespace console {
namespace {

TEST(Calendar, KnownDayNumbers) {
  struct Case {
    std::uint16_t y, m, d;
    DayNumber n;
  } cases[] = {
      {1, 1, 1, 1},           {1980, 1, 1, 722815}, {1996, 1, 1, 728659},
      {2000, 2, 29, 730179},  {2000, 3, 1, 730180}, {1, 12, 31, 365},
      {9999, 12, 31, 3652059},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateToDayNumber(c.y, c.m, c.d), c.n) << c.y << "-" << c.m << "-" << c.d;
    CalendarDate back = DayNumberToDate(c.n);
    EXPECT_EQ(back.year, c.y);
    EXPECT_EQ(back.month, c.m);
    EXPECT_EQ(back.day, c.d);
  }
}

// The step is added to the day number, so month lengths and leap years come in through the two
// conversions. 1 March 2024 less 30 days passes 29 February and reaches 31 January, while 1900 has
// no 29 February to stop at.
TEST(Calendar, StepsAcrossMonthAndYearEnds) {
  struct Case {
    CalendarDate from;
    int delta;
    CalendarDate to;
  } cases[] = {
      {{1999, 12, 31}, 1, {2000, 1, 1}}, {{1900, 2, 28}, 1, {1900, 3, 1}},
      {{2000, 2, 28}, 1, {2000, 2, 29}}, {{2024, 3, 1}, -30, {2024, 1, 31}},
      {{2024, 1, 15}, -30, {2023, 12, 16}}, {{2000, 1, 3}, -7, {1999, 12, 27}},
      {{2024, 3, 10}, -30, {2024, 2, 9}},
  };
  for (const Case& c : cases) {
    CalendarDate got =
        DayNumberToDate(DateToDayNumber(c.from.year, c.from.month, c.from.day) + c.delta);
    EXPECT_EQ(got.year, c.to.year);
    EXPECT_EQ(got.month, c.to.month);
    EXPECT_EQ(got.day, c.to.day);
  }
}

// Every day of years 1 to 9999 converts both ways and the numbers run without gaps.
TEST(Calendar, RoundTripEveryDay) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  DayNumber expected = 1;
  for (std::uint16_t y = 1; y <= 9999; ++y) {
    for (std::uint16_t m = 1; m <= 12; ++m) {
      int length = kDays[m - 1] + (m == 2 ? IsLeapYear(y) : 0);
      for (std::uint16_t d = 1; d <= length; ++d, ++expected) {
        // ASSERT ends the test at the first mismatch; a shifted count would otherwise report
        // millions of days.
        ASSERT_EQ(DateToDayNumber(y, m, d), expected) << y << "-" << m << "-" << d;
        CalendarDate back = DayNumberToDate(expected);
        ASSERT_TRUE(back.year == y && back.month == m && back.day == d) << expected;
      }
    }
  }
}

TEST(Calendar, PackedWordsAndStampOrder) {
  std::uint16_t date = static_cast<std::uint16_t>(((2024 - 1980) << 9) | (3 << 5) | 10);
  // The low five bits hold seconds halved, so 15 unpacks to 30.
  std::uint16_t time = static_cast<std::uint16_t>((13 << 11) | (45 << 5) | 15);
  CalendarDate d = UnpackDate(date);
  EXPECT_EQ(d.year, 2024);
  EXPECT_EQ(d.month, 3);
  EXPECT_EQ(d.day, 10);
  ClockTime t = UnpackTime(time);
  EXPECT_EQ(t.hours, 13);
  EXPECT_EQ(t.minutes, 45);
  EXPECT_EQ(t.seconds, 30);
  EXPECT_EQ(PackedDateToDayNumber(date), DateToDayNumber(2024, 3, 10));
  EXPECT_EQ(CompareStamps(date, time, date, time), 0);
  EXPECT_LT(CompareStamps(date, time, date, static_cast<std::uint16_t>(time + 1)), 0);
  // The later date wins although its time is 0: the date word outranks the time.
  EXPECT_GT(CompareStamps(static_cast<std::uint16_t>(date + 1), 0, date, time), 0);
  EXPECT_EQ(MonthsToDays(1), 0);
  EXPECT_EQ(MonthsToDays(2), 31);
  // The days before March are 59 or 60 in a real year, so 61 shows that MonthsToDays approximates.
  EXPECT_EQ(MonthsToDays(3), 61);
  EXPECT_EQ(MonthsToDays(12), 336);
}

}  // namespace
}  // namespace console
