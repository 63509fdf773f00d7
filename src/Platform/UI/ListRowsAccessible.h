#pragma once

#include <QAccessibleInterface>
#include <QPointer>

namespace tarnik {

class ListView;

// The rows of a long list as screen readers find them: one object between the list and its rows
// that holds every row, shown or not, in order, so that a row's index is its place among all of
// them and the count of its children is the list's true length. Screen readers learn a list's
// length by asking each of its children its role, thousands of questions in a long folder, during
// which they say nothing and keep the keys waiting; under this object the list itself holds no
// rows, so it is announced without a count, and "where am I" still reads "9999 of 10000" from the
// row's index and this object's count. It shows as the list's drawn area, and is focused while
// the list is and the keyboard stands on one of its rows: a screen reader that looks for the
// focused row below the list then stops here instead of asking every row before it. A list that
// knows only the rows that show (a table with words between its sections) holds those here while
// some do not show, so that it too is announced without a count rather than with the number of
// rows on screen.
//
// It belongs to its list, which makes one when first asked and deletes it when it goes; valid
// while the list lives. GUI thread only.
class ListRowsAccessible : public QAccessibleInterface
{
public:
    explicit ListRowsAccessible(ListView *list);

    ListView *list() const { return m_list; }

    bool isValid() const override;
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QString text(QAccessible::Text) const override { return {}; }
    void setText(QAccessible::Text, const QString &) override { }
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Client; }
    QAccessible::State state() const override;

private:
    QPointer<ListView> m_list;
};

} // namespace tarnik
