/*
 * Serves the object between a list and its rows by passing each question to the list: its
 * children, their count and their indexes come from the list's accessible rows, its parent is the
 * list's own interface, and its rect is the list's rect. Once the list is gone, every answer falls
 * back to null, zero, -1 or an empty rect.
 */
#include "Platform/UI/ListRowsAccessible.h"

#include "Platform/UI/ListView.h"

#include <QAccessible>
#include <QWidget>

namespace tarnik {

ListRowsAccessible::ListRowsAccessible(ListView *list)
    : m_list(list)
{
}

bool ListRowsAccessible::isValid() const
{
    return m_list;
}

QWindow *ListRowsAccessible::window() const
{
    return m_list ? m_list->window()->windowHandle() : nullptr;
}

QAccessibleInterface *ListRowsAccessible::parent() const
{
    return m_list ? QAccessible::queryAccessibleInterface(m_list.data()) : nullptr;
}

QAccessibleInterface *ListRowsAccessible::child(int index) const
{
    return m_list ? m_list->accessibleRow(index) : nullptr;
}

int ListRowsAccessible::childCount() const
{
    return m_list ? m_list->numberOfAccessibleRows() : 0;
}

int ListRowsAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    return m_list ? m_list->indexOfAccessibleRow(child) : -1;
}

QAccessibleInterface *ListRowsAccessible::childAt(int x, int y) const
{
    if (!m_list)
        return nullptr;
    // Hit-testing walks only the shown cells and keeps those whose parent is this object; rows
    // without a widget have an empty rect, so they could never be hit anyway.
    for (QWidget *cell : m_list->childrenInReadingOrder()) {
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(cell);
        if (row && row->parent() == this && row->rect().contains(x, y))
            return row;
    }
    return nullptr;
}

QRect ListRowsAccessible::rect() const
{
    QAccessibleInterface *list = parent();
    return list ? list->rect() : QRect();
}

QAccessible::State ListRowsAccessible::state() const
{
    QAccessible::State s;
    // Focused only while the list has the focus and its highlighted row has a cell widget, since
    // focusedCell requires both.
    s.focused = m_list && m_list->focusedCell();
    return s;
}

} // namespace tarnik
