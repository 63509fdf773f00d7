#pragma once

#include "Platform/IndexPath.h"
#include "Platform/UI/ReusableViewPool.h"
#include "Platform/UI/ScrollView.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace tarnik {

// The cells a list or a grid shows, by index path, and the questions both
// answer about them. A cell deleted while shown leaves a null entry behind
// until the next layout pass. GUI thread only.
template<class Cell> using VisibleCells = std::map<IndexPath, QPointer<Cell>>;

template<class Cell> Cell *visibleCellAt(const VisibleCells<Cell> &visible, const IndexPath &indexPath)
{
    auto it = visible.find(indexPath);
    return it == visible.end() ? nullptr : it->second.data();
}

template<class Cell> QList<Cell *> visibleCellList(const VisibleCells<Cell> &visible)
{
    QList<Cell *> cells;
    for (const auto &[ip, cell] : visible) {
        if (cell)
            cells.append(cell);
    }
    return cells;
}

template<class Cell> QList<IndexPath> visibleIndexPaths(const VisibleCells<Cell> &visible)
{
    QList<IndexPath> paths;
    for (const auto &[ip, cell] : visible)
        paths.append(ip);
    return paths;
}

template<class Cell> std::optional<IndexPath> visibleIndexPathOf(const VisibleCells<Cell> &visible, const Cell *cell)
{
    for (const auto &[ip, c] : visible) {
        if (c == cell)
            return ip;
    }
    return std::nullopt;
}

// Takes out the cells whose index path `keep` turns down, and the entries of
// deleted cells, and ends the display of each cell taken out
// (endDisplaying(indexPath, cell)), which may hand it back to its pool.
template<class Cell, class Keep, class EndDisplaying>
void endDisplayingCells(VisibleCells<Cell> &visible, Keep keep, EndDisplaying endDisplaying)
{
    for (auto it = visible.begin(); it != visible.end();) {
        if (keep(it->first) && it->second) {
            ++it;
            continue;
        }
        const IndexPath ip = it->first;
        QPointer<Cell> cell = it->second;
        it = visible.erase(it);
        if (cell)
            endDisplaying(ip, cell);
    }
}

// Brings the shown cells in line with the wanted ones (index paths with their frames in content
// coordinates, in display order). Cells no longer wanted end their display first, so the ones
// that arrive can reuse them; wanted cells already shown move to their frame. For every other
// wanted index path `cellFor(indexPath)` gives a cell (none ends the pass: the view has no data
// source), which leaves `pool`, joins `view` at its frame, is recorded as shown, is prepared by
// `willDisplay(indexPath, cell)` and is shown.
template<class Cell, class CellFor, class WillDisplay, class EndDisplaying>
void showWantedCells(ScrollView &view, VisibleCells<Cell> &visible, ReusableViewPool &pool,
    const std::vector<std::pair<IndexPath, QRectF>> &wanted, CellFor cellFor, WillDisplay willDisplay,
    EndDisplaying endDisplaying)
{
    std::set<IndexPath> wantedSet;
    for (const auto &w : wanted)
        wantedSet.insert(w.first);
    endDisplayingCells(
        visible, [&](const IndexPath &ip) { return wantedSet.count(ip) != 0; }, endDisplaying);
    for (const auto &[ip, frame] : wanted) {
        auto found = visible.find(ip);
        if (found != visible.end()) {
            if (view.contentFrame(found->second) != frame)
                view.setContentFrame(found->second, frame);
            continue;
        }
        Cell *cell = cellFor(ip);
        if (!cell)
            break;
        pool.remove(cell);
        if (cell->parentWidget() != &view)
            cell->setParent(&view);
        view.setContentFrame(cell, frame);
        visible[ip] = cell;
        willDisplay(ip, cell);
        cell->show();
    }
}

} // namespace tarnik
