/*
 * Gives screen readers a view of a QCalendarWidget's day table. A factory installed once wraps
 * each table whose parent is a calendar in CCalendarTableAccessible. This table hands out light
 * cell interfaces that are numbered as Qt numbers table children, hidden header sections included,
 * and keeps their registered ids in m_cells. Each cell turns its child number back into a model
 * index, and from it a full date, a day name or a week number. ReportCalendarDay sends a focus
 * event that uses the same numbering, and CalendarCellDate works out which month a day number in
 * the table belongs to.
 */
#include "filler/view/calendar_accessible.h"

#include "filler/widgets/accessible_events.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDate>
#include <QHash>
#include <QPointer>
#include <QTableView>

namespace {

QTableView* DayTable(const QCalendarWidget& calendar)
{
    return calendar.findChild<QTableView*>();
}

const QCalendarWidget* CalendarOfTable(const QTableView& view)
{
    // Only a table whose direct parent is a calendar counts.
    return qobject_cast<const QCalendarWidget*>(view.parentWidget());
}

// The calendar draws its day names and week numbers into the first row and
// column of its model: the days start after them.
int FirstDayRow(const QCalendarWidget& calendar)
{
    return calendar.horizontalHeaderFormat() == QCalendarWidget::NoHorizontalHeader ? 0 : 1;
}

int FirstDayColumn(const QCalendarWidget& calendar)
{
    return calendar.verticalHeaderFormat() == QCalendarWidget::NoVerticalHeader ? 0 : 1;
}

// A table view numbers its cells for readers as Qt does, its own header
// sections included (hidden in a calendar): child 0 is the corner, then a
// row of column headers, then every row led by its row header.
int ChildIndex(const QTableView& view, const QModelIndex& index)
{
    // With 8 model columns a row is 9 children wide: model cell (1, 2) is child (1 + 1) * 9 + 2 +
    // 1 = 21.
    return (index.row() + 1) * (view.model()->columnCount() + 1) + index.column() + 1;
}

int ChildCount(const QTableView& view)
{
    const QAbstractItemModel* model = view.model();
    // A model of 7 rows and 8 columns gives 8 * 9 = 72 children.
    return model ? (model->rowCount() + 1) * (model->columnCount() + 1) : 0;
}

// One cell of the day table: a day named by its whole date, a day name or a
// week number.
class CCalendarCellAccessible final : public QAccessibleInterface {
public:
    CCalendarCellAccessible(QTableView& view, int child)
        : m_view(&view)
        , m_child(child)
    {
    }

    // A cell stops being valid once its table is destroyed (the QPointer becomes null) or once its
    // number falls outside the model.
    bool isValid() const override { return m_view && m_child < ChildCount(*m_view); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override { }

    QString text(QAccessible::Text t) const override
    {
        const QModelIndex index = Index();
        const QCalendarWidget* calendar = index.isValid() ? CalendarOfTable(*m_view) : nullptr;
        // Only the name is given; each other text is empty.
        if (t != QAccessible::Name || !calendar) {
            return {};
        }
        const QLocale locale = m_view->locale();
        if (index.row() < FirstDayRow(*calendar)) {
            const int offset = index.column() - FirstDayColumn(*calendar);
            if (offset < 0) {
                return {};
            }
            // DayOfWeek runs from 1 (Monday) to 7 (Sunday). With the week starting on Sunday,
            // offset 1 gives (7 - 1 + 1) % 7 + 1 = 1, which is Monday. The corner (offset < 0) has
            // no name.
            return locale.dayName((int(calendar->firstDayOfWeek()) - 1 + offset) % 7 + 1, QLocale::LongFormat);
        }
        if (index.column() < FirstDayColumn(*calendar)) {
            // A week column cell without a positive number has no name.
            const int week = index.data(Qt::DisplayRole).toInt();
            return week > 0 ? QCoreApplication::translate("CDateField", "Week %1").arg(locale.toString(week))
                            : QString();
        }
        const QDate date = CalendarCellDate(*calendar, index);
        return date.isValid() ? locale.toString(date, QLocale::LongFormat) : QString();
    }

    QRect rect() const override
    {
        const QModelIndex index = Index();
        if (!index.isValid()) {
            return {};
        }
        const QRect r = m_view->visualRect(index);
        return QRect(m_view->viewport()->mapToGlobal(r.topLeft()), r.size());
    }

    QAccessible::Role role() const override
    {
        const QModelIndex index = Index();
        const QCalendarWidget* calendar = index.isValid() ? CalendarOfTable(*m_view) : nullptr;
        if (!calendar) {
            // The table's own header sections have no model index. The first columnCount + 1
            // children, the corner included, count as column headers and the rest as row headers.
            return m_child < (m_view && m_view->model() ? m_view->model()->columnCount() + 1 : 0)
                ? QAccessible::ColumnHeader
                : QAccessible::RowHeader;
        }
        if (index.row() < FirstDayRow(*calendar)) {
            return QAccessible::ColumnHeader;
        }
        return index.column() < FirstDayColumn(*calendar) ? QAccessible::RowHeader : QAccessible::Cell;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        const QModelIndex index = Index();
        // A cell outside the model, or in a hidden table, only reports that it is invisible.
        if (!index.isValid() || !m_view->isVisible()) {
            state.invisible = true;
            return state;
        }
        // Only day cells can be focused and selected; selection follows the current index, and
        // focus also needs the table to have focus.
        if (role() == QAccessible::Cell) {
            const bool current = m_view->currentIndex() == index;
            state.focusable = true;
            state.selectable = true;
            state.selected = current;
            state.focused = current && m_view->hasFocus();
        }
        return state;
    }

private:
    // The cell's index in the model; invalid for the table's own header
    // sections.
    QModelIndex Index() const
    {
        if (!isValid() || !m_view->model()) {
            return {};
        }
        const int columns = m_view->model()->columnCount() + 1;
        // This is the reverse of ChildIndex: with 9 per row, child 21 gives row 1 and column 2.
        // Children 0 to 8 give row -1 and the first child of each row gives column -1, so both are
        // invalid.
        const int row = m_child / columns - 1;
        const int column = m_child % columns - 1;
        return row < 0 || column < 0 ? QModelIndex() : m_view->model()->index(row, column);
    }

    QPointer<QTableView> m_view;
    int m_child;
};

// The day table: named as its calendar, described by the month it shows.
class CCalendarTableAccessible final : public QAccessibleWidget {
public:
    explicit CCalendarTableAccessible(QTableView* view)
        : QAccessibleWidget(view, QAccessible::Table)
    {
    }
    ~CCalendarTableAccessible() override
    {
        // Each cell this table registered is deleted together with the table.
        for (QAccessible::Id id : std::as_const(m_cells)) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }
    CCalendarTableAccessible(const CCalendarTableAccessible&) = delete;
    CCalendarTableAccessible& operator=(const CCalendarTableAccessible&) = delete;

