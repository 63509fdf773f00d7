#pragma once

#include <QAccessibleWidget>

namespace tarnik {

// A cell of a table or collection view as screen readers hear it: a list item named by its
// accessible name, selectable and enabled as it is drawn (a cell dimmed because it cannot be
// chosen is neither), focused where the keyboard's highlight stands while its list has the focus.
// Pressing it does what a tap does; its menu action shows its actions as the Menu key does. Its
// own controls stay its children. GUI thread only.
class ListItemAccessible : public QAccessibleWidget
{
public:
    explicit ListItemAccessible(QWidget *cell);

    QAccessibleInterface *parent() const override;

    QAccessible::State state() const override;
    // The description adds what the row's name leaves out and screen readers do not say of a
    // list item by its states: the cell's own description (a playing song's "Playing"), then
    // "dimmed" for a row its list dims, or "unavailable" for a disabled row (one that cannot be
    // used now, as Volume Adjust of a podcast).
    QString text(QAccessible::Text t) const override;
    QStringList actionNames() const override;
    void doAction(const QString &name) override;
};

} // namespace tarnik
