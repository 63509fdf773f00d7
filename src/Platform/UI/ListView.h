#pragma once

#include "Platform/IndexPath.h"
#include "Platform/UI/CellSelection.h"
#include "Platform/UI/ScrollView.h"

#include <QAccessible>
#include <QList>
#include <QPointer>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tarnik {

class UpdateBatch;

// What the table view and the collection view share as lists of cells: the selection and the
// keyboard's highlight (CellSelection), the desktop keys of a list (ListKeyboard: arrows, Page Up
// and Down, Home and End move the highlight; Return and Space open or choose the highlighted cell
// as a tap does; the Menu key and Shift+F10 show its actions), the ring that shows the keyboard's
// place while the list has the focus, and what screen readers hear: every cell of the list in
// order (or, for a table, those on screen; a long list's under an object of their own), each one
// selectable, enabled and focused as it is drawn. It also keeps the counts of cells per section
// as of the last reload or update, and the batch of changes being recorded.
//
// A data source may serve its cells a page at a time and say how many are still to come: screen
// readers count those too, and End brings them in (the data source pages them in and reports them
// as insertions) and then goes to the last one; any other move given meanwhile wins.
//
// The subclass says where its cells are and what a tap on one does. GUI thread only.
class ListView : public ScrollView
{
    Q_OBJECT
public:
    ~ListView() override;

    // Sections as of the last reload or update.
    int numberOfSections();
    void insertSections(const QList<int> &sections);
    void deleteSections(const QList<int> &sections);
    void reloadSections(const QList<int> &sections);
    // Runs `updates` (which changes the model and records its changes through the insert, delete
    // and reload calls), then applies them together; `completion` runs once the cells have moved
    // (true unless the view went away). Inside another batch, the changes join it.
    void performBatchUpdates(const std::function<void()> &updates, std::function<void(bool finished)> completion = {});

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
    // In a list that chooses several, a cell is checked or not, as the circle drawn on it.
    bool isCellCheckable(const QWidget *cell) const;
    // The cell where the keyboard stands while the list has the focus (none otherwise).
    QWidget *focusedCell() const;
    // Puts the keyboard on the cell of indexPath and brings it into view: after a reload that
    // changed the list under the keyboard (a row renamed, so sorted elsewhere), the keyboard stays
    // on the row it was on. With the list focused, screen readers hear it anew.
    void moveKeyboardTo(const IndexPath &indexPath);

    // The list's shown child widgets in reading order: by their place (top to bottom, then left
    // to right).
    QList<QWidget *> childrenInReadingOrder() const;

    // Cells the data source has still to serve, in every section, as of the last reload or update.
    int numberOfCellsToCome();
    // The data source's count of cells to come changed without a cell arriving (a page whose
    // items were all left out): the list asks it again.
    void cellsToComeChanged();

    // What screen readers find in the list: a row for every cell, shown or not, to come included,
    // in order, each shown one as its cell widget (whichever widget the pool handed out) and the
    // others as rows of their own (ListRowAccessible), so that a row's index is its place in the
    // list; the list's other shown widgets (a footer, a background) stand in it only while it
    // holds no row, so that its children are its rows alone. Only a row asked about gets an
    // accessible. A list that holds no rows out of view (holdsRowsOutOfView) has its shown
    // widgets alone, in reading order: the shown rows, then the words between them.
    //
    // A list of more than kCountedRows rows holds them in an object of their own
    // (ListRowsAccessible), its first child, so that screen readers, which count a list's rows by
    // asking each child its role, announce it without a count instead of making a person wait
    // for thousands of questions; the rows' index there is still their place. A list that holds
    // no rows out of view does the same with its shown rows, whatever their number, while some of
    // its rows do not show, so that it is never announced with the count of the rows on screen.
    static constexpr int kCountedRows = 200;
    int numberOfAccessibleRows();
    int accessibleChildCount();
    QAccessibleInterface *accessibleChild(int index);
    int indexOfAccessibleChild(const QAccessibleInterface *child);
    // Whether the rows stand in an object of their own (a long list's); the rows' parent (the
    // list, or that object), the row at a place and the place of a row (-1 for anything else).
    bool holdsAccessibleRowsApart();
    QAccessibleInterface *accessibleParentOfRows();
    QAccessibleInterface *accessibleRow(int row);
    int indexOfAccessibleRow(const QAccessibleInterface *child);

protected:
    ListView(CellSelection::Owner *owner, QWidget *parent);

