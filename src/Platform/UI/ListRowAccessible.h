#pragma once

#include <QAccessibleInterface>
#include <QPointer>

namespace tarnik {

class ListView;

// A row of a list or a grid that has no cell widget now, as screen readers find it among the
// list's children: scrolled out of view, or still to come from a data source that serves its
// items a page at a time. A list item that does not show, standing at its place in the list, so
// that the list's count and each row's index are those of the whole list. It belongs to the
// accessibility cache (the list makes a few hundred at most and deletes them); it stays valid
// while its list lives and still has the row. GUI thread only.
class ListRowAccessible : public QAccessibleInterface
{
public:
    ListRowAccessible(ListView *list, int row);

    ListView *list() const { return m_list; }
    // The row's place among every row of the list, in reading order.
    int row() const { return m_row; }

    bool isValid() const override;
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text) const override { return {}; }
    void setText(QAccessible::Text, const QString &) override { }
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;

private:
    QPointer<ListView> m_list;
    int m_row;
};

} // namespace tarnik
