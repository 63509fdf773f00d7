/*
 * Shows sectioned rows in a scroll view, building cells only for the rows inside the visible
 * rectangle and recycling the rest through a pool keyed by reuse identifier.
 * prepareGeometryIfNeeded turns the data source's counts and the delegate's heights into
 * per-section offsets, cached until the width changes or geometry is invalidated. Every rect
 * query, hit test and layout pass reads those offsets. layoutSubviews picks the wanted rows and
 * the section headers and footers from them, asks the data source and delegate for views, and
 * hands the ones that left the screen back to the pool. Selection lives in m_selection by index
 * path and is pushed onto cells whenever they are shown. Batch updates remap the visible cells and
 * the selection, then animate from the old frames.
 */
#include "Platform/UI/TableView.h"

#include "Platform/UI/BatchUpdateAnimation.h"
#include "Platform/UI/ListKeyboard.h"
#include "Platform/UI/UpdateBatch.h"
#include "Platform/UI/VisibleCells.h"

#include <QAbstractButton>
#include <algorithm>

namespace tarnik {

namespace {
// The gap a grouped section gets for a header or footer it does not have.
constexpr double kGroupedGap = 18.0;
} // namespace

TableView::TableView(Style style, QWidget *parent)
    : ListView(this, parent)
    , m_style(style)
    , m_cellPool(this)
{
    alwaysBounceVertical = true;
    setAutoFillBackground(true);
    QPalette p = palette();
    // Grouped style gets a tinted window background and plain style gets white.
    p.setColor(QPalette::Window, style == Style::grouped ? QColor(0xef, 0xef, 0xf4) : QColor(Qt::white));
    setPalette(p);
}

TableView::~TableView()
{
    // Set first so that layoutSubviews returns at once and endDisplaying skips the delegate while
    // children are torn down.
    m_destroying = true;
    m_dataSource = nullptr;
    m_tableDelegate = nullptr;
}

void TableView::setDataSource(TableViewDataSource *dataSource)
{
    m_dataSource = dataSource;
    // A new data source drops every shown cell, header, footer and selection, and forces the
    // counts to be fetched again.
    reloadData();
}

void TableView::setDelegate(TableViewDelegate *delegate)
{
    m_tableDelegate = delegate;
    // Heights come from the delegate, so the cached geometry is thrown away along with the scroll
    // delegate change.
    ScrollView::setDelegate(delegate);
    m_geometryValid = false;
    setNeedsLayout();
}

void TableView::setTableHeaderView(QWidget *view)
{
    setTableEndView(m_tableHeaderView, view);
}

void TableView::setTableFooterView(QWidget *view)
{
    setTableEndView(m_tableFooterView, view);
}

// A different old view is only hidden: it is neither deleted nor unparented. A null view empties
// the slot. Passing the same view skips the hide, and the invalidation below makes the next layout
// read its current height.
void TableView::setTableEndView(QPointer<QWidget> &slot, QWidget *view)
{
    // Setting the same view again is how an owner says its height changed.
    if (slot && view != slot)
        slot->hide();
    slot = view;
    if (view) {
        view->setParent(this);
        view->show();
    }
    // The table header's height shifts every section's top, so all offsets are rebuilt.
    m_geometryValid = false;
    setNeedsLayout();
}

// Cells

void TableView::registerCell(const QString &identifier, std::function<TableViewCell *()> factory)
{
    m_cellPool.registerReusableView(identifier, identifier, std::move(factory));
}

TableViewCell *TableView::dequeueReusableCell(const QString &identifier)
{
    // Only a cell that came out of the pool gets prepareForReuse; a freshly made one is left as
    // the factory built it.
    bool reused = false;
    auto *cell = qobject_cast<TableViewCell *>(m_cellPool.dequeue(identifier, &reused));
    if (cell && reused)
        cell->prepareForReuse();
    // Cells taken while the table asks for rows and headers are lent for that
    // pass: what the data source does not hand back goes back to the pool.
    // Cells taken at any other time belong to the caller.
    if (cell && isInLayout())
        m_outstanding.emplace_back(cell);
    return cell;
}

TableViewCell *TableView::dequeueReusableCell(const QString &identifier, const IndexPath &)
{
    // The index path is not used; this form differs only in stopping the program when nothing is
    // registered for the identifier.
    TableViewCell *cell = dequeueReusableCell(identifier);
    if (!cell)
        fatalError(QStringLiteral("Could not dequeue a cell with identifier ") + identifier
            + QStringLiteral(": register a class for the identifier first."));
    return cell;
}

int TableView::liveCellCount() const
{
    // Counts every TableViewCell parented directly to the table, hidden or shown, so pooled cells
    // count too while the table is their parent.
    return int(findChildren<TableViewCell *>(Qt::FindDirectChildrenOnly).size());
}

// Counts and geometry

int TableView::sectionCountOfDataSource()
{
    return m_dataSource ? m_dataSource->numberOfSections(this) : 0;
}

int TableView::cellCountOfDataSource(int section)
{
    return m_dataSource ? m_dataSource->numberOfRows(this, section) : 0;
}

// Tries the delegate's height first, then the fixed sectionHeaderHeight or sectionFooterHeight
// when it is not negative, and measures a view last. A delegate answer of -1, or no answer with a
// fixed height of automaticDimension, both end up measuring.
double TableView::resolveHeaderFooterHeight(int section, bool header)
{
    std::optional<double> h;
    if (m_tableDelegate)
        h = header ? m_tableDelegate->heightForHeader(this, section) : m_tableDelegate->heightForFooter(this, section);
    if (!h) {
        const double fixed = header ? sectionHeaderHeight : sectionFooterHeight;
        if (fixed >= 0.0)
            h = fixed;
    }
    if (h && *h >= 0.0)
        return *h;
    // Automatic: measure the view the delegate gives for this width.
    QWidget *view = nullptr;
    if (m_tableDelegate)
        view = header ? m_tableDelegate->viewForHeader(this, section) : m_tableDelegate->viewForFooter(this, section);
    if (!view)
        return m_style == Style::grouped ? kGroupedGap : 0.0;
    const double measured = view->hasHeightForWidth() ? view->heightForWidth(width()) : view->sizeHint().height();
    // A pooled view was only lent for measuring; it is asked for again when shown.
    if (auto *cell = qobject_cast<TableViewCell *>(view); cell && m_cellPool.isRegistered(cell->reuseIdentifier())) {
        if (cell->parentWidget() != this)
            cell->setParent(this);
        bool showing = false;
        for (const auto &[s, a] : header ? m_headers : m_footers)
            showing = showing || a.view == view;
        if (!showing)
            m_cellPool.enqueue(cell->reuseIdentifier(), cell);
    } else if (!view->parentWidget()) {
        // A parentless widget would become a top-level window, so it is adopted and kept hidden
        // until layout places it.
        view->setParent(this);
        view->hide();
    }
    return std::max(0.0, measured);
}

void TableView::prepareGeometryIfNeeded()
{
    // Counts are refreshed before the cache test because every vector below is sized from
    // m_counts.
    ensureCounts();
    if (m_geometryValid && m_preparedWidth == double(width()))
        return;
    // Marked valid before the loop, so a delegate that asks for a rect while heights are resolved
    // gets the early return instead of a nested rebuild.
    m_geometryValid = true;
    m_preparedWidth = width();
    double y = m_tableHeaderView ? m_tableHeaderView->height() : 0.0;
    m_sectionsTop = y;
    // Example: no table header, a 30-high header and two rows of 44 give top 0, rowTops {30, 74,
    // 118} and bottom 118. rowTops[r] is row r's top, and the last entry is where the rows end.
    m_sections.assign(m_counts.size(), SectionGeometry {});
    for (size_t s = 0; s < m_counts.size(); ++s) {
        SectionGeometry &g = m_sections[s];
        g.top = y;
        g.headerHeight = resolveHeaderFooterHeight(int(s), true);
        y += g.headerHeight;
        g.rowTops.reserve(size_t(m_counts[s]) + 1);
        g.rowTops.push_back(y);
        for (int r = 0; r < m_counts[s]; ++r) {
            std::optional<double> h
                = m_tableDelegate ? m_tableDelegate->heightForRow(this, IndexPath { r, int(s) }) : std::nullopt;
            double height = h.value_or(rowHeight);
            // No delegate answer falls back to rowHeight; a negative result, such as
            // automaticDimension, becomes 44.
            if (height < 0.0)
                height = 44.0;
            y += height;
            g.rowTops.push_back(y);
        }
        g.footerHeight = resolveHeaderFooterHeight(int(s), false);
        y += g.footerHeight;
        g.bottom = y;
    }
    const double footer = m_tableFooterView ? m_tableFooterView->height() : 0.0;
    // The content height includes the table footer, which is placed below the last section.
    setContentSize(QSizeF(width(), y + footer));
}

QRectF TableView::rectForRow(const IndexPath &indexPath)
{
    prepareGeometryIfNeeded();
    if (indexPath.section < 0 || size_t(indexPath.section) >= m_sections.size())
        return {};
    const SectionGeometry &g = m_sections[size_t(indexPath.section)];
    // rowTops holds one more entry than there are rows, so this rejects any row at or past the
    // count.
    if (indexPath.row() < 0 || size_t(indexPath.row()) + 1 >= g.rowTops.size())
        return {};
    return QRectF(0, g.rowTops[size_t(indexPath.row())], width(),
        g.rowTops[size_t(indexPath.row()) + 1] - g.rowTops[size_t(indexPath.row())]);
}

QRectF TableView::rectForSection(int section)
{
    prepareGeometryIfNeeded();
    if (section < 0 || size_t(section) >= m_sections.size())
        return {};
    const SectionGeometry &g = m_sections[size_t(section)];
    return QRectF(0, g.top, width(), g.bottom - g.top);
}

QRectF TableView::rectForHeaderInSection(int section)
{
    prepareGeometryIfNeeded();
    if (section < 0 || size_t(section) >= m_sections.size())
        return {};
    const SectionGeometry &g = m_sections[size_t(section)];
    return QRectF(0, g.top, width(), g.headerHeight);
}

QRectF TableView::rectForFooterInSection(int section)
{
    prepareGeometryIfNeeded();
    if (section < 0 || size_t(section) >= m_sections.size())
        return {};
    const SectionGeometry &g = m_sections[size_t(section)];
    // The footer occupies the last footerHeight of the section, ending at its bottom.
    return QRectF(0, g.bottom - g.footerHeight, width(), g.footerHeight);
}

std::optional<IndexPath> TableView::indexPathForRow(const QPointF &point)
{
    prepareGeometryIfNeeded();
    for (size_t s = 0; s < m_sections.size(); ++s) {
        const SectionGeometry &g = m_sections[s];
        // The range runs from the first row's top to the end of the rows, so points over a header
        // or footer match no row.
        if (point.y() < g.rowTops.front() || point.y() >= g.rowTops.back())
            continue;
        // upper_bound finds the first row top above the point, and the entry before it is the row.
        // Example: rowTops {30, 74, 118} and y 74 lead to index 2, so row 1.
        const auto it = std::upper_bound(g.rowTops.begin(), g.rowTops.end(), point.y());
        const int row = int(it - g.rowTops.begin()) - 1;
        if (row >= 0 && row < m_counts[s])
            return IndexPath { row, int(s) };
    }
    return std::nullopt;
}

// The layout pass

void TableView::layoutSubviews()
{
    // While a batch is open the visible map is about to be remapped, so cells are not rebuilt.
    // endUpdates releases m_batch before applying it, which lets the layout inside applyBatch run.
    if (m_batch || m_destroying)
        return;
    prepareGeometryIfNeeded();
    const QRectF visible = bounds();
    if (m_tableHeaderView)
        setContentFrame(m_tableHeaderView, QRectF(0, 0, width(), m_tableHeaderView->height()));
    if (m_tableFooterView) {
        // With no sections, the table footer goes directly under the table header.
        const double top = m_sections.empty() ? m_sectionsTop : m_sections.back().bottom;
        setContentFrame(m_tableFooterView, QRectF(0, top, width(), m_tableFooterView->height()));
    }

    std::vector<std::pair<IndexPath, QRectF>> wanted;
    for (size_t s = 0; s < m_sections.size(); ++s) {
        const SectionGeometry &g = m_sections[s];
        if (g.bottom <= visible.top() || g.top >= visible.bottom())
            continue;
        // The row containing the visible top is the one before the first top past it; it is
        // clamped to 0 when the top lies over the header.
        auto first = std::upper_bound(g.rowTops.begin(), g.rowTops.end(), visible.top());
        int row = std::max(0, int(first - g.rowTops.begin()) - 1);
        for (; row < m_counts[s] && g.rowTops[size_t(row)] < visible.bottom(); ++row) {
            const double top = g.rowTops[size_t(row)];
            const double bottom = g.rowTops[size_t(row) + 1];
            // Rows ending at or above the visible top are skipped, and so are zero-height rows.
            if (bottom > visible.top() && bottom > top)
                wanted.emplace_back(IndexPath { row, int(s) }, QRectF(0, top, width(), bottom - top));
        }
    }
    // The three callbacks supply a cell for a row that lacks one, prepare a cell as it is shown,
    // and retire a cell that is no longer wanted.
    showWantedCells(
        *this, m_visible, m_cellPool, wanted,
        [this](const IndexPath &ip) -> TableViewCell * {
            if (!m_dataSource)
                return nullptr;
            TableViewCell *cell = m_dataSource->cellForRow(this, ip);
            if (!cell)
                fatalError(QStringLiteral("The table view's data source returned no cell for row %1 of section %2.")
                               .arg(ip.row())
                               .arg(ip.section));
            return cell;
        },
        [this](const IndexPath &ip, TableViewCell *cell) {
            renewAccessibleOf(cell);
            configureForDisplay(cell, ip);
            if (m_tableDelegate)
                m_tableDelegate->willDisplayCell(this, cell, ip);
        },
        [this](const IndexPath &ip, TableViewCell *cell) { endDisplaying(ip, cell); });

    // Section headers (pinned under the top edge in plain style) and footers.
    const double pinTop = visible.top() + adjustedContentInset().top;
    for (int pass = 0; pass < 2; ++pass) {
        const bool header = pass == 0;
        std::map<int, Accessory> &shown = header ? m_headers : m_footers;
        std::map<int, QRectF> frames;
        for (size_t s = 0; s < m_sections.size(); ++s) {
            const SectionGeometry &g = m_sections[s];
            const double h = header ? g.headerHeight : g.footerHeight;
            if (h <= 0.0)
                continue;
            QRectF frame(0, header ? g.top : g.bottom - h, width(), h);
            if (header && m_style == Style::plain)
                frame.moveTop(std::clamp(pinTop, g.top, std::max(g.top, g.bottom - g.footerHeight - h)));
            if (frame.intersects(visible))
                frames[int(s)] = frame;
        }
        // Keys are collected first because endAccessory erases from the map being walked. Entries
        // whose view was destroyed also leave, so they can be requested again.
        std::vector<int> leaving;
        for (const auto &[s, a] : shown) {
            if (!frames.count(s) || !a.view)
                leaving.push_back(s);
        }
        for (int s : leaving)
            endAccessory(shown, s);
        for (const auto &[s, frame] : frames) {
            auto found = shown.find(s);
            QWidget *view = found != shown.end() ? found->second.view.data() : nullptr;
            if (!view) {
                if (!m_tableDelegate)
                    continue;
                view = header ? m_tableDelegate->viewForHeader(this, s) : m_tableDelegate->viewForFooter(this, s);
                if (!view)
                    continue;
                // The view may have been enqueued while it was measured, so it is taken out of the
                // pool before it is shown. Otherwise another dequeue could hand it out twice.
                m_cellPool.remove(view);
                if (view->parentWidget() != this)
                    view->setParent(this);
                auto *cell = qobject_cast<TableViewCell *>(view);
                // Only a TableViewCell with a registered identifier is marked pooled, and only
                // marked views return to the pool when they leave.
                shown[s] = Accessory { view, cell && m_cellPool.isRegistered(cell->reuseIdentifier()) };
                view->show();
            }
            if (contentFrame(view) != frame)
                setContentFrame(view, frame);
            if (header && m_style == Style::plain)
                view->raise();
        }
    }

    // Cells dequeued for an index path but not returned go back to their queue.
    for (const QPointer<TableViewCell> &cell : m_outstanding) {
        // Only hidden lent cells are candidates; a cell already shown somewhere is left alone.
        if (!cell || !cell->isHidden())
            continue;
        bool used = false;
        for (const auto &[ip, v] : m_visible)
            used = used || v == cell;
        for (const auto &[s, a] : m_headers)
            used = used || a.view == cell;
        for (const auto &[s, a] : m_footers)
            used = used || a.view == cell;
        if (!used)
            m_cellPool.enqueue(cell->reuseIdentifier(), cell);
    }
    // Lending lasts for one pass, so the list is emptied even for cells that were kept.
    m_outstanding.clear();
    placeActions();
    orderTabStops();
}

void TableView::configureForDisplay(TableViewCell *cell, const IndexPath &indexPath)
{
    // Separators are drawn only in plain style.
    cell->showsSeparator = m_style == Style::plain;
    cell->setEditControl(editControlFor(indexPath));
    // Edit mode is applied without animation and only when the cell's state differs, because a
    // reused cell may still carry the old state.
    if (cell->isEditing() != m_editing)
        cell->setEditing(m_editing, false);
    cell->setSelected(m_selection.isSelected(indexPath), false);
    cell->setHighlighted(m_selection.isHighlighted(indexPath), false);
    ListKeyboard::showFocus(cell, m_selection.isHighlighted(indexPath) && hasFocus());
    // A reused cell landing on the swiped-open row is shifted left by the actions width, so the
    // row stays open.
    cell->setSwipeOffset(m_actionsRow && *m_actionsRow == indexPath ? -m_actionsWidth : 0.0);
}

void TableView::endDisplaying(const IndexPath &indexPath, TableViewCell *cell)
{
    // The guard lets the code notice if didEndDisplayingCell deletes the cell. Cells with
    // unregistered identifiers are hidden but never pooled.
    QPointer<TableViewCell> guard(cell);
    m_selection.endDisplaying(indexPath);
    cell->hide();
    if (m_tableDelegate && !m_destroying)
        m_tableDelegate->didEndDisplayingCell(this, cell, indexPath);
    if (guard && m_cellPool.isRegistered(guard->reuseIdentifier()))
        m_cellPool.enqueue(guard->reuseIdentifier(), guard);
}

void TableView::endAccessory(std::map<int, Accessory> &shown, int section)
{
    auto it = shown.find(section);
    if (it == shown.end())
        return;
    // The entry is copied before erase destroys it. pooled is true only for TableViewCell views,
    // which is what the cast below relies on.
    Accessory a = it->second;
    shown.erase(it);
    if (!a.view)
        return;
    a.view->hide();
    if (a.pooled)
        m_cellPool.enqueue(static_cast<TableViewCell *>(a.view.data())->reuseIdentifier(), a.view);
}

void TableView::endAllAccessories()
{
    // The sections are copied out because endAccessory erases from each map.
    for (auto *shown : { &m_headers, &m_footers }) {
        std::vector<int> sections;
        for (const auto &[s, a] : *shown)
            sections.push_back(s);
        for (int s : sections)
            endAccessory(*shown, s);
    }
}

TableViewCell::EditControl TableView::editControlFor(const IndexPath &indexPath)
{
    if (!m_editing)
        return TableViewCell::EditControl::none;
    // Choosing several rows while editing gives every row a check circle, even rows the data
    // source would not let edit.
    if (allowsMultipleSelectionDuringEditing)
        return TableViewCell::EditControl::check;
    if (!m_dataSource || !m_dataSource->canEditRow(this, indexPath))
        return TableViewCell::EditControl::none;
    const TableViewCellEditingStyle style
        = m_tableDelegate ? m_tableDelegate->editingStyleForRow(this, indexPath) : TableViewCellEditingStyle::delete_;
    switch (style) {
    case TableViewCellEditingStyle::delete_:
        return TableViewCell::EditControl::delete_;
    case TableViewCellEditingStyle::insert:
        return TableViewCell::EditControl::insert;
    case TableViewCellEditingStyle::none:
        break;
    }
    return TableViewCell::EditControl::none;
}

// Queries

TableViewCell *TableView::cellForRow(const IndexPath &indexPath) const
{
    return visibleCellAt(m_visible, indexPath);
}

QList<TableViewCell *> TableView::visibleCells() const
{
    return visibleCellList(m_visible);
}

QList<IndexPath> TableView::indexPathsForVisibleRows() const
{
    return visibleIndexPaths(m_visible);
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell *cell) const
{
    return visibleIndexPathOf(m_visible, cell);
}

QWidget *TableView::headerView(int section) const
{
    auto it = m_headers.find(section);
    return it == m_headers.end() ? nullptr : it->second.view.data();
}

QWidget *TableView::footerView(int section) const
{
    auto it = m_footers.find(section);
    return it == m_footers.end() ? nullptr : it->second.view.data();
}

void TableView::scrollToRow(const IndexPath &indexPath, ScrollPosition position, bool animated)
{
    // An out-of-range row gives a null rect, and the offset stays as it was.
    const QRectF row = rectForRow(indexPath);
    if (row.isNull())
        return;
    const EdgeInsets inset = adjustedContentInset();
    const double visibleHeight = height() - inset.vertical();
    double y = contentOffset().y();
    switch (position) {
    case ScrollPosition::top:
        y = row.top() - inset.top;
        break;
    case ScrollPosition::middle:
        y = row.center().y() - inset.top - visibleHeight / 2.0;
        break;
    case ScrollPosition::bottom:
        y = row.bottom() - inset.top - visibleHeight;
        break;
    // With none, the table scrolls only if the row sticks out. Example: inset 0, height 500,
    // offset 0 and a row from 520 to 564 give y = 564 - 500 = 64.
    case ScrollPosition::none:
        if (row.top() < y + inset.top)
            y = row.top() - inset.top;
        else if (row.bottom() > y + inset.top + visibleHeight)
            y = row.bottom() - inset.top - visibleHeight;
        break;
    }
    // The offset is kept inside the scrollable range, so rows near either end cannot overscroll.
    y = std::clamp(y, minimumContentOffset().y(), maximumContentOffset().y());
    setContentOffset(QPointF(contentOffset().x(), y), animated);
}

bool TableView::holdsRowsOutOfView() const
{
    // True only when no section has header or footer height. Grouped sections without views still
    // get kGroupedGap, so a grouped table returns false.
    return std::none_of(m_sections.begin(), m_sections.end(),
        [](const SectionGeometry &g) { return g.headerHeight > 0.0 || g.footerHeight > 0.0; });
}

// Selection

bool TableView::selectionAllowed() const
{
    // While editing, either editing flag allows selection; the normal flags are ignored.
    return m_editing ? (allowsSelectionDuringEditing || allowsMultipleSelectionDuringEditing) : allowsSelection;
}

bool TableView::multipleSelection() const
{
    return m_editing ? allowsMultipleSelectionDuringEditing : allowsMultipleSelection;
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const
{
    if (m_selection.selected().empty())
        return std::nullopt;
    // This is the first index path in the order m_selection keeps, not the most recently chosen.
    return *m_selection.selected().begin();
}

QList<IndexPath> TableView::indexPathsForSelectedRows() const
{
    return QList<IndexPath>(m_selection.selected().begin(), m_selection.selected().end());
}

void TableView::selectRow(const std::optional<IndexPath> &indexPath, bool animated, ScrollPosition position)
{
    m_selection.select(indexPath, multipleSelection());
    // Scrolling happens only for a real index path and a position other than none.
    if (indexPath && position != ScrollPosition::none)
        scrollToRow(*indexPath, position, animated);
}

void TableView::deselectRow(const IndexPath &indexPath, bool)
{
    m_selection.setSelected(indexPath, false);
}

void TableView::showSelected(const IndexPath &indexPath, bool selected)
{
    // Rows that are off screen get their state later, in configureForDisplay.
    if (TableViewCell *cell = cellForRow(indexPath)) {
        cell->setSelected(selected, false);
        sayStateOf(indexPath);
    }
}

void TableView::showHighlighted(const IndexPath &indexPath, bool highlighted)
{
    if (TableViewCell *cell = cellForRow(indexPath)) {
        cell->setHighlighted(highlighted, false);
        showFocusAt(indexPath, highlighted);
    }
}

bool TableView::canHighlight(const IndexPath &indexPath)
{
    // Only rows with a cell on screen can be highlighted.
    return cellForRow(indexPath) && (!m_tableDelegate || m_tableDelegate->shouldHighlightRow(this, indexPath));
}

std::optional<IndexPath> TableView::willSelect(const IndexPath &indexPath)
{
    return m_tableDelegate ? m_tableDelegate->willSelectRow(this, indexPath) : indexPath;
}

std::optional<IndexPath> TableView::willDeselect(const IndexPath &indexPath)
{
    return m_tableDelegate ? m_tableDelegate->willDeselectRow(this, indexPath) : indexPath;
}

void TableView::didSelect(const IndexPath &indexPath)
{
    if (m_tableDelegate)
        m_tableDelegate->didSelectRow(this, indexPath);
}

void TableView::didDeselect(const IndexPath &indexPath)
{
    if (m_tableDelegate)
        m_tableDelegate->didDeselectRow(this, indexPath);
}

void TableView::contentTouchDown(const QPointF &point)
{
    // A touch while a row is swiped open only closes it: no highlight begins, and contentTapped
    // sees the flag.
    m_touchClosesActions = m_actionsRow.has_value();
    if (!m_touchClosesActions && selectionAllowed())
        m_selection.touchDown(indexPathForRow(point));
}

void TableView::contentTouchCancelled()
{
    m_selection.endTouch();
    // A touch cancelled because a swipe began leaves the actions open.
    if (m_actionsRow && !m_swiping)
        hideActions(true);
}

void TableView::contentTapped(const QPointF &point)
{
    // The touch is ended before anything else so that a highlight never outlives the tap.
    // std::exchange also clears the close flag.
    const std::optional<IndexPath> touched = m_selection.endTouch();
    if (std::exchange(m_touchClosesActions, false)) {
        hideActions(true);
        return;
    }
    const std::optional<IndexPath> ip = indexPathForRow(point);
    if (!ip)
        return;
    // The delete sign of a row in edit mode opens its actions.
    if (m_editing && editControlFor(*ip) == TableViewCell::EditControl::delete_
        && mapFromContent(point).x() < TableViewCell::kEditControlWidth) {
        showActions(*ip, true);
        return;
    }
    // The row is chosen only when the finger lifts over the same row it went down on.
    if (touched && *touched == *ip)
        activateRow(*ip);
}

void TableView::activateRow(const IndexPath &indexPath)
{
    // Bounds are checked against the counts, so a stale path from the keyboard or a screen reader
    // does nothing.
    if (!selectionAllowed() || indexPath.section < 0 || indexPath.section >= numberOfSections() || indexPath.row() < 0
        || indexPath.row() >= numberOfRows(indexPath.section))
        return;
    m_selection.tap(indexPath, multipleSelection());
}

void TableView::activateAt(const IndexPath &indexPath)
{
    // A row that stands for its own toggle toggles it: the keyboard's Return and Space on a
    // settings row press its switch.
    if (TableViewCell *cell = cellForRow(indexPath); cell && cell->rowToggle()) {
        // A disabled toggle swallows the activation: the row is not selected either.
        if (cell->rowToggle()->isEnabled())
            cell->rowToggle()->click();
        return;
    }
    activateRow(indexPath);
}

// The list's cells

CellSelection::KeyboardItems TableView::keyboardItems()
{
    ensureCounts();
    return CellSelection::KeyboardItems(m_counts, [this](const IndexPath &ip) { return rectForRow(ip); });
}

QWidget *TableView::cellWidgetAt(const IndexPath &indexPath) const
{
    return cellForRow(indexPath);
}

std::optional<IndexPath> TableView::indexPathOfCell(const QWidget *cell) const
{
    return indexPathForCell(qobject_cast<const TableViewCell *>(cell));
}

QList<IndexPath> TableView::shownIndexPaths() const
{
    return indexPathsForVisibleRows();
}

// Reloads and updates

void TableView::reloadData()
{
    hideActions(false);
    // The predicate keeps no row, so every visible cell is ended and returned to its pool before
    // the counts are dropped.
    endDisplayingCells(
        m_visible, [](const IndexPath &) { return false; },
        [this](const IndexPath &ip, TableViewCell *cell) { endDisplaying(ip, cell); });
    endAllAccessories();
    m_selection.reset();
    forgetCells();
    m_countsValid = false;
    m_geometryValid = false;
    setNeedsLayout();
}

void TableView::beginUpdates()
{
    // Only the outermost begin opens a batch. Counts are fetched here so that applyBatch compares
    // against the counts from before the data source changed.
    if (m_updateDepth++ == 0) {
        ensureCounts();
        m_batch = std::make_unique<UpdateBatch>();
    }
}

void TableView::endUpdates()
{
    // An unmatched endUpdates is ignored, and an inner one only lowers the depth.
    if (m_updateDepth == 0 || --m_updateDepth > 0)
        return;
    std::unique_ptr<UpdateBatch> batch = std::move(m_batch);
    applyBatch(*batch, {});
}

void TableView::insertRows(const QList<IndexPath> &indexPaths)
{
    recordChange([&](UpdateBatch &batch) { batch.insertItems(indexPaths); });
}

void TableView::deleteRows(const QList<IndexPath> &indexPaths)
{
    recordChange([&](UpdateBatch &batch) { batch.deleteItems(indexPaths); });
}

void TableView::reloadRows(const QList<IndexPath> &indexPaths)
{
    recordChange([&](UpdateBatch &batch) { batch.reloadItems(indexPaths); });
}

void TableView::applyBatch(UpdateBatch &batch, std::function<void(bool)> completion)
{
    hideActions(false);
    // The old counts are copied before the refetch so the batch can check that every insert and
    // delete adds up to the new counts.
    const std::vector<int> oldCounts = m_counts;
    m_countsValid = false;
    ensureCounts();
    const QString problem = batch.apply(oldCounts, m_counts, QStringLiteral("rows"));
    if (!problem.isEmpty())
        fatalError(problem);

    // Cells whose rows were deleted are ended; the frames of the survivors are kept so the
    // animation can start from them.
    const std::map<TableViewCell *, QRect> oldGeometry = moveVisibleCells(
        m_visible, batch, [this](const IndexPath &ip, TableViewCell *cell) { endDisplaying(ip, cell); });
    m_selection.reset(mapIndexPaths(m_selection.selected(), batch));
    // Headers and footers are dropped rather than remapped; the next layout asks the delegate for
    // them again.
    endAllAccessories();
    // Surviving cells take their new index path's state.
    for (const auto &[ip, cell] : m_visible)
        configureForDisplay(cell, ip);

    m_geometryValid = false;
    setNeedsLayout();
    // The layout runs at once, so cells reach their new frames before the animation compares them
    // with oldGeometry.
    layoutIfNeeded();

    animateBatchUpdate(this, m_visible, oldGeometry, std::move(completion));
}

} // namespace tarnik
