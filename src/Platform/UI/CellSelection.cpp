/*
 * Keeps the selected set and the single highlighted cell, and reports every change to the Owner,
 * which draws the states and answers for the delegate. A touch goes through touchDown, endTouch
 * and tap: the highlight marks the cell under the finger, endTouch returns it cleared, and tap
 * asks the owner before selecting or deselecting. KeyboardItems flattens the sections into one
 * reading-order index, so keyPress can let ListKeyboard pick a target and turn it back into an
 * index path.
 */
#include "Platform/UI/CellSelection.h"

#include "Platform/UI/ListKeyboard.h"

#include <QKeyEvent>
#include <algorithm>

namespace tarnik {

CellSelection::CellSelection(QObject *view, Owner *owner)
    : m_view(view)
    , m_owner(owner)
{
}

void CellSelection::setSelected(const IndexPath &indexPath, bool selected)
{
    if (selected)
        m_selected.insert(indexPath);
    else
        m_selected.erase(indexPath);
    m_owner->showSelected(indexPath, selected);
}

void CellSelection::select(const std::optional<IndexPath> &indexPath, bool multiple)
{
    // The loop walks a copy because setSelected erases from m_selected while it runs.
    for (const IndexPath &other : std::set<IndexPath>(m_selected)) {
        if (!indexPath || (!multiple && !(other == *indexPath)))
            setSelected(other, false);
    }
    if (indexPath)
        setSelected(*indexPath, true);
}

void CellSelection::keepFirst()
{
    if (m_selected.size() > 1)
        select(*m_selected.begin(), false);
}

void CellSelection::setHighlighted(const std::optional<IndexPath> &indexPath)
{
    if (m_highlighted)
        m_owner->showHighlighted(*m_highlighted, false);
    m_highlighted = indexPath;
    if (m_highlighted)
        m_owner->showHighlighted(*m_highlighted, true);
}

void CellSelection::reset(std::set<IndexPath> selected)
{
    m_selected = std::move(selected);
    m_highlighted.reset();
}

void CellSelection::endDisplaying(const IndexPath &indexPath)
{
    if (isHighlighted(indexPath))
        m_highlighted.reset();
}

void CellSelection::touchDown(const std::optional<IndexPath> &indexPath)
{
    if (indexPath && m_owner->canHighlight(*indexPath))
        setHighlighted(indexPath);
}

std::optional<IndexPath> CellSelection::endTouch()
{
    const std::optional<IndexPath> touched = m_highlighted;
    setHighlighted(std::nullopt);
    return touched;
}

void CellSelection::tap(const IndexPath &indexPath, bool multiple)
{
    // Any owner call may delete the view, so the guard is checked after each one and nothing on
    // this object is touched once the view is gone.
    QPointer<QObject> guard(m_view);
    if (multiple && isSelected(indexPath)) {
        const std::optional<IndexPath> target = m_owner->willDeselect(indexPath);
        if (!guard || !target)
            return;
        // The delegate may answer with a different index path, and that one is the one deselected.
        setSelected(*target, false);
        m_owner->didDeselect(*target);
        return;
    }
    const std::optional<IndexPath> target = m_owner->willSelect(indexPath);
    if (!guard || !target)
        return;
    if (!multiple) {
        // The loop walks a copy because didDeselect may change the selection. The target is
        // skipped so it is not deselected and then selected again.
        for (const IndexPath &other : std::set<IndexPath>(m_selected)) {
            if (other == *target)
                continue;
            setSelected(other, false);
            m_owner->didDeselect(other);
            if (!guard)
                return;
        }
    }
    setSelected(*target, true);
    m_owner->didSelect(*target);
}

CellSelection::KeyboardItems::KeyboardItems(std::vector<int> counts, std::function<QRectF(const IndexPath &)> frame)
    : m_counts(std::move(counts))
    , m_frame(std::move(frame))
{
    m_starts.reserve(m_counts.size());
    // Negative counts become zero, and each start is the running total before its section. For
    // example, counts {3,0,2} give starts {0,3,3} and m_count 5.
    for (int &count : m_counts) {
        count = std::max(0, count);
        m_starts.push_back(m_count);
        m_count += count;
    }
}

IndexPath CellSelection::KeyboardItems::indexPathAt(int index) const
{
    // The last section that starts at or before the index holds it (empty sections start where
    // the next one does).
    const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), index);
    // With starts {0,3,3}, index 3 makes upper_bound point past both 3s, which gives section 2,
    // item 0; the empty section 1 is skipped. The index must lie in [0, count).
    const int section = int(after - m_starts.begin()) - 1;
    return IndexPath(index - m_starts[size_t(section)], section);
}

std::optional<int> CellSelection::KeyboardItems::indexOf(const IndexPath &indexPath) const
{
    if (indexPath.section < 0 || size_t(indexPath.section) >= m_counts.size() || indexPath.item < 0
        || indexPath.item >= m_counts[size_t(indexPath.section)])
        return std::nullopt;
    return m_starts[size_t(indexPath.section)] + indexPath.item;
}

bool CellSelection::keyPress(QKeyEvent *event, const KeyboardItems &items, double page,
    const std::function<void(const IndexPath &)> &activate, const std::function<void(const QRectF &)> &reveal)
{
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain && m_highlighted) {
        event->accept();
        activate(*m_highlighted);
        return true;
    }
    const std::optional<int> current = m_highlighted ? items.indexOf(*m_highlighted) : std::nullopt;
    const std::optional<int> target = ListKeyboard::target(
        event->key(), event->modifiers(), current, items.count(), [&items](int i) { return items.frameAt(i); }, page);
    if (!target)
        return false;
    event->accept();
    const IndexPath chosen = items.indexPathAt(*target);
    // The owner draws a highlight only on cells it shows, so the new cell is revealed before it is
    // highlighted.
    reveal(items.frameAt(*target));
    setHighlighted(chosen);
    return true;
}

} // namespace tarnik