    // The counts, asked of the data source when they are not valid.
    void ensureCounts();
    int numberOfCells(int section);
    // What the data source says now (none without one).
    virtual int sectionCountOfDataSource() = 0;
    virtual int cellCountOfDataSource(int section) = 0;
    // Whether screen readers find a row for every cell (true), or only the cells on screen.
    virtual bool holdsRowsOutOfView() const { return true; }
    // Cells the data source will serve later in the section (none unless it pages them in), and
    // the request to bring them all in (or, with false, to stop doing so).
    virtual int cellsToComeOfDataSource(int /*section*/) { return 0; }
    virtual void fetchCellsToComeOfDataSource(bool /*fetch*/) { }
    // Records a change in the open batch, or, with none open, applies it as a batch of its own.
    void recordChange(const std::function<void(UpdateBatch &)> &record);
    // Checks the batch against the new counts and moves the cells along.
    virtual void applyBatch(UpdateBatch &batch, std::function<void(bool)> completion) = 0;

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
    // Several cells are chosen, each on its own (edit mode).
    virtual bool choosesSeveral() const { return false; }
    virtual bool isDimmed(const QWidget *) const { return false; }

    // Shows the keyboard's ring on the cell of indexPath while it is highlighted and the list has
    // the focus (the cells' own showHighlighted calls it).
    void showFocusAt(const IndexPath &indexPath, bool highlighted);
    // Tells screen readers that the cell of indexPath was drawn selected or not (the cells' own
    // showSelected calls it).
    void sayStateOf(const IndexPath &indexPath);
    // Puts the controls of the shown cells that Tab reaches (a row's switch, a text field) in the
    // order they are drawn, right after the list: the pool hands cell widgets out in any order,
    // and Tab would follow the order they were made in. The subclass calls it after each layout.
    void orderTabStops();
    // A cell widget comes to show a row: screen readers meet it as a new object, not as the row
    // it showed before (which they may hold as their focus, and would take a move to it for none).
    static void renewAccessibleOf(QWidget *cell);
    // After a batch update: an End waiting for the cells to come goes to the last cell once none
    // is still to come.
    void cellsArrived();
    // On a reload: the cells are others now; an End waiting for cells is given up.
    void forgetCells();
    // After a batch update that moved the highlighted item without changing it: the highlight
    // goes back on it, shown, but screen readers hear of no move.
    void keepHighlight(const IndexPath &indexPath);
    // After a layout: a list the keyboard came into while it showed no cell yet (a long folder
    // still being read) stands on its first cell once one shows, and screen readers say it.
    void highlightFirstCellIfAwaited();

    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

    CellSelection m_selection;
    bool m_countsValid = false;
    std::vector<int> m_counts;
    std::unique_ptr<UpdateBatch> m_batch;
    // Open beginUpdates calls (and performBatchUpdates runs) of the table view.
    int m_updateDepth = 0;

private:
    // The ring on the highlighted cell follows the list's focus.
    void showFocusOfHighlight();
    // A focus event for the cell, which screen readers speak.
    static void sayFocused(QWidget *cell);
    // The focus event for the cell the keyboard stands on, once the list's own has gone out.
    void sayFocusedAfterTheList();
    // Within focusInEvent: the highlight shown there is told of afterwards.
    bool m_takingFocus = false;
    // The keyboard came in while no cell showed: the first to show is highlighted.
    bool m_awaitingFirstCell = false;
    // The controls in the order orderTabStops() last gave them.
    QList<QPointer<QWidget>> m_tabStops;

    // Brings the frame of the cell at `index` (of `items`) into view and highlights the cell.
    void moveHighlightTo(const CellSelection::KeyboardItems &items, int index);
    void stopWaitingForLastCell();
    // The accessible of a row with no cell widget; the kRowAccessiblesKept made last are kept
    // (a screen reader counting a long list asks for every row once), the others deleted.
    QAccessibleInterface *rowAccessible(int row);
    void deleteRowAccessibles();
    struct AccessibleChildren;
    AccessibleChildren accessibleChildren();
    // accessibleRow() and indexOfAccessibleRow() among children already worked out.
    QAccessibleInterface *accessibleRowIn(const AccessibleChildren &children, int row);
    int indexOfAccessibleRowIn(const AccessibleChildren &children, const QAccessibleInterface *child);
    // Whether every row is on screen.
    bool showsEveryRow();
    // The object the rows of a long list stand in, made when first asked for.
    QAccessibleInterface *rowsAccessible();
    QAccessible::Id m_rowsAccessible = 0;

    // Cells to come per section, read with the counts.
    std::vector<int> m_toCome;
    // End was pressed while cells were still to come.
    bool m_waitingForLastCell = false;
    static constexpr size_t kRowAccessiblesKept = 256;
    struct RowAccessible
    {
        QAccessible::Id id = 0;
        quint64 made = 0;
    };
    std::map<int, RowAccessible> m_rowAccessibles;
    std::deque<std::pair<int, quint64>> m_rowAccessiblesMade;
    quint64 m_rowAccessiblesCount = 0;
};

} // namespace tarnik
