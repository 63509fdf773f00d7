/*
 * Shows items placed by a flow layout, taking cells from a reuse pool for the visible ones.
 * Touches, taps and keys are routed through a CellSelection, for which this view is the Owner,
 * turning its calls into cell states and delegate questions. In layoutSubviews, the layout is
 * prepared when it is invalid or the width has changed, and showWantedCells adds and removes
 * cells. The same pass then places supplementary views, returns dequeued but unused cells to the
 * pool and prefetches one screen ahead. reloadData drops every shown view and the selection, while
 * applyBatch maps visible cells, selection, highlight and prefetched items through the batch and
 * animates the moves.
 */
#include "Platform/UI/CollectionView.h"

#include "Platform/UI/BatchUpdateAnimation.h"
#include "Platform/UI/ListKeyboard.h"
#include "Platform/UI/UpdateBatch.h"
#include "Platform/UI/VisibleCells.h"

#include <algorithm>
#include <utility>

namespace tarnik {

namespace {

// Kind and identifier joined by a newline form the supplementary pool's key, so the same
// identifier registered under two kinds stays apart.
QString supplementaryKey(const QString &kind, const QString &identifier)
{
    return kind + QLatin1Char('\n') + identifier;
}

} // namespace

CollectionView::CollectionView(QWidget *parent)
    : ListView(this, parent)
    , m_layout(std::make_unique<CollectionViewFlowLayout>())
    , m_cellPool(this)
    , m_supplementaryPool(this)
{
}

CollectionView::~CollectionView()
{
    // endDisplaying and endDisplayingSupplementary check m_destroying and skip the delegate during
    // teardown; layoutSubviews does nothing.
    m_destroying = true;
    m_dataSource = nullptr;
    m_collectionDelegate = nullptr;
    m_prefetchDataSource = nullptr;
}

void CollectionView::setCollectionViewLayout(std::unique_ptr<CollectionViewFlowLayout> layout)
{
    // A null layout falls back to a new default flow layout, so m_layout is never null.
    m_layout = layout ? std::move(layout) : std::make_unique<CollectionViewFlowLayout>();
    invalidateLayout();
}

void CollectionView::setBackgroundView(QWidget *view)
{
    if (view == m_backgroundView)
        return;
    // The previous background view is deleted, not given back.
    delete m_backgroundView.data();
    m_backgroundView = view;
    if (view) {
        view->setParent(this);
        addFixedChild(view);
        view->setGeometry(rect());
        // lower() puts it beneath the view's other children, so cells and supplementary views draw
        // over it.
        view->lower();
        view->show();
    }
}

void CollectionView::setDataSource(CollectionViewDataSource *dataSource)
{
    m_dataSource = dataSource;
    reloadData();
}

void CollectionView::setDelegate(CollectionViewDelegate *delegate)
{
    m_collectionDelegate = delegate;
    // The layout is invalidated so the next pass prepares it again with the new delegate set.
    ScrollView::setDelegate(delegate);
    invalidateLayout();
}

void CollectionView::setAllowsMultipleSelection(bool allows)
{
    m_allowsMultipleSelection = allows;
    // Switching to single selection keeps only the lowest selected index path.
    if (!allows)
        m_selection.keepFirst();
}

// Registration and dequeuing

void CollectionView::registerCell(const QString &identifier, std::function<CollectionViewCell *()> factory)
{
    // Cells use the identifier both as the pool key and as the reuse identifier.
    m_cellPool.registerReusableView(identifier, identifier, std::move(factory));
}

void CollectionView::registerSupplementaryView(
    const QString &kind, const QString &identifier, std::function<CollectionReusableView *()> factory)
{
    m_supplementaryPool.registerReusableView(supplementaryKey(kind, identifier), identifier, std::move(factory));
}

CollectionViewCell *CollectionView::dequeueReusableCell(const QString &identifier, const IndexPath &)
{
    bool reused = false;
    // reused is set when the pool handed back an existing widget; only such a widget gets
    // prepareForReuse.
    QWidget *widget = m_cellPool.dequeue(identifier, &reused);
    if (!widget)
        fatalError(QStringLiteral("Could not dequeue a cell with identifier ") + identifier
            + QStringLiteral(": register a class for the identifier first."));
    auto *cell = qobject_cast<CollectionViewCell *>(widget);
    if (!cell)
        fatalError(QStringLiteral("The view registered for identifier ") + identifier
            + QStringLiteral(" is not a collection view cell."));
    if (reused)
        cell->prepareForReuse();
    // A cell taken while the view asks for items is lent for that pass: one
    // the data source does not hand back goes back to the pool.
    if (isInLayout())
        m_outstanding.emplace_back(cell);
    return cell;
}

CollectionReusableView *CollectionView::dequeueReusableSupplementaryView(
    const QString &kind, const QString &identifier, const IndexPath &)
{
    bool reused = false;
    auto *view = qobject_cast<CollectionReusableView *>(
        m_supplementaryPool.dequeue(supplementaryKey(kind, identifier), &reused));
    if (!view)
        fatalError(QStringLiteral("Could not dequeue a view of kind ") + kind + QStringLiteral(" with identifier ")
            + identifier + QStringLiteral(": register a class for the identifier first."));
    if (reused)
        view->prepareForReuse();
    return view;
}

// Counts and layout

int CollectionView::sectionCountOfDataSource()
{
    // With no data source every count is zero and nothing is fetched.
    return m_dataSource ? m_dataSource->numberOfSections(this) : 0;
}

int CollectionView::cellCountOfDataSource(int section)
{
    return m_dataSource ? m_dataSource->numberOfItems(this, section) : 0;
}

int CollectionView::cellsToComeOfDataSource(int section)
{
    return m_dataSource ? m_dataSource->numberOfItemsToCome(this, section) : 0;
}

void CollectionView::fetchCellsToComeOfDataSource(bool fetch)
{
    if (!m_dataSource)
        return;
    if (fetch)
        m_dataSource->fetchItemsToCome(this);
    else
        m_dataSource->cancelFetchingItemsToCome(this);
}

// Only marks the layout invalid and asks for a pass; the work happens in prepareLayoutIfNeeded.
void CollectionView::invalidateLayout()
{
    m_layout->invalidateLayout();
    setNeedsLayout();
}

void CollectionView::invalidateLayoutKeepingPosition()
{
    m_keepPositionOnPrepare = true;
    invalidateLayout();
}

void CollectionView::prepareLayoutIfNeeded()
{
    ensureCounts();
    // A negative prepared width means the view was never prepared, so the first preparation is not
    // treated as a resize.
    const bool resized = m_preparedWidth >= 0.0 && m_preparedWidth != double(width());
    if (m_layout->isValid() && !resized)
        return;
    // std::exchange clears the one-shot request from invalidateLayoutKeepingPosition, even when a
    // resize already keeps the position.
    const bool keepPosition = resized || std::exchange(m_keepPositionOnPrepare, false);
    // A new width (a window resize, a change of profile) can put a different number of items in a
    // row: keep the first item the user sees where it was, not the same pixel offset, which would
    // land on other items. At the top the view stays at the top.
    std::optional<std::pair<IndexPath, double>> anchor;
    // The anchor is the smallest visible index path and its distance below the view's top. For
    // example, an item at content y 310 with the view's top at 300 gives 10. If the item lands at
    // 520 after prepare, the offset becomes 510, clamped to the scroll range.
    if (keepPosition && !m_batch && contentOffset().y() > minimumContentOffset().y()) {
        const QRectF visible = bounds();
        m_layout->itemsInRect(visible, [&](const IndexPath &ip, const QRectF &frame) {
            if (!anchor || ip < anchor->first)
                anchor = std::make_pair(ip, frame.top() - visible.top());
        });
    }
    m_layout->prepare(this);
    m_preparedWidth = width();
    setContentSize(m_layout->collectionViewContentSize());
    // If the anchor item has no frame after preparing, the offset is left as it is.
    if (anchor) {
        if (const std::optional<QRectF> frame = m_layout->frameForItem(anchor->first)) {
            const double y
                = std::clamp(frame->top() - anchor->second, minimumContentOffset().y(), maximumContentOffset().y());
            setContentOffset(QPointF(contentOffset().x(), y));
        }
    }
}

std::optional<QRectF> CollectionView::frameForItem(const IndexPath &indexPath)
{
    prepareLayoutIfNeeded();
    return m_layout->frameForItem(indexPath);
}

std::optional<IndexPath> CollectionView::indexPathForItem(const QPointF &contentPoint)
{
    prepareLayoutIfNeeded();
    return m_layout->indexPathForItem(contentPoint);
}

void CollectionView::layoutSubviews()
{
    // Layout waits while a batch is open or while the view is being destroyed.
    if (m_batch || m_destroying)
        return;
    prepareLayoutIfNeeded();
    // The background view always covers the view's whole rectangle.
    if (m_backgroundView && m_backgroundView->geometry() != rect())
        m_backgroundView->setGeometry(rect());
    const QRectF visible = bounds();
    // The sign of the offset change since the last pass sets the prefetch direction; an unchanged
    // offset keeps the previous direction.
    const double dy = contentOffset().y() - m_lastOffsetY;
    if (dy != 0.0)
        m_scrollingDown = dy > 0.0;
    m_lastOffsetY = contentOffset().y();

    std::vector<std::pair<IndexPath, QRectF>> wanted;
    m_layout->itemsInRect(visible, [&](const IndexPath &ip, const QRectF &frame) { wanted.emplace_back(ip, frame); });
    // As used here, the first callback gets a cell for an index path from the data source, the
    // second prepares a cell that becomes visible, and the third ends one that leaves.
    showWantedCells(
        *this, m_visible, m_cellPool, wanted,
        [this](const IndexPath &ip) -> CollectionViewCell * {
            if (!m_dataSource)
                return nullptr;
            CollectionViewCell *cell = m_dataSource->cellForItem(this, ip);
            if (!cell)
                fatalError(
                    QStringLiteral("The collection view's data source returned no cell for item %1 of section %2.")
                        .arg(ip.item)
                        .arg(ip.section));
            return cell;
        },
        [this](const IndexPath &ip, CollectionViewCell *cell) {
            renewAccessibleOf(cell);
            cell->setSelected(m_selection.isSelected(ip));
            cell->setHighlighted(m_selection.isHighlighted(ip));
            ListKeyboard::showFocus(cell, m_selection.isHighlighted(ip) && hasFocus());
            // The item is dropped from the prefetched set so the next updatePrefetching does not
            // cancel it; items on screen are never in its range.
            m_prefetched.erase(ip);
            if (m_collectionDelegate)
                m_collectionDelegate->willDisplayCell(this, cell, ip);
        },
        [this](const IndexPath &ip, CollectionViewCell *cell) { endDisplaying(ip, cell); });
    highlightFirstCellIfAwaited();

    // Supplementary views.
    std::vector<std::tuple<QString, int, QRectF>> wantedSupplementary;
    m_layout->supplementaryViewsInRect(visible, [&](const QString &kind, int section, const QRectF &frame) {
        wantedSupplementary.emplace_back(kind, section, frame);
    });
    std::set<SupplementaryKey> wantedKeys;
    for (const auto &[kind, section, frame] : wantedSupplementary)
        wantedKeys.insert({ kind, section });
    // A shown supplementary view is kept only while it is still wanted and its widget still
    // exists. The iterator moves on before endDisplayingSupplementary erases the entry.
    for (auto it = m_visibleSupplementary.begin(); it != m_visibleSupplementary.end();) {
        if (wantedKeys.count(it->first) && it->second.view) {
            ++it;
            continue;
        }
        const SupplementaryKey key = it->first;
        ++it;
        endDisplayingSupplementary(key);
    }
    for (const auto &[kind, section, frame] : wantedSupplementary) {
        const SupplementaryKey key { kind, section };
        auto found = m_visibleSupplementary.find(key);
        if (found != m_visibleSupplementary.end()) {
            if (contentFrame(found->second.view) != frame)
                setContentFrame(found->second.view, frame);
            continue;
        }
        // Without a data source no new supplementary views are made, though those already placed
        // keep their frames.
        if (!m_dataSource)
            break;
        // Supplementary views belong to a section, so the item part of the index path is 0.
        const IndexPath ip { 0, section };
        CollectionReusableView *view = m_dataSource->viewForSupplementaryElement(this, kind, ip);
        // A null view leaves that element empty for this pass, and it is asked for again on the
        // next one.
        if (!view)
            continue;
        // The view is removed from the pool, since it may have come from dequeue, and is
        // reparented to this view before it gets its frame.
        m_supplementaryPool.remove(view);
        if (view->parentWidget() != this)
            view->setParent(this);
        setContentFrame(view, frame);
        m_visibleSupplementary[key] = Supplementary { kind, view->reuseIdentifier(), view };
        if (m_collectionDelegate)
            m_collectionDelegate->willDisplaySupplementaryView(this, view, kind, ip);
        view->show();
    }

    // Cells dequeued during the pass but not shown go back to their queue.
    for (const QPointer<CollectionViewCell> &cell : m_outstanding) {
        // Cells that are gone or still showing as widgets are skipped. A hidden cell that no entry
        // of m_visible holds goes back to the pool under its reuse identifier.
        if (!cell || !cell->isHidden())
            continue;
        bool shown = false;
        for (const auto &[ip, v] : m_visible)
            shown = shown || v == cell;
        if (!shown)
            m_cellPool.enqueue(cell->reuseIdentifier(), cell);
    }
    m_outstanding.clear();

    // Runs after the cells are placed, so m_visible already holds this pass's items when it is
    // excluded from the range.
    updatePrefetching(visible);
}

void CollectionView::endDisplaying(const IndexPath &indexPath, CollectionViewCell *cell)
{
    // The delegate may delete the cell; the guard then keeps the dead pointer out of the pool.
    QPointer<CollectionViewCell> guard(cell);
    m_selection.endDisplaying(indexPath);
    cell->hide();
    if (m_collectionDelegate && !m_destroying)
        m_collectionDelegate->didEndDisplayingCell(this, cell, indexPath);
    if (guard)
        m_cellPool.enqueue(guard->reuseIdentifier(), guard);
}

void CollectionView::endDisplayingSupplementary(const SupplementaryKey &key)
{
    auto it = m_visibleSupplementary.find(key);
    if (it == m_visibleSupplementary.end())
        return;
    // The entry is copied before erasing so kind and identifier survive. The view is checked again
    // after the delegate call, which may delete it.
    Supplementary s = it->second;
    m_visibleSupplementary.erase(it);
    if (!s.view)
        return;
    s.view->hide();
    if (m_collectionDelegate && !m_destroying)
        m_collectionDelegate->didEndDisplayingSupplementaryView(this, s.view, s.kind, IndexPath { 0, key.second });
    if (s.view)
        m_supplementaryPool.enqueue(supplementaryKey(s.kind, s.identifier), s.view);
}

void CollectionView::endDisplayingAllSupplementary()
{
    // The keys are collected first because each call erases from the map.
    std::vector<SupplementaryKey> keys;
    for (const auto &[key, s] : m_visibleSupplementary)
        keys.push_back(key);
    for (const SupplementaryKey &key : keys)
        endDisplayingSupplementary(key);
}

void CollectionView::updatePrefetching(const QRectF &visible)
{
    // With no prefetch source, or with prefetching off, the set is simply forgotten without cancel
    // calls.
    if (!m_prefetchDataSource || !isPrefetchingEnabled) {
        m_prefetched.clear();
        return;
    }
    // One screen ahead in the direction of travel.
    QRectF ahead = visible;
    if (m_scrollingDown)
        ahead.setBottom(visible.bottom() + visible.height());
    else
        ahead.setTop(visible.top() - visible.height());
    std::set<IndexPath> inRange;
    QList<IndexPath> toPrefetch;
    m_layout->itemsInRect(ahead, [&](const IndexPath &ip, const QRectF &) {
        if (m_visible.count(ip))
            return;
        inRange.insert(ip);
        if (!m_prefetched.count(ip))
            toPrefetch.append(ip);
    });
    QList<IndexPath> toCancel;
    // Items prefetched earlier that are now outside the range, including ones now shown, are
    // cancelled and forgotten.
    for (auto it = m_prefetched.begin(); it != m_prefetched.end();) {
        if (inRange.count(*it)) {
            ++it;
            continue;
        }
        toCancel.append(*it);
        it = m_prefetched.erase(it);
    }
    for (const IndexPath &ip : toPrefetch)
        m_prefetched.insert(ip);
    if (!toCancel.isEmpty())
        m_prefetchDataSource->cancelPrefetchingForItems(this, toCancel);
    if (!toPrefetch.isEmpty() && m_prefetchDataSource)
        m_prefetchDataSource->prefetchItems(this, toPrefetch);
}

// Queries

CollectionViewCell *CollectionView::cellForItem(const IndexPath &indexPath) const
{
    return visibleCellAt(m_visible, indexPath);
}

QList<CollectionViewCell *> CollectionView::visibleCells() const
{
    return visibleCellList(m_visible);
}

QList<IndexPath> CollectionView::indexPathsForVisibleItems() const
{
    return visibleIndexPaths(m_visible);
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell *cell) const
{
    return visibleIndexPathOf(m_visible, cell);
}

CollectionReusableView *CollectionView::supplementaryView(const QString &kind, const IndexPath &indexPath) const
{
    // The lookup is by kind and section only, and the item part is ignored.
    auto it = m_visibleSupplementary.find({ kind, indexPath.section });
    return it == m_visibleSupplementary.end() ? nullptr : it->second.view.data();
}

int CollectionView::liveCellCount() const
{
    // Counts direct child widgets that are cells, whether shown or hidden.
    return int(findChildren<CollectionViewCell *>(Qt::FindDirectChildrenOnly).size());
}

QList<IndexPath> CollectionView::prefetchedIndexPaths() const
{
    return QList<IndexPath>(m_prefetched.begin(), m_prefetched.end());
}

// Scrolling to an item

void CollectionView::scrollToItem(const IndexPath &indexPath, ScrollPosition position, bool animated)
{
    const std::optional<QRectF> frame = frameForItem(indexPath);
    // An item with no frame, or the none position, leaves the offset alone.
    if (!frame || position == ScrollPosition::none)
        return;
    const EdgeInsets inset = adjustedContentInset();
    const double visibleHeight = height() - inset.vertical();
    const double visibleWidth = width() - inset.horizontal();
    QPointF target = contentOffset();
    // Each case changes one axis and the other keeps its current offset. For example, bottom for a
    // frame ending at 800, with top inset 20 and visible height 500, gives y 280, which is then
    // clamped.
    switch (position) {
    case ScrollPosition::top:
        target.setY(frame->top() - inset.top);
        break;
    case ScrollPosition::centeredVertically:
        target.setY(frame->center().y() - inset.top - visibleHeight / 2.0);
        break;
    case ScrollPosition::bottom:
        target.setY(frame->bottom() - inset.top - visibleHeight);
        break;
    case ScrollPosition::left:
        target.setX(frame->left() - inset.left);
        break;
    case ScrollPosition::centeredHorizontally:
        target.setX(frame->center().x() - inset.left - visibleWidth / 2.0);
        break;
    case ScrollPosition::right:
        target.setX(frame->right() - inset.left - visibleWidth);
        break;
    case ScrollPosition::none:
        break;
    }
    const QPointF lo = minimumContentOffset();
    const QPointF hi = maximumContentOffset();
    target = QPointF(std::clamp(target.x(), lo.x(), hi.x()), std::clamp(target.y(), lo.y(), hi.y()));
    setContentOffset(target, animated);
}

// Selection

QList<IndexPath> CollectionView::indexPathsForSelectedItems() const
{
    return QList<IndexPath>(m_selection.selected().begin(), m_selection.selected().end());
}

void CollectionView::selectItem(const std::optional<IndexPath> &indexPath, bool animated, ScrollPosition position)
{
    // When selection is off, only clearing, with no index path, is allowed.
    if (indexPath && !allowsSelection)
        return;
    m_selection.select(indexPath, m_allowsMultipleSelection);
    if (indexPath && position != ScrollPosition::none)
        scrollToItem(*indexPath, position, animated);
}

void CollectionView::deselectItem(const IndexPath &indexPath, bool)
{
    m_selection.setSelected(indexPath, false);
}

void CollectionView::showSelected(const IndexPath &indexPath, bool selected)
{
    if (CollectionViewCell *cell = cellForItem(indexPath)) {
        // An item off screen has no cell, so only the selection set changes.
        cell->setSelected(selected);
        sayStateOf(indexPath);
    }
}

void CollectionView::showHighlighted(const IndexPath &indexPath, bool highlighted)
{
    if (CollectionViewCell *cell = cellForItem(indexPath)) {
        cell->setHighlighted(highlighted);
        showFocusAt(indexPath, highlighted);
    }
}

bool CollectionView::canHighlight(const IndexPath &indexPath)
{
    // Only a cell on screen can highlight, and the delegate may still refuse.
    return cellForItem(indexPath)
        && (!m_collectionDelegate || m_collectionDelegate->shouldHighlightItem(this, indexPath));
}

std::optional<IndexPath> CollectionView::willSelect(const IndexPath &indexPath)
{
    // With no delegate, the item asked for is the one selected.
    if (m_collectionDelegate && !m_collectionDelegate->shouldSelectItem(this, indexPath))
        return std::nullopt;
    return indexPath;
}

std::optional<IndexPath> CollectionView::willDeselect(const IndexPath &indexPath)
{
    if (m_collectionDelegate && !m_collectionDelegate->shouldDeselectItem(this, indexPath))
        return std::nullopt;
    return indexPath;
}

void CollectionView::didSelect(const IndexPath &indexPath)
{
    if (m_collectionDelegate)
        m_collectionDelegate->didSelectItem(this, indexPath);
}

void CollectionView::didDeselect(const IndexPath &indexPath)
{
    if (m_collectionDelegate)
        m_collectionDelegate->didDeselectItem(this, indexPath);
}

void CollectionView::contentTouchDown(const QPointF &point)
{
    if (allowsSelection)
        m_selection.touchDown(indexPathForItem(point));
}

void CollectionView::contentTouchCancelled()
{
    m_selection.endTouch();
}

void CollectionView::contentTapped(const QPointF &point)
{
    const std::optional<IndexPath> touched = m_selection.endTouch();
    // endTouch runs first so the highlight clears even when selection is off.
    if (!allowsSelection || !touched)
        return;
    const std::optional<IndexPath> ip = indexPathForItem(point);
    // Only a tap that ends on the cell where the touch began activates it; a finger that slid to
    // another cell does nothing.
    if (ip && *ip == *touched)
        activateItem(*ip);
}

void CollectionView::activateItem(const IndexPath &indexPath)
{
    // Index paths outside the current counts are dropped, so a key or a tap never reaches the
    // selection with an item that no longer exists.
    if (!allowsSelection || indexPath.section < 0 || indexPath.section >= numberOfSections() || indexPath.item < 0
        || indexPath.item >= numberOfItems(indexPath.section))
        return;
    m_selection.tap(indexPath, m_allowsMultipleSelection);
}

// The list's cells

CellSelection::KeyboardItems CollectionView::keyboardItems()
{
    // The counts and the layout are brought up to date together, so the sections and the frames
    // agree.
    ensureCounts();
    prepareLayoutIfNeeded();
    return CellSelection::KeyboardItems(
        m_counts, [this](const IndexPath &ip) { return m_layout->frameForItem(ip).value_or(QRectF()); });
}

QWidget *CollectionView::cellWidgetAt(const IndexPath &indexPath) const
{
    return cellForItem(indexPath);
}

std::optional<IndexPath> CollectionView::indexPathOfCell(const QWidget *cell) const
{
    return indexPathForCell(qobject_cast<const CollectionViewCell *>(cell));
}

QList<IndexPath> CollectionView::shownIndexPaths() const
{
    return indexPathsForVisibleItems();
}

bool CollectionView::showActionsAt(const IndexPath &indexPath)
{
    CollectionViewCell *cell = cellForItem(indexPath);
    return cell && cell->showActions();
}

bool CollectionView::isDimmed(const QWidget *cell) const
{
    auto *item = qobject_cast<const CollectionViewCell *>(cell);
    return item && item->isDimmed();
}

// Reloads and batch updates

void CollectionView::reloadData()
{
    // Every visible cell's display is ended, because the predicate keeps none.
    endDisplayingCells(
        m_visible, [](const IndexPath &) { return false; },
        [this](const IndexPath &ip, CollectionViewCell *cell) { endDisplaying(ip, cell); });
    endDisplayingAllSupplementary();
    m_selection.reset();
    forgetCells();
    m_prefetched.clear();
    // The counts are marked stale so that ensureCounts asks the data source again before the next
    // layout.
    m_countsValid = false;
    m_layout->invalidateLayout();
    setNeedsLayout();
}

void CollectionView::insertItems(const QList<IndexPath> &indexPaths)
{
    recordChange([&](UpdateBatch &batch) { batch.insertItems(indexPaths); });
}

void CollectionView::deleteItems(const QList<IndexPath> &indexPaths)
{
    recordChange([&](UpdateBatch &batch) { batch.deleteItems(indexPaths); });
}

void CollectionView::reloadItems(const QList<IndexPath> &indexPaths)
{
    recordChange([&](UpdateBatch &batch) { batch.reloadItems(indexPaths); });
}

void CollectionView::applyBatch(UpdateBatch &batch, std::function<void(bool)> completion)
{
    // The old counts are copied and the new ones fetched so the batch can check its changes
    // against both; a mismatch goes to fatalError.
    const std::vector<int> oldCounts = m_counts;
    m_countsValid = false;
    ensureCounts();
    const std::vector<int> &newCounts = m_counts;
    const QString problem = batch.apply(oldCounts, newCounts, QStringLiteral("items"));
    if (!problem.isEmpty())
        fatalError(problem);

    // Cells of items that went end their display; the others move along.
    const std::map<CollectionViewCell *, QRect> oldGeometry = moveVisibleCells(
        m_visible, batch, [this](const IndexPath &ip, CollectionViewCell *cell) { endDisplaying(ip, cell); });
    // The keyboard's place moves with its item: a page arriving under it does not send the next
    // arrow back to the first item.
    const std::optional<IndexPath> highlighted
        = m_selection.highlighted() ? batch.map(*m_selection.highlighted()) : std::nullopt;
    // Selection and prefetched items move to their new index paths. reset also drops the
    // highlight, which is set again after layout.
    m_selection.reset(mapIndexPaths(m_selection.selected(), batch));
    m_prefetched = mapIndexPaths(m_prefetched, batch);
    // Supplementary views are all ended and asked for again in the coming layout pass.
    endDisplayingAllSupplementary();

    // Items only inserted leave everything before the first of them where it was: a page added
    // at the end lays out only itself.
    const bool onlyInserted = batch.deletedSections.empty() && batch.insertedSections.empty()
        && batch.reloadedSections.empty() && batch.deletedItems.empty() && batch.reloadedItems.empty();
    std::optional<IndexPath> firstInserted;
    // Takes the first item of each section's inserted set and keeps the smallest of these by
    // IndexPath's ordering.
    for (const auto &[section, items] : batch.insertedItems) {
        if (!items.empty() && (!firstInserted || IndexPath(*items.begin(), section) < *firstInserted))
            firstInserted = IndexPath(*items.begin(), section);
    }
    // If no items were inserted at all, the whole layout is redone.
    if (onlyInserted && firstInserted)
        m_layout->invalidateLayoutFrom(*firstInserted);
    else
        m_layout->invalidateLayout();
    setNeedsLayout();
    // Layout runs now, so cells are placed before the animation reads their new geometry.
    layoutIfNeeded();
    // Items only inserted leave the keyboard on the row it stood on: no move to tell of (a long
    // folder's pages come in one after another while the keyboard waits on a row).
    if (highlighted && onlyInserted)
        keepHighlight(*highlighted);
    else if (highlighted)
        m_selection.setHighlighted(highlighted);

    // Moved cells slide from where they were; new ones fade in.
    animateBatchUpdate(this, m_visible, oldGeometry, std::move(completion));
    cellsArrived();
}

} // namespace tarnik
