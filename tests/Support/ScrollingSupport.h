/*
 * Helpers that turn a collection view's traffic into plain strings. pathText and pathsText write
 * index paths as section.item, so paths 0.1 and 2.0 join as 0.1,2.0. RecordingGrid answers the
 * view from its sections list and layout fields and appends one line to log for each call it
 * receives. It wires every TextCell it dequeues to the same log, so reuse appears in order with
 * the rest. logWith and logWithout filter that log for assertions, and drag moves the shared
 * animation driver before each synthetic move.
 */
#pragma once

// Helpers for tests of the scrolling views: a cell that shows its item, a
// model-backed data source and delegate that log what they hear, and
// synthetic drags on the animation driver's clock.

#include "Platform/UI/AnimationDriver.h"
#include "Platform/UI/CollectionView.h"
#include "Platform/UI/ScrollView.h"

#include <QLabel>
#include <QStringList>
#include <QTest>
#include <functional>

namespace tarnik::test {

inline QString pathText(const IndexPath &ip)
{
    return QStringLiteral("%1.%2").arg(ip.section).arg(ip.item);
}

inline QString pathsText(const QList<IndexPath> &paths)
{
    QStringList parts;
    for (const IndexPath &ip : paths)
        parts.append(pathText(ip));
    return parts.join(QLatin1Char(','));
}

// A cell that shows the text it was configured with and logs its reuse.
class TextCell : public CollectionViewCell
{
    Q_OBJECT
public:
    // The label is a child of the content view, so Qt owns it through that view.
    explicit TextCell(QWidget *parent = nullptr)
        : CollectionViewCell(parent)
        , label(new QLabel(contentView()))
    {
    }
    // Counts and logs each reuse after the base class prepares the cell. It also clears the label,
    // so stale text cannot show before the cell is configured again.
    void prepareForReuse() override
    {
        CollectionViewCell::prepareForReuse();
        ++reuseCount;
        label->clear();
        if (log)
            log->append(QStringLiteral("prepareForReuse"));
    }
    // Always accepts, counting each time the actions are asked for.
    bool showActions() override
    {
        ++actionsShown;
        return true;
    }
    QLabel *label;
    int reuseCount = 0;
    int actionsShown = 0;
    // Not owned: cellForItem points it at the grid's log, so the grid must outlive every reuse of
    // the cell.
    QStringList *log = nullptr;
};

class OtherCell : public CollectionViewCell
{
    Q_OBJECT
public:
    using CollectionViewCell::CollectionViewCell;
};

class FooterView : public CollectionReusableView
{
    Q_OBJECT
public:
    using CollectionReusableView::CollectionReusableView;
    QString text;
};

// Sections of item texts; the logged calls use "section.item".
class RecordingGrid : public CollectionViewDataSource,
                      public CollectionViewDelegateFlowLayout,
                      public CollectionViewDataSourcePrefetching
{
public:
    QList<QStringList> sections;
    QStringList log;
    QSizeF itemSize { 100, 100 };
    EdgeInsets inset;
    double lineSpacing = 10;
    double interitemSpacing = 10;
    QSizeF footerSize;
    bool logScrolls = false;
    // When unset, every item may be selected.
    std::function<bool(const IndexPath &)> shouldSelect;
    std::function<void(ScrollView *)> onScroll;

    // Items of the last section still to come, as a data source that pages them in says.
    int toCome = 0;

    int numberOfSections(CollectionView *) override { return int(sections.size()); }
    int numberOfItems(CollectionView *, int section) override { return int(sections.value(section).size()); }
    // Only the last section reports items to come. With no sections the last index is -1, which no
    // section matches, so the answer is 0.
    int numberOfItemsToCome(CollectionView *, int section) override
    {
        return section == int(sections.size()) - 1 ? toCome : 0;
    }
    void fetchItemsToCome(CollectionView *) override { log.append(QStringLiteral("fetchItemsToCome")); }
    void cancelFetchingItemsToCome(CollectionView *) override
    {
        log.append(QStringLiteral("cancelFetchingItemsToCome"));
    }
    CollectionViewCell *cellForItem(CollectionView *view, const IndexPath &ip) override
    {
        // The log pointer is set on every dequeue, so a reused cell also reports into this grid's
        // log.
        auto *cell = view->dequeueReusableCell<TextCell>(QStringLiteral("TextCell"), ip);
        cell->log = &log;
        // The path must lie within sections.
        cell->label->setText(sections[ip.section][ip.item]);
        log.append(QStringLiteral("cell ") + pathText(ip));
        return cell;
    }
    CollectionReusableView *viewForSupplementaryElement(
        CollectionView *view, const QString &kind, const IndexPath &ip) override
    {
        // Any supplementary kind gets a footer, whose text counts the section's items: for
        // example, a section of 3 gives "3 items".
        auto *footer = view->dequeueReusableSupplementaryView<FooterView>(kind, QStringLiteral("Footer"), ip);
        footer->text = QStringLiteral("%1 items").arg(sections[ip.section].size());
        log.append(QStringLiteral("footer ") + QString::number(ip.section));
        return footer;
    }
    void prefetchItems(CollectionView *, const QList<IndexPath> &paths) override
    {
        log.append(QStringLiteral("prefetch ") + pathsText(paths));
    }
    void cancelPrefetchingForItems(CollectionView *, const QList<IndexPath> &paths) override
    {
        log.append(QStringLiteral("cancel ") + pathsText(paths));
    }
    void willDisplayCell(CollectionView *, CollectionViewCell *cell, const IndexPath &ip) override
    {
        auto *text = qobject_cast<TextCell *>(cell);
        // A cell of another class is logged with empty text after its path.
        log.append(QStringLiteral("willDisplay ") + pathText(ip) + QLatin1Char(' ')
            + (text ? text->label->text() : QString()));
    }
    void didEndDisplayingCell(CollectionView *, CollectionViewCell *, const IndexPath &ip) override
    {
        log.append(QStringLiteral("didEnd ") + pathText(ip));
    }
    bool shouldSelectItem(CollectionView *, const IndexPath &ip) override
    {
        log.append(QStringLiteral("shouldSelect ") + pathText(ip));
        // The question is logged before the callback decides, so it appears even when selection is
        // refused.
        return shouldSelect ? shouldSelect(ip) : true;
    }
    void didSelectItem(CollectionView *, const IndexPath &ip) override
    {
        log.append(QStringLiteral("didSelect ") + pathText(ip));
    }
    bool shouldDeselectItem(CollectionView *, const IndexPath &ip) override
    {
        log.append(QStringLiteral("shouldDeselect ") + pathText(ip));
        return true;
    }
    void didDeselectItem(CollectionView *, const IndexPath &ip) override
    {
        log.append(QStringLiteral("didDeselect ") + pathText(ip));
    }
    // Every item gets the same itemSize, and each of these layout answers is filled even when the
    // field is zero or empty.
    std::optional<QSizeF> sizeForItem(CollectionView *, const IndexPath &) override { return itemSize; }
    std::optional<EdgeInsets> insetForSection(CollectionView *, int) override { return inset; }
    std::optional<double> minimumLineSpacing(CollectionView *, int) override { return lineSpacing; }
    std::optional<double> minimumInteritemSpacing(CollectionView *, int) override { return interitemSpacing; }
    std::optional<QSizeF> referenceSizeForFooter(CollectionView *, int) override { return footerSize; }

    void scrollViewDidScroll(ScrollView *view) override
    {
        // Scroll lines are opt-in and record only the vertical offset.
        if (logScrolls)
            log.append(QStringLiteral("didScroll %1").arg(view->contentOffset().y()));
        if (onScroll)
            onScroll(view);
    }
    void scrollViewWillBeginDragging(ScrollView *) override { log.append(QStringLiteral("willBeginDragging")); }
    void scrollViewDidEndDragging(ScrollView *, bool decelerate) override
    {
        log.append(QStringLiteral("didEndDragging ") + (decelerate ? QStringLiteral("true") : QStringLiteral("false")));
    }
    void scrollViewWillBeginDecelerating(ScrollView *) override { log.append(QStringLiteral("willBeginDecelerating")); }
    void scrollViewDidEndDecelerating(ScrollView *) override { log.append(QStringLiteral("didEndDecelerating")); }
    void scrollViewDidEndScrollingAnimation(ScrollView *) override
    {
        log.append(QStringLiteral("didEndScrollingAnimation"));
    }

    // The log without the entries that start with any of the prefixes.
    QStringList logWithout(const QStringList &prefixes) const
    {
        QStringList out;
        for (const QString &line : log) {
            bool skip = false;
            // Once one prefix matches, the line is skipped; the remaining prefixes cannot undo
            // that.
            for (const QString &p : prefixes)
                skip = skip || line.startsWith(p);
            if (!skip)
                out.append(line);
        }
        return out;
    }
    // Keeps lines in their logged order; an empty prefix keeps every line.
    QStringList logWith(const QString &prefix) const
    {
        QStringList out;
        for (const QString &line : log) {
            if (line.startsWith(prefix))
                out.append(line);
        }
        return out;
    }
};

// For example, count 3 gives "item 0", "item 1", "item 2"; count 0 gives an empty list.
inline QStringList numberedItems(int count, const QString &prefix = QStringLiteral("item "))
{
    QStringList items;
    items.reserve(count);
    for (int i = 0; i < count; ++i)
        items.append(prefix + QString::number(i));
    return items;
}

// A finger drag with real mouse events: down at `from`, `steps` moves of
// `stepTime` seconds each to `to`, then up (after `holdTime` at rest).
inline void drag(
    QWidget *widget, QPoint from, QPoint to, int steps = 10, double stepTime = 0.016, double holdTime = 0.0)
{
    auto &driver = AnimationDriver::shared();
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    // Moves happen at i = 1 to steps, each after stepTime on the driver, so the last one lands
    // exactly on to. For example, (0,0) to (0,100) in 10 steps moves 10 px at a time.
    for (int i = 1; i <= steps; ++i) {
        driver.advance(stepTime);
        const QPoint p = from + (to - from) * i / steps;
        // Sent straight to the widget as a move with the left button held, so it reads as a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(p), widget->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton,
            Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }
    // An optional pause at rest before letting go; with none, the release comes at the same driver
    // time as the last move.
    if (holdTime > 0.0)
        driver.advance(holdTime);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}

} // namespace tarnik::test
