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

    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &name) override;
};

} // namespace tarnik
