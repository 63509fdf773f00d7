#pragma once

#include "Platform/IndexPath.h"
#include "Platform/UI/CellSelection.h"
#include "Platform/UI/ScrollView.h"

#include <QList>
#include <optional>

namespace tarnik {

// What the table view and the collection view share as lists of cells: the selection and the
// keyboard's highlight (CellSelection), the desktop keys of a list (ListKeyboard: arrows, Page Up
// and Down, Home and End move the highlight; Return and Space open or choose the highlighted cell
// as a tap does; the Menu key and Shift+F10 show its actions), the ring that shows the keyboard's
// place while the list has the focus, and what screen readers hear: the cells in the order they
// are shown (top to bottom, then left to right, whichever cell widget the pool handed out), each
// one selectable, enabled and focused as it is drawn.
//
// The subclass says where its cells are and what a tap on one does. GUI thread only.
class ListView : public ScrollView
{
    Q_OBJECT
public:
    // The list of a cell widget shown in it (none for a widget outside every list).
    static ListView *of(const QWidget *cell);

    // As a tap on the cell: what the subclass's activation does.
    void activateCell(const QWidget *cell);
    // Shows the actions of the cell (its own menu or sheet); false when it has none.
    bool showActionsOfCell(const QWidget *cell);
    // The states a screen reader hears for a cell of this list: drawn selected, chosen by a tap
    // (false for a cell drawn dimmed or a list that chooses nothing now), dimmed, and where the
    // keyboard stands while the list has the focus.
    bool isCellSelected(const QWidget *cell) const;
    bool isCellChoosable(const QWidget *cell) const;
    bool isCellDimmed(const QWidget *cell) const;
    bool isCellFocused(const QWidget *cell) const;

    // The list's child widgets in reading order: the shown ones by their place (top to bottom,
    // then left to right), then the hidden ones.
    QList<QWidget *> childrenInReadingOrder() const;

protected:
    ListView(CellSelection::Owner *owner, QWidget *parent);

    // The class name without its namespace, for the wrong-cell-class message.
    static QString className(const QMetaObject &meta);

    // What the subclass provides.
    virtual CellSelection::KeyboardItems keyboardItems() = 0;
    virtual QWidget *cellWidgetAt(const IndexPath &indexPath) const = 0;
    virtual std::optional<IndexPath> indexPathOfCell(const QWidget *cell) const = 0;
    // The index paths of the cells on screen, in reading order.
    virtual QList<IndexPath> shownIndexPaths() const = 0;
    virtual void activateAt(const IndexPath &indexPath) = 0;
    virtual bool showActionsAt(const IndexPath &) { return false; }
    virtual bool choosesCells() const = 0;
    virtual bool isDimmed(const QWidget *) const { return false; }

    // Shows the keyboard's ring on the cell of indexPath while it is highlighted and the list has
    // the focus (the cells' own showHighlighted calls it).
    void showFocusAt(const IndexPath &indexPath, bool highlighted);

    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

    CellSelection m_selection;

private:
    // The ring on the highlighted cell follows the list's focus.
    void showFocusOfHighlight();
};

} // namespace tarnik
