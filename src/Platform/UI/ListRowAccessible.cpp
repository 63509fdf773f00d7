/*
 * Answers for a row that has no cell widget by asking its list: valid while the row index lies
 * within the list's current row count, and parented wherever the list now places its rows.
 */
#include "Platform/UI/ListRowAccessible.h"

#include "Platform/UI/ListView.h"

#include <QAccessible>
#include <QWidget>

namespace tarnik {

ListRowAccessible::ListRowAccessible(ListView *list, int row)
    : m_list(list)
    , m_row(row)
{
}

bool ListRowAccessible::isValid() const
{
    return m_list && m_row >= 0 && m_row < m_list->numberOfAccessibleRows();
}

QWindow *ListRowAccessible::window() const
{
    return m_list ? m_list->window()->windowHandle() : nullptr;
}

QAccessibleInterface *ListRowAccessible::parent() const
{
    return m_list ? m_list->accessibleParentOfRows() : nullptr;
}

QAccessible::State ListRowAccessible::state() const
{
    QAccessible::State s;
    // Invisible and offscreen because no widget draws this row, yet focusable so a screen reader
    // may still move onto it.
    s.invisible = true;
    s.offscreen = true;
    s.focusable = true;
    return s;
}

} // namespace tarnik
