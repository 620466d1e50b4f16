// Screen readers and the month calendar of a date field. The calendar's day
// table is a table whose cells a reader hears by their whole date in the
// calendar's language ("Thursday, 10 December 2026"), never by the bare day
// number; its row of day names and its column of week numbers are its
// headers. The table is named by the calendar's name and described by the
// month it shows.
#pragma once

#include <functional>

class QCalendarWidget;
class QDate;
class QModelIndex;

// Installs the accessible-interface factory of calendars' day tables (once).
void InstallCalendarAccessibility();

// Tells readers the day that has the calendar's focus. Qt tells of the days
// the focus moves to, not of the one it finds when the calendar takes it.
void ReportCalendarDay(const QCalendarWidget& calendar);

// The date a cell of the calendar's day table shows (the days of the months
// before and after included); invalid for its header cells.
QDate CalendarCellDate(const QCalendarWidget& calendar, const QModelIndex& index);

// Runs `setUp` (a calendar made and set to its date) without a word to
// readers: Qt's day table tells of every move of its current day as a
// focus, even before it has the focus, and a reader would announce days
// nobody chose.
void SetUpCalendarQuietly(const std::function<void()>& setUp);