    QString text(QAccessible::Text t) const override
    {
        const QCalendarWidget* calendar = CalendarOfTable(View());
        // The calendar's name is used only while the table has none of its own.
        if (t == QAccessible::Name && calendar && View().accessibleName().isEmpty()) {
            return calendar->accessibleName();
        }
        if (t == QAccessible::Description && calendar) {
            // The description is the month shown, as its full name and year.
            return View().locale().toString(QDate(calendar->yearShown(), calendar->monthShown(), 1), u"MMMM yyyy");
        }
        return QAccessibleWidget::text(t);
    }

    int childCount() const override { return ChildCount(View()); }

    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        // The cache is mutable because child is const. operator[] puts an id of 0 in for a new
        // number, and that 0, or a stale id, makes a new cell be registered; every later call
        // returns the same interface.
        QAccessible::Id& id = m_cells[index];
        if (!id || !QAccessible::accessibleInterface(id)) {
            id = QAccessible::registerAccessibleInterface(new CCalendarCellAccessible(View(), index));
        }
        return QAccessible::accessibleInterface(id);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Searches only cells already handed out; any other interface gives -1.
        for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child) {
                return it.key();
            }
        }
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The point is in global coordinates and is mapped into the viewport. Only model cells are
        // hit, never Qt's hidden header sections.
        const QModelIndex index = View().indexAt(View().viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(ChildIndex(View(), index)) : nullptr;
    }

    QAccessibleInterface* focusChild() const override
    {
        const QModelIndex current = View().currentIndex();
        return View().hasFocus() && current.isValid() ? child(ChildIndex(View(), current)) : nullptr;
    }

private:
    QTableView& View() const { return *static_cast<QTableView*>(widget()); }

    mutable QHash<int, QAccessible::Id> m_cells;
};

QAccessibleInterface* CalendarTableFactory(const QString&, QObject* object)
{
    auto* view = qobject_cast<QTableView*>(object);
    // Other objects get nullptr, so other factories handle them.
    return view && CalendarOfTable(*view) ? new CCalendarTableAccessible(view) : nullptr;
}

} // namespace

void InstallCalendarAccessibility()
{
    // The static's initializer runs only once, so the factory is installed once however often this
    // is called.
    static const bool installed = [] {
        QAccessible::installFactory(&CalendarTableFactory);
        return true;
    }();
    (void)installed;
}

void ReportCalendarDay(const QCalendarWidget& calendar)
{
    const QTableView* view = DayTable(calendar);
    // Nothing is sent when no assistive tool is active or when the table has no focus or no
    // current cell.
    if (!QAccessible::isActive() || !view || !view->hasFocus() || !view->currentIndex().isValid()) {
        return;
    }
    // The event takes a non-const object. The child number is the one the table's interface hands
    // out through child(), so a reader finds the cell that way.
    QAccessibleEvent event(const_cast<QTableView*>(view), QAccessible::Focus);
    event.setChild(ChildIndex(*view, view->currentIndex()));
    QAccessible::updateAccessibility(&event);
}

QDate CalendarCellDate(const QCalendarWidget& calendar, const QModelIndex& index)
{
    // Counts rows below the day-name row, so the first week is 0.
    const int week = index.row() - FirstDayRow(calendar);
    if (!index.isValid() || week < 0 || index.column() < FirstDayColumn(calendar)) {
        return {};
    }
    const int day = index.data(Qt::DisplayRole).toInt();
    if (day < 1) {
        return {};
    }
    // The first week shows the last days of the month before, the fifth and
    // sixth the first days of the month after: a month's own days are at
    // most 7 in its first week and at least 22 in its fifth and sixth.
    QDate month(calendar.yearShown(), calendar.monthShown(), 1);
    // With March shown, day 28 in the first week is February 28, and day 3 in week 5 is April 3.
    // QDate makes a day the month lacks invalid.
    if (week == 0 && day > 7) {
        month = month.addMonths(-1);
    } else if (week >= 4 && day < 15) {
        month = month.addMonths(1);
    }
    return QDate(month.year(), month.month(), day);
}

void SetUpCalendarQuietly(const std::function<void()>& setUp)
{
    // The filter, whose callback returns true for every event, lasts only until setUp returns,
    // because it is destroyed at the end of this scope.
    const CAccessibleEventFilter silent([](QAccessibleEvent*) { return true; });
    setUp();
}
