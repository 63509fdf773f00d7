/*
 * Tests CollectionView through a fixture that builds a fresh 330 x 480 view for each test,
 * registers two cell classes and a footer class, and hooks one RecordingGrid in as data source,
 * delegate and prefetch data source. Most checks read the grid's log of callbacks, filtered with
 * logWith and logWithout, beside frames, offsets and live cell counts. Visible items are checked
 * against expectedVisible, which works them out again from every frame. Calls to advance and
 * settle between steps let glides and animated updates finish. A second group, built on
 * CountingGrid, checks incremental inserts against a fresh layout, keyboard moves and what screen
 * readers see.
 */
#include "Platform/UI/CollectionView.h"

#include "Platform/UI/GestureRecognizer.h"
#include "Support/ScrollingSupport.h"
#include "Support/UiTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <algorithm>
#include <cmath>

using namespace tarnik;
using namespace tarnik::test;
using Position = CollectionView::ScrollPosition;

namespace {

// Every test gets a new view and a new grid, so no selection, offset or log carries over from one
// test to the next.
class CollectionViewTest : public ScreenTest
{
protected:
    void SetUp() override
    {
        // The base setup runs before the view is made, and TearDown undoes the two in the reverse
        // order.
        ScreenTest::SetUp();
        view = std::make_unique<CollectionView>();
        // The death tests rely on these identifiers: "OtherCell" is registered to a class other
        // than TextCell, and "Nobody" is never registered.
        view->registerCellClass<TextCell>(QStringLiteral("TextCell"));
        view->registerCellClass<OtherCell>(QStringLiteral("OtherCell"));
        view->registerSupplementaryViewClass<FooterView>(kCollectionElementKindSectionFooter, QStringLiteral("Footer"));
        // At 330 points three 100-point items fit on a line; the resize test widens to 440 to get
        // four.
        view->resize(330, 480);
        view->show();
    }
    void TearDown() override
    {
        // The view is destroyed before ScreenTest::TearDown runs.
        view.reset();
        ScreenTest::TearDown();
    }
    // Three 100 x 100 items a line, 110 points from line to line.
    void attach(int count)
    {
        // Replaces every section with one section of count numbered items, so calling attach
        // again, as several tests do, resets the data rather than adding to it.
        grid.sections = { numberedItems(count) };
        view->setDataSource(&grid);
        view->setDelegate(&grid);
        view->setPrefetchDataSource(&grid);
        // Lays out at once so frames, visible cells and prefetch calls exist before the test reads
        // them.
        view->layoutIfNeeded();
    }
    QPoint centerOf(const IndexPath &ip)
    {
        // The optional is dereferenced without a check, so ip must name an existing item.
        const QRectF frame = *view->frameForItem(ip);
        // Frames are in content coordinates; mapping them through the current offset makes a tap
        // land on the item wherever the content has scrolled.
        return view->mapFromContent(frame.center()).toPoint();
    }
    // Clicks on the view itself, so a press goes through the view's own selection handling.
    void tap(const IndexPath &ip) { QTest::mouseClick(view.get(), Qt::LeftButton, {}, centerOf(ip)); }
    QString textOf(const IndexPath &ip)
    {
        // Null when the item has no cell, because it is off screen or its cell is not a TextCell.
        auto *cell = qobject_cast<TextCell *>(view->cellForItem(ip));
        return cell ? cell->label->text() : QStringLiteral("<none>");
    }
    // Works out the visible items by brute force, walking every item of every section and keeping
    // those whose frame meets the bounds. The order, section by section with items ascending, is
    // what indexPathsForVisibleItems is compared against. With 100000 items this asks for 100000
    // frames, so the big scroll test calls it only now and then.
    QList<IndexPath> expectedVisible()
    {
        QList<IndexPath> out;
        const QRectF visible = view->bounds();
        for (int s = 0; s < view->numberOfSections(); ++s) {
            for (int i = 0; i < view->numberOfItems(s); ++i) {
                if (view->frameForItem({ i, s })->intersects(visible))
                    out.append(IndexPath { i, s });
            }
        }
        return out;
    }

    // Shared by every test: its log, sizes, insets, spacing, footer size and callbacks are set per
    // test before attach or between steps.
    RecordingGrid grid;
    std::unique_ptr<CollectionView> view;
};

TEST_F(CollectionViewTest, FlowLayoutPlacesLinesKeepsTheLastInTheirColumnsAndCentresALoneItem)
{
    // The browser's grid: 375 wide, 7-point insets and gaps, three a line.
    view->resize(375, 667);
    // 28 is two 7-point insets plus two 7-point gaps, so each of three items is 347 / 3, about
    // 115.67 points wide.
    grid.itemSize = QSizeF((375 - 28) / 3.0, 180);
    grid.inset = { 7, 7, 7, 7 };
    grid.lineSpacing = 7;
    grid.interitemSpacing = 7;
    grid.footerSize = QSizeF(375, 50);
    // Five items: a full line of three and a last line of two.
    attach(5);
    const double w = (375 - 28) / 3.0;
    struct Row
    {
        int item;
        QRectF frame;
    };
    const Row rows[] = {
        { 0, QRectF(7, 7, w, 180) },
        { 1, QRectF(7 + w + 7, 7, w, 180) },
        { 2, QRectF(7 + 2 * (w + 7), 7, w, 180) },
        // A last line of two stays in the first two columns (not spread to both edges).
        { 3, QRectF(7, 194, w, 180) },
        { 4, QRectF(7 + w + 7, 194, w, 180) },
    };
    for (const Row &row : rows) {
        const QRectF f = *view->frameForItem({ row.item, 0 });
        EXPECT_NEAR(f.x(), row.frame.x(), 0.01) << row.item;
        EXPECT_NEAR(f.y(), row.frame.y(), 0.01) << row.item;
        EXPECT_NEAR(f.width(), row.frame.width(), 0.01) << row.item;
    }
    // Height: top inset, two 180-point lines with a 7-point gap, bottom inset, then the 50-point
    // footer, 431 in all.
    EXPECT_EQ(view->contentSize(), QSizeF(375, 7 + 180 + 7 + 180 + 7 + 50));
    // The footer starts right after the bottom inset, at 7 + 180 + 7 + 180 + 7 = 381, and spans
    // the full width, not the inset width.
    EXPECT_EQ(*view->collectionViewLayout()->frameForSupplementaryView(kCollectionElementKindSectionFooter, 0),
        QRectF(0, 381, 375, 50));

    // A lone last item under full lines stays in the first column.
    attach(4);
    EXPECT_NEAR(view->frameForItem({ 3, 0 })->x(), 7, 0.01);

    // A lone item on its line, with no line of several above it, is centred.
    attach(5);
    // At 200 wide only one item fits a line, since two need 7 + 200 + 7 + 200 + 7 = 421 points,
    // more than 375.
    grid.itemSize = QSizeF(200, 50);
    // The frames were computed with the old size; without invalidating, the layout would keep
    // them.
    view->invalidateLayout();
    // Item 1 is on the second line at 7 + 50 + 7 = 64, centred at (375 - 200) / 2 = 87.5.
    EXPECT_EQ(*view->frameForItem({ 1, 0 }), QRectF(87.5, 64, 200, 50));
    // Five items run from 0 to 4, so item 5 has no frame at all.
    EXPECT_FALSE(view->frameForItem({ 5, 0 }).has_value());
}

TEST_F(CollectionViewTest, OnlyVisibleItemsHaveCellsThroughAHundredThousandItems)
{
    // 100000 items make 33334 lines, the last holding one item.
    attach(100000);
    EXPECT_EQ(view->indexPathsForVisibleItems(), expectedVisible());
    // Five lines meet a 480-point view at offset 0 (0-100, 110-210, ..., 440-540).
    EXPECT_EQ(view->visibleCells().size(), 15);

    int most = 0;
    int checked = 0;
    const double end = view->maximumContentOffset().y();
    // 997 is not a multiple of the 110-point line pitch, so the offsets land at many different
    // points within a line.
    for (double y = 0; y <= end; y += 997.0) {
        view->setContentOffset(QPointF(0, y));
        // The peak is taken at every offset, not only at the checked ones.
        most = std::max(most, view->liveCellCount());
        // Only every 500th offset gets the full check, since expectedVisible walks all 100000
        // frames each time.
        if (++checked % 500 == 0) {
            EXPECT_EQ(view->indexPathsForVisibleItems(), expectedVisible()) << y;
            // Every cell shows its own item.
            for (const IndexPath &ip : view->indexPathsForVisibleItems())
                ASSERT_EQ(textOf(ip), QStringLiteral("item %1").arg(ip.item));
        }
    }
    // At the last offset the single item of the last line, 99999, must have a cell with its own
    // text.
    view->setContentOffset(QPointF(0, end));
    EXPECT_EQ(textOf({ 99999, 0 }), QStringLiteral("item 99999"));
    // A screenful (at most six lines of three) and nothing more.
    EXPECT_LE(most, 18);
    EXPECT_LE(view->liveCellCount(), 18);
}

TEST_F(CollectionViewTest, AReusedCellIsPreparedAndConfiguredBeforeItShows)
{
    // 100 items give 34 lines, so there is room to scroll a whole line.
    attach(100);
    // Cleared so only the callbacks caused by the scroll below are heard.
    grid.log.clear();
    // One line (110 points) down: line 0 leaves, line 5 arrives on its cells.
    view->setContentOffset(QPointF(0, 110));
    // Prefetch traffic is left out; it is checked in its own test.
    const QStringList heard = grid.logWithout({ QStringLiteral("prefetch"), QStringLiteral("cancel") });
    const QStringList expected = {
        QStringLiteral("didEnd 0.0"),
        QStringLiteral("didEnd 0.1"),
        QStringLiteral("didEnd 0.2"),
        QStringLiteral("prepareForReuse"),
        QStringLiteral("cell 0.15"),
        QStringLiteral("willDisplay 0.15 item 15"),
        QStringLiteral("prepareForReuse"),
        QStringLiteral("cell 0.16"),
        QStringLiteral("willDisplay 0.16 item 16"),
        QStringLiteral("prepareForReuse"),
        QStringLiteral("cell 0.17"),
        QStringLiteral("willDisplay 0.17 item 17"),
    };
    // Each departing item is ended before any arriving one is asked for a cell, and each arriving
    // cell is reset before it is configured and shown.
    EXPECT_EQ(heard, expected);
    // Three ended and three reused, so the count stays at five lines of three.
    EXPECT_EQ(view->liveCellCount(), 15);
    EXPECT_EQ(view->cellForItem({ 0, 0 }), nullptr);
}

TEST_F(CollectionViewTest, PrefetchRunsAheadAndIsCancelledForItemsThatScrollAway)
{
    attach(100);
    // At rest at the top, the next screen (lines 5 to 8) is offered.
    EXPECT_EQ(grid.logWith(QStringLiteral("prefetch")),
        QStringList { QStringLiteral("prefetch 0.15,0.16,0.17,0.18,0.19,0.20,0.21,0.22,0.23,0.24,0.25,0.26") });
    grid.log.clear();
    // Down by two lines: lines 5 and 6 show (not cancelled), 9 and 10 are offered.
    view->setContentOffset(QPointF(0, 220));
    EXPECT_EQ(grid.logWith(QStringLiteral("cancel")), QStringList {});
    EXPECT_EQ(grid.logWith(QStringLiteral("prefetch")),
        QStringList { QStringLiteral("prefetch 0.27,0.28,0.29,0.30,0.31,0.32") });
    grid.log.clear();
    // Back to the top: everything offered below the screen scrolled away unseen.
    view->setContentOffset(QPointF(0, 0));
    EXPECT_EQ(grid.logWith(QStringLiteral("cancel")),
        QStringList { QStringLiteral("cancel 0.21,0.22,0.23,0.24,0.25,0.26,0.27,0.28,0.29,0.30,0.31,0.32") });
    // After the cancel nothing is left counted as prefetched.
    EXPECT_TRUE(view->prefetchedIndexPaths().isEmpty());
}

TEST_F(CollectionViewTest, TapsSelectThroughTheDelegateAndSelectionSurvivesReuse)
{
    attach(100);
    grid.log.clear();
    // Items 4 and 5 are on the second line, both on screen at offset 0.
    tap({ 4, 0 });
    tap({ 5, 0 });
    // With single selection the old item is deselected after the new one is approved and before it
    // is reported selected.
    EXPECT_EQ(grid.log,
        (QStringList { QStringLiteral("shouldSelect 0.4"), QStringLiteral("didSelect 0.4"),
            QStringLiteral("shouldSelect 0.5"), QStringLiteral("didDeselect 0.4"), QStringLiteral("didSelect 0.5") }));
    EXPECT_EQ(view->indexPathsForSelectedItems(), (QList<IndexPath> { IndexPath { 5, 0 } }));
    EXPECT_TRUE(view->cellForItem({ 5, 0 })->isSelected());
    EXPECT_FALSE(view->cellForItem({ 4, 0 })->isSelected());

    // Scrolled away, its cell serves other items unselected; back, it is selected again.
    view->setContentOffset(QPointF(0, 1100));
    for (CollectionViewCell *cell : view->visibleCells())
        EXPECT_FALSE(cell->isSelected());
    // Selection is kept by index path and put back on whichever cell shows item 5 again.
    view->setContentOffset(QPointF(0, 0));
    EXPECT_TRUE(view->cellForItem({ 5, 0 })->isSelected());
    EXPECT_EQ(view->visibleCells().size(), 15);

    // A refused item is neither selected nor reported.
    grid.log.clear();
    // From here on the grid refuses item 7 only.
    grid.shouldSelect = [](const IndexPath &ip) { return ip.item != 7; };
    tap({ 7, 0 });
    // Refused: only the question is heard, and the selection stays on item 5.
    EXPECT_EQ(grid.log, QStringList { QStringLiteral("shouldSelect 0.7") });
    EXPECT_EQ(view->indexPathsForSelectedItems(), (QList<IndexPath> { IndexPath { 5, 0 } }));

    // Multiple selection: a second tap deselects.
    view->setAllowsMultipleSelection(true);
    grid.log.clear();
    tap({ 1, 0 });
    // In multiple selection a tap on a selected item asks shouldDeselect, not shouldSelect.
    tap({ 5, 0 });
    EXPECT_EQ(grid.log,
        (QStringList { QStringLiteral("shouldSelect 0.1"), QStringLiteral("didSelect 0.1"),
            QStringLiteral("shouldDeselect 0.5"), QStringLiteral("didDeselect 0.5") }));
    EXPECT_EQ(view->indexPathsForSelectedItems(), (QList<IndexPath> { IndexPath { 1, 0 } }));

    // A press on a widget inside a cell reaches the view too.
    grid.log.clear();
    QLabel *label = qobject_cast<TextCell *>(view->cellForItem({ 2, 0 }))->label;
    // (2, 2) is in the label's own coordinates, near its top-left corner.
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(grid.log, (QStringList { QStringLiteral("shouldSelect 0.2"), QStringLiteral("didSelect 0.2") }));

    // Programmatic selection is silent.
    grid.log.clear();
    // Item 9 is on the fourth line, already on screen; Position::none asks for no scroll.
    view->selectItem(IndexPath { 9, 0 }, false, Position::none);
    view->deselectItem({ 1, 0 }, false);
    // Item 2 was selected by the label press above; both deselects go through without a delegate
    // call.
    view->deselectItem({ 2, 0 }, false);
    EXPECT_TRUE(grid.log.isEmpty());
    EXPECT_EQ(view->indexPathsForSelectedItems(), (QList<IndexPath> { IndexPath { 9, 0 } }));
}

TEST_F(CollectionViewTest, ADragScrollsWithTheFingerAndSelectsNothing)
{
    attach(100);
    grid.log.clear();
    // Slowly up by 200 points, held still before lifting: no glide.
    drag(view.get(), QPoint(160, 400), QPoint(160, 200), 10, 0.016, 0.2);
    EXPECT_EQ(view->contentOffset().y(), 180); // the first move (20 points) only starts the drag
    // Only drag events are left: cell churn and prefetch from the scroll are filtered out.
    EXPECT_EQ(grid.logWithout({ QStringLiteral("cell"), QStringLiteral("willDisplay"), QStringLiteral("didEnd "),
                  QStringLiteral("prepareForReuse"), QStringLiteral("prefetch"), QStringLiteral("cancel") }),
        (QStringList { QStringLiteral("willBeginDragging"), QStringLiteral("didEndDragging false") }));
    EXPECT_TRUE(view->indexPathsForSelectedItems().isEmpty());
    // The dragged offset, not a multiple of the line pitch, still gives exactly the items whose
    // frames meet the view.
    EXPECT_EQ(view->indexPathsForVisibleItems(), expectedVisible());
}

TEST_F(CollectionViewTest, AFlingGlidesOnAndATouchStopsItWithoutSelecting)
{
    // 1000 items give plenty of room, so the glide does not reach the end.
    attach(1000);
    grid.log.clear();
    // 300 points in six steps at 0.016 is fast enough to leave a glide running after release.
    drag(view.get(), QPoint(160, 400), QPoint(160, 100), 6, 0.016);
    const double released = view->contentOffset().y();
    EXPECT_TRUE(view->isDecelerating());
    advance(0.3);
    const double gliding = view->contentOffset().y();
    // The glide must carry the content on by more than 100 points in 0.3 seconds.
    EXPECT_GT(gliding, released + 100);
    // A touch stops the glide where it is; it is not a tap on an item.
    QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_FALSE(view->isDecelerating());
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(50, 50));
    advance(1.0);
    // A second of time passes and the offset stays exactly where the touch stopped it.
    EXPECT_EQ(view->contentOffset().y(), gliding);
    EXPECT_TRUE(grid.logWith(QStringLiteral("shouldSelect")).isEmpty());
    EXPECT_EQ(grid.logWith(QStringLiteral("did")).filter(QStringLiteral("Dragging")),
        QStringList { QStringLiteral("didEndDragging true") });
    // A glide stopped by a touch does not report that it ended decelerating.
    EXPECT_TRUE(grid.logWith(QStringLiteral("didEndDecelerating")).isEmpty());

    // An undisturbed fling ends by itself, inside the content.
    grid.log.clear();
    drag(view.get(), QPoint(160, 400), QPoint(160, 100), 6, 0.016);
    // settle lets the glide run out before the checks.
    settle();
    EXPECT_FALSE(view->isDecelerating());
    // An undisturbed glide ends exactly once.
    EXPECT_EQ(grid.logWith(QStringLiteral("didEndDecelerating")).size(), 1);
    EXPECT_LE(view->contentOffset().y(), view->maximumContentOffset().y());
    EXPECT_EQ(view->indexPathsForVisibleItems(), expectedVisible());
}

TEST_F(CollectionViewTest, PullingPastTheTopSpringsBackOrHoldsAtANewInset)
{
    attach(100);
    // Turns on didScroll entries so the offsets seen during the pull can be read back.
    grid.logScrolls = true;
    grid.log.clear();
    // A 200-point pull down from the top, held before release.
    drag(view.get(), QPoint(160, 100), QPoint(160, 300), 10, 0.016, 0.2);
    // Past the top the content follows the finger at a damped rate.
    const double pulled = view->contentOffset().y();
    // An undamped pull would reach -180, since the first 20 points only start the drag; the range
    // proves the rate is damped.
    EXPECT_LT(pulled, -60);
    EXPECT_GT(pulled, -180);
    EXPECT_EQ(grid.logWith(QStringLiteral("didEndDragging")), QStringList { QStringLiteral("didEndDragging true") });
    settle();
    // settle runs the spring back, which ends exactly at 0.
    EXPECT_EQ(view->contentOffset().y(), 0.0);
    // The offsets heard went down monotonically past the top, then back.
    QList<double> ys;
    for (const QString &line : grid.logWith(QStringLiteral("didScroll")))
        ys.append(line.mid(10).toDouble());
    const auto lowest = std::min_element(ys.begin(), ys.end());
    // Offsets before the lowest fall steadily and those after it rise steadily: no overshoot and
    // no jitter.
    EXPECT_TRUE(std::is_sorted(ys.begin(), lowest, std::greater<double>()));
    EXPECT_TRUE(std::is_sorted(lowest, ys.end()));
    const QStringList events = grid.logWithout(
        { QStringLiteral("didScroll"), QStringLiteral("prefetch"), QStringLiteral("cancel"), QStringLiteral("cell"),
            QStringLiteral("willDisplay"), QStringLiteral("didEnd "), QStringLiteral("prepareForReuse") });
    EXPECT_EQ(events,
        (QStringList { QStringLiteral("willBeginDragging"), QStringLiteral("didEndDragging true"),
            QStringLiteral("willBeginDecelerating"), QStringLiteral("didEndDecelerating") }));

    // A pull-to-refresh style owner widens the top inset once released: the
    // content comes to rest that far down instead.
    grid.log.clear();
    // Fires on every scroll callback but acts only after release, past -60, and while the inset is
    // still 0, so it widens the inset once.
    grid.onScroll = [](ScrollView *sv) {
        if (!sv->isDragging() && sv->contentOffset().y() < -60 && sv->contentInset().top == 0)
            sv->setContentInsetTop(50);
    };
    drag(view.get(), QPoint(160, 100), QPoint(160, 300), 10, 0.016, 0.2);
    settle();
    // The spring-back stops at the new inset, 50 points above the content's top.
    EXPECT_NEAR(view->contentOffset().y(), -50.0, 0.5);
    // Closing the inset while at rest brings the content back to the top.
    grid.onScroll = nullptr;
    view->setContentInsetTop(0);
    // Narrowing the inset at rest moves the content at once, without waiting for time to pass.
    EXPECT_EQ(view->contentOffset().y(), 0.0);
}

TEST_F(CollectionViewTest, BatchUpdatesMoveCellsAndSelectionAndCompleteAfterTheMove)
{
    // 30 items fill ten lines, so item 5 and its cell are on screen.
    attach(30);
    view->selectItem(IndexPath { 5, 0 }, false, Position::none);
    auto *cellOf5 = view->cellForItem({ 5, 0 });
    grid.log.clear();
    bool done = false;
    view->performBatchUpdates(
        [&] {
            // Index 2 is removed before index 1 so that index 1 still names the old item 1.
            grid.sections[0].removeAt(2);
            grid.sections[0].removeAt(1);
            grid.sections[0].insert(0, QStringLiteral("new"));
            // Deletes use the old index paths and inserts the new ones: 5 - 2 + 1 = 4.
            view->deleteItems({ { 1, 0 }, { 2, 0 } });
            view->insertItems({ { 0, 0 } });
        },
        [&](bool finished) { done = finished; });
    // Item 5 is now item 4: the same cell, still selected.
    EXPECT_EQ(view->cellForItem({ 4, 0 }), cellOf5);
    // The selection follows its item to the new index.
    EXPECT_EQ(view->indexPathsForSelectedItems(), (QList<IndexPath> { IndexPath { 4, 0 } }));
    EXPECT_TRUE(cellOf5->isSelected());
    EXPECT_EQ(textOf({ 0, 0 }), QStringLiteral("new"));
    EXPECT_EQ(textOf({ 1, 0 }), QStringLiteral("item 0"));
    // The new order is: new, item 0, item 3, and so on.
    EXPECT_EQ(textOf({ 2, 0 }), QStringLiteral("item 3"));
    const QStringList ends = grid.logWith(QStringLiteral("didEnd"));
    // The deleted items' cells are ended first.
    EXPECT_EQ(ends.mid(0, 2), (QStringList { QStringLiteral("didEnd 0.1"), QStringLiteral("didEnd 0.2") }));
    // The completion waits for the animation, so it has not run straight after performBatchUpdates
    // returns.
    EXPECT_FALSE(done);
    // 0.35 seconds is enough for the batch animation to finish and report finished.
    advance(0.35);
    EXPECT_TRUE(done);
    EXPECT_EQ(view->indexPathsForVisibleItems(), expectedVisible());
    for (const IndexPath &ip : view->indexPathsForVisibleItems())
        EXPECT_EQ(textOf(ip), grid.sections[0][ip.item]);

    // Sections come and go too.
    grid.sections.append(numberedItems(2, QStringLiteral("b ")));
    view->insertSections({ 1 });
    EXPECT_EQ(view->numberOfSections(), 2);
    EXPECT_EQ(view->numberOfItems(1), 2);
    grid.sections.removeFirst();
    // The selected item 4 lived in the deleted section, so the selection empties.
    view->deleteSections({ 0 });
    EXPECT_EQ(textOf({ 0, 0 }), QStringLiteral("b 0"));
    EXPECT_TRUE(view->indexPathsForSelectedItems().isEmpty());
}

TEST_F(CollectionViewTest, ReloadsEndEveryCellAndAskForThemAgain)
{
    // Six items fit two lines, all on screen.
    attach(6);
    view->selectItem(IndexPath { 1, 0 }, false, Position::none);
    grid.log.clear();
    // The data changes with no update call, so only the reload makes it show.
    grid.sections[0][0] = QStringLiteral("changed");
    view->reloadData();
    view->layoutIfNeeded();
    const QStringList heard = grid.logWithout({ QStringLiteral("prepareForReuse"), QStringLiteral("willDisplay") });
    // A reload ends all six cells in index order before asking for the first cell again.
    EXPECT_EQ(heard.mid(0, 7),
        (QStringList { QStringLiteral("didEnd 0.0"), QStringLiteral("didEnd 0.1"), QStringLiteral("didEnd 0.2"),
            QStringLiteral("didEnd 0.3"), QStringLiteral("didEnd 0.4"), QStringLiteral("didEnd 0.5"),
            QStringLiteral("cell 0.0") }));
    EXPECT_EQ(textOf({ 0, 0 }), QStringLiteral("changed"));
    // A reload also drops the selection.
    EXPECT_TRUE(view->indexPathsForSelectedItems().isEmpty());
    EXPECT_EQ(view->liveCellCount(), 6);

    // A section reload takes a new count without further checks.
    grid.sections[0] = numberedItems(2);
    view->reloadSections({ 0 });
    EXPECT_EQ(view->visibleCells().size(), 2);
    EXPECT_EQ(view->numberOfItems(0), 2);
}

TEST_F(CollectionViewTest, ScrollToItemPlacesItAndResizingReflowsTheGrid)
{
    // 300 items make 100 lines.
    attach(300);
    struct Case
    {
        Position position;
        double y;
    };
    // Item 30 is on line 10: 1100 to 1200.
    for (const Case &c : { Case { Position::top, 1100 }, Case { Position::centeredVertically, 1150 - 240 },
             Case { Position::bottom, 1200 - 480 } }) {
        // The top of item 30 is at the top of the view; centred, its middle (1150) is at the
        // view's middle (240); at the bottom, its bottom (1200) is at the view's bottom (480).
        view->scrollToItem({ 30, 0 }, c.position, false);
        EXPECT_EQ(view->contentOffset().y(), c.y);
        EXPECT_NE(view->cellForItem({ 30, 0 }), nullptr);
    }
    // Near the end the offset stops at the last screenful.
    view->scrollToItem({ 299, 0 }, Position::top, false);
    EXPECT_EQ(view->contentOffset().y(), view->maximumContentOffset().y());

    grid.log.clear();
    // Animated this time: the offset only arrives after time passes, and the end is reported once.
    view->scrollToItem({ 0, 0 }, Position::top, true);
    advance(0.5);
    EXPECT_EQ(view->contentOffset().y(), 0.0);
    EXPECT_EQ(grid.logWith(QStringLiteral("didEndScrollingAnimation")).size(), 1);

    // Wider: four to a line.
    view->resize(440, 480);
    view->layoutIfNeeded();
    EXPECT_EQ(view->frameForItem({ 4, 0 })->y(), 110.0);
    // After the reflow, the visible set matches what the new frames give.
    EXPECT_EQ(view->indexPathsForVisibleItems(), expectedVisible());
}

TEST_F(CollectionViewTest, FooterShowsOnlyWhileVisible)
{
    grid.footerSize = QSizeF(330, 50);
    // 30 items make ten lines ending at 1090, so the footer at 1090 to 1140 is off screen at
    // offset 0.
    attach(30);
    // No footer view exists and the grid has not been asked for one while it is out of view.
    EXPECT_EQ(view->supplementaryView(kCollectionElementKindSectionFooter, { 0, 0 }), nullptr);
    EXPECT_TRUE(grid.logWith(QStringLiteral("footer")).isEmpty());
    // At the largest offset the view ends at the content's bottom, where the footer is.
    view->setContentOffset(view->maximumContentOffset());
    auto *footer = qobject_cast<FooterView *>(view->supplementaryView(kCollectionElementKindSectionFooter, { 0, 0 }));
    ASSERT_NE(footer, nullptr);
    // The grid's footer text shows the section's item count.
    EXPECT_EQ(footer->text, QStringLiteral("30 items"));
    EXPECT_EQ(view->contentFrame(footer), QRectF(0, 1090, 330, 50));
}

TEST_F(CollectionViewTest, ABackgroundViewStaysBehindTheItemsAndTakesTapsOnTheEmptyArea)
{
    // The dropdown menu closes on a tap below its rows.
    attach(3);
    // Three items fill one 100-point line and leave the area below it empty.
    auto *background = new QWidget;
    int taps = 0;
    // The recogniser counts taps into a local variable that lives as long as the test.
    auto *tap = new TapGestureRecognizer([&](GestureRecognizer *) { ++taps; });
    tap->attach(background);
    view->setBackgroundView(background);
    // Lets the content be scrolled even though it is shorter than the view, so the offset of 40
    // below is kept.
    view->alwaysBounceVertical = true;
    view->layoutIfNeeded();
    grid.log.clear();
    // A press on the empty area goes to the background, then on to the view.
    QTest::mouseClick(background, Qt::LeftButton, {}, QPoint(160, 300));
    EXPECT_EQ(taps, 1);
    // A press on an item selects it, and the background's recogniser hears nothing.
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, centerOf({ 1, 0 }));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(grid.log, (QStringList { QStringLiteral("shouldSelect 0.1"), QStringLiteral("didSelect 0.1") }));
    view->setContentOffset(QPointF(0, 40));
    // The background is laid over the whole view and does not scroll with the content.
    EXPECT_EQ(background->geometry(), view->rect());
    // The cell keeps its content-coordinate frame whatever the offset.
    EXPECT_EQ(view->contentFrame(view->cellForItem({ 0, 0 })), QRectF(0, 0, 100, 100));
}

// Screen readers give a row's place and the list's length by counting the list's children: with
// the footer and the background among them, "where am I" in a list of three said "1 of 5". A list
// that holds rows has them alone; an empty one has what it shows instead.
TEST_F(CollectionViewTest, ScreenReadersFindTheRowsAloneInAListThatHasThem)
{
    // The footer and the background are both present, so they would be counted unless the list
    // hides them.
    grid.footerSize = QSizeF(330, 50);
    attach(3);
    auto *background = new QWidget;
    view->setBackgroundView(background);
    view->layoutIfNeeded();
    ASSERT_NE(view->supplementaryView(kCollectionElementKindSectionFooter, { 0, 0 }), nullptr);
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view.get());
    // Three items, with the footer and the background left out.
    ASSERT_EQ(list->childCount(), 3);
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface *child = list->child(i);
        ASSERT_TRUE(child) << i;
        EXPECT_EQ(child->role(), QAccessible::ListItem) << i;
        // indexOfChild must agree with the child order.
        EXPECT_EQ(list->indexOfChild(child), i) << i;
    }
    // While rows exist the background is not a child at all.
    EXPECT_EQ(list->indexOfChild(QAccessible::queryAccessibleInterface(background)), -1);

    // With no items the background is what the list shows, so it must become a child.
    grid.sections[0].clear();
    view->reloadData();
    view->layoutIfNeeded();
    ASSERT_GE(list->childCount(), 1);
    const int at = list->indexOfChild(QAccessible::queryAccessibleInterface(background));
    ASSERT_GE(at, 0);
    EXPECT_EQ(list->child(at)->object(), background);
}

TEST_F(CollectionViewTest, TheWrongCellClassStopsTheProgramWithTheConfigurationMessage)
{
    // With the threadsafe style each death test re-runs the test program from the start before
    // running its statement.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    attach(3);
    // The message is a regular expression, so its dots are escaped.
    EXPECT_DEATH(view->dequeueReusableCell<TextCell>(QStringLiteral("OtherCell"), { 0, 0 }),
        "Expected `TextCell` type for reuseIdentifier OtherCell\\. Check the configuration in "
        "Main\\.storyboard\\.");
    // The wrong-identifier message must name the identifier that was asked for.
    EXPECT_DEATH(view->dequeueReusableCell(QStringLiteral("Nobody"), { 0, 0 }), "Nobody");
}

TEST_F(CollectionViewTest, CountsThatDoNotAddUpStopTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    attach(5);
    // The data gains one item while the update announces one fewer, 5 + 1 against 5 - 1, so the
    // counts cannot match.
    EXPECT_DEATH(
        {
            grid.sections[0].append(QStringLiteral("unannounced"));
            view->deleteItems({ { 0, 0 } });
        },
        "Invalid update: invalid number of items in section 0");
}

} // namespace

namespace {

// Counts the size questions, to show what a layout pass looked at.
class CountingGrid : public RecordingGrid
{
public:
    // Reset before each batch so it counts only the questions that batch asks.
    int sizeQuestions = 0;
    // Counts each call, then answers as the base grid does.
    std::optional<QSizeF> sizeForItem(CollectionView *view, const IndexPath &ip) override
    {
        ++sizeQuestions;
        return RecordingGrid::sizeForItem(view, ip);
    }
};

// Applies the same grid geometry as the flow-layout test (7-point insets and gaps), with a footer
// of the given height, so the paged and fresh layouts are set up alike.
void configure(CountingGrid &grid, QSizeF itemSize, int footer)
{
    grid.itemSize = itemSize;
    grid.inset = { 7, 7, 7, 7 };
    grid.lineSpacing = 7;
    grid.interitemSpacing = 7;
    grid.footerSize = QSizeF(375, footer);
}

} // namespace

TEST_F(CollectionViewTest, InsertedItemsAreLaidOutAsAFreshLayoutWouldAskingOnlyAboutThemselves)
{
    const double third = (375 - 28) / 3.0;
    struct Insert
    {
        int section;
        // Inserts with -1 stack up: each goes to the end as it stands at that moment.
        int at; // -1: at the end
        int count;
    };
    struct Case
    {
        const char *what;
        QSizeF itemSize;
        QList<int> counts;
        QList<Insert> inserts;
        // The most size questions an insert of n items may ask (n plus a line's worth).
        int slack;
    };
    // Where items shift, in the middle, at the front or ahead of a second section, the slack is
    // wide enough for the existing items after the insert point to be asked again.
    const QList<Case> cases {
        { "a list, pages at the end", QSizeF(361, 98), { 250 }, { { 0, -1, 100 }, { 0, -1, 100 }, { 0, -1, 1 } }, 1 },
        { "a grid whose last line had two", QSizeF(third, 180), { 5 }, { { 0, -1, 1 }, { 0, -1, 7 } }, 3 },
        { "a grid of one lone centred item", QSizeF(third, 180), { 1 }, { { 0, -1, 1 }, { 0, -1, 1 } }, 3 },
        { "a grid that fills its last line", QSizeF(third, 180), { 6 }, { { 0, -1, 3 } }, 3 },
        { "into the middle", QSizeF(third, 180), { 30 }, { { 0, 10, 4 } }, 30 },
        { "at the front", QSizeF(361, 98), { 30 }, { { 0, 0, 2 } }, 32 },
        { "into an empty list", QSizeF(361, 98), { 0 }, { { 0, -1, 5 } }, 5 },
        { "a first section before a second", QSizeF(third, 180), { 4, 3 }, { { 0, -1, 2 } }, 2 + 3 + 3 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CountingGrid paged;
        configure(paged, c.itemSize, 50);
        for (int n : c.counts)
            paged.sections.append(numberedItems(n));
        // The paged view gets its data incrementally; its frames are compared against a layout
        // built from scratch.
        CollectionView paging;
        paging.registerCellClass<TextCell>(QStringLiteral("TextCell"));
        paging.registerSupplementaryViewClass<FooterView>(
            kCollectionElementKindSectionFooter, QStringLiteral("Footer"));
        paging.resize(375, 667);
        paging.show();
        paging.setDataSource(&paged);
        paging.setDelegate(&paged);
        paging.layoutIfNeeded();
        for (const Insert &insert : c.inserts) {
            QStringList &items = paged.sections[insert.section];
            // Worked out per insert, so two appends of 100 onto 250 go in at 250 and then at 350.
            const int at = insert.at < 0 ? int(items.size()) : insert.at;
            QList<IndexPath> inserted;
            for (int i = 0; i < insert.count; ++i)
                inserted.append(IndexPath { at + i, insert.section });
            paged.sizeQuestions = 0;
            paging.performBatchUpdates([&] {
                for (int i = 0; i < insert.count; ++i)
                    items.insert(at + i, QStringLiteral("new"));
                paging.insertItems(inserted);
            });
            // The count bounds how much of the layout the update re-measured.
            EXPECT_LE(paged.sizeQuestions, insert.count + c.slack);

            CountingGrid fresh;
            configure(fresh, c.itemSize, 50);
            fresh.sections = paged.sections;
            // The fresh view is never shown and has no cell classes; only its layout is read.
            CollectionView whole;
            whole.resize(375, 667);
            whole.setDataSource(&fresh);
            whole.setDelegate(&fresh);
            ASSERT_EQ(paging.numberOfSections(), whole.numberOfSections());
            for (int s = 0; s < whole.numberOfSections(); ++s) {
                ASSERT_EQ(paging.numberOfItems(s), whole.numberOfItems(s));
                for (int i = 0; i < whole.numberOfItems(s); ++i)
                    ASSERT_EQ(paging.frameForItem({ i, s }), whole.frameForItem({ i, s })) << s << "." << i;
                EXPECT_EQ(
                    paging.collectionViewLayout()->frameForSupplementaryView(kCollectionElementKindSectionFooter, s),
                    whole.collectionViewLayout()->frameForSupplementaryView(kCollectionElementKindSectionFooter, s));
            }
            EXPECT_EQ(paging.contentSize(), whole.contentSize());
        }
        // Lets the batch animations finish before the next case builds new views.
        advance(1.0);
    }
}

TEST_F(CollectionViewTest, TheKeyboardWalksItemsAddedAfterTheFirstPage)
{
    view->resize(330, 480);
    // Ten items: lines of three, the last line holding item 9 alone.
    attach(10); // three a line
    view->setFocus();
    const auto pressThenOpen = [&](int key) {
        QTest::keyClick(view.get(), Qt::Key(key));
        grid.log.clear();
        // The log is cleared between the move and Return, so only the item that Return opens is
        // reported.
        QTest::keyClick(view.get(), Qt::Key_Return);
        const QStringList opened = grid.logWith(QStringLiteral("didSelect"));
        return opened.isEmpty() ? QString() : opened.last();
    };
    // End stands on item 9, the last of the first page.
    EXPECT_EQ(pressThenOpen(Qt::Key_End), QStringLiteral("didSelect 0.9"));

    // A page arrives: End reaches its last item, Up the line above it in the same column.
    view->performBatchUpdates([&] {
        QList<IndexPath> added;
        for (int i = 10; i < 110; ++i) {
            grid.sections[0].append(QStringLiteral("item %1").arg(i));
            added.append(IndexPath { i, 0 });
        }
        view->insertItems(added);
    });
    advance(1.0);
    EXPECT_EQ(pressThenOpen(Qt::Key_Down), QStringLiteral("didSelect 0.12"));
    EXPECT_EQ(pressThenOpen(Qt::Key_End), QStringLiteral("didSelect 0.109"));
    // Up from 109 stays in that column: 109 - 3 = 106.
    EXPECT_EQ(pressThenOpen(Qt::Key_Up), QStringLiteral("didSelect 0.106"));
    EXPECT_EQ(pressThenOpen(Qt::Key_Left), QStringLiteral("didSelect 0.105"));
    EXPECT_EQ(pressThenOpen(Qt::Key_Home), QStringLiteral("didSelect 0.0"));
}

// A data source that pages its items in says how many are still to come: screen readers count
// them, each row at its own place, and End waits for them and then goes to the last; a move made
// meanwhile wins.
TEST_F(CollectionViewTest, EndWaitsForItemsStillToComeWhichScreenReadersCount)
{
    // Adds count items at the end and sets how many are still to come, within a single batch, then
    // lets the animation finish.
    const auto arrive = [&](int count, int stillToCome) {
        view->performBatchUpdates([&] {
            QList<IndexPath> added;
            for (int i = 0; i < count; ++i) {
                // The new index is the current size, so each item goes in just after the last one.
                added.append(IndexPath { int(grid.sections[0].size()), 0 });
                grid.sections[0].append(QStringLiteral("item %1").arg(added.last().item));
            }
            grid.toCome = stillToCome;
            view->insertItems(added);
        });
        advance(1.0);
    };
    // Presses Return on a cleared log and gives the last item opened, or an empty string when
    // nothing opened.
    const auto open = [&] {
        grid.log.clear();
        QTest::keyClick(view.get(), Qt::Key_Return);
        const QStringList opened = grid.logWith(QStringLiteral("didSelect"));
        return opened.isEmpty() ? QString() : opened.last();
    };
    const struct
    {
        const char *name;
        int keyMeanwhile;
        const char *opened;
    } cases[] = {
        { "End alone", 0, "didSelect 0.99" },
        { "Home meanwhile", Qt::Key_Home, "didSelect 0.0" },
        { "Down meanwhile", Qt::Key_Down, "didSelect 0.3" },
    };
    for (const auto &c : cases) {
        // Each case starts again from ten items with 90 still to come.
        attach(10);
        grid.toCome = 90;
        // toCome is set after attach, so a reload is needed for the view to learn of it.
        view->reloadData();
        view->layoutIfNeeded();
        view->setFocus();
        // The first arrow key puts the keyboard on item 0.
        QTest::keyClick(view.get(), Qt::Key_Right);

        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view.get());
        // The ten items loaded plus the 90 still to come.
        ASSERT_EQ(list->childCount(), 100) << c.name;
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface *child = list->child(i);
            ASSERT_TRUE(child) << i;
            EXPECT_EQ(child->role(), QAccessible::ListItem) << i;
            EXPECT_EQ(list->indexOfChild(child), i) << i;
            // A child's object is the item's cell, or null where there is none; such a child is
            // marked invisible.
            EXPECT_EQ(child->object(), view->cellForItem(IndexPath { i, 0 })) << i;
            EXPECT_EQ(child->state().invisible, !view->cellForItem(IndexPath { i, 0 })) << i;
        }

        grid.log.clear();
        QTest::keyClick(view.get(), Qt::Key_End);
        // End with items still to come asks only for them, and the keyboard does not move yet.
        EXPECT_EQ(grid.log, QStringList { QStringLiteral("fetchItemsToCome") }) << c.name;
        if (c.keyMeanwhile) {
            QTest::keyClick(view.get(), Qt::Key(c.keyMeanwhile));
            // Another move while waiting cancels the fetch exactly once.
            EXPECT_EQ(grid.logWith(QStringLiteral("cancelFetching")).size(), 1) << c.name;
        }
        arrive(45, 45);
        EXPECT_EQ(view->contentOffset().y(), 0.0) << c.name << ": nothing moves while items are to come";
        // When the last items arrive, the waiting End goes to item 99, unless a key pressed
        // meanwhile has moved the keyboard elsewhere.
        arrive(45, 0);
        EXPECT_EQ(list->childCount(), 100) << c.name;
        EXPECT_EQ(open(), QString::fromLatin1(c.opened)) << c.name;
    }
}

// The keyboard come into a list that shows nothing yet (a long folder still being read) stands on
// its first item once the items come, as it does in a list that had them.
TEST_F(CollectionViewTest, TheKeyboardComeInBeforeTheItemsStandsOnTheFirstOnceTheyCome)
{
    // An empty list: there is no item for the keyboard to stand on.
    attach(0);
    QTest::keyClick(view.get(), Qt::Key_Tab);
    view->clearFocus();
    QApplication::setActiveWindow(view->window());
    // The window is made active before focusing, so focus with TabFocusReason really lands on the
    // view.
    view->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(view->hasFocus());
    // Focused but empty, the list has no focused cell.
    EXPECT_EQ(view->focusedCell(), nullptr);
    grid.sections = { numberedItems(5) };
    view->reloadData();
    view->layoutIfNeeded();
    // Once items come, the first item's cell is focused without another key press.
    EXPECT_EQ(view->focusedCell(), view->cellForItem(IndexPath { 0, 0 }));
    EXPECT_NE(view->focusedCell(), nullptr);
}

// The rows' own keys: Space opens the highlighted item as Return does, the Menu key and Shift+F10
// show its actions; Shift+Space and Ctrl+F10 are not the list's.
TEST_F(CollectionViewTest, SpaceOpensAndTheMenuKeysShowTheHighlightedItemsActions)
{
    attach(6);
    view->setFocus();
    // Right, the first key, puts the keyboard on item 0.
    QTest::keyClick(view.get(), Qt::Key_Right);
    auto *cell = qobject_cast<TextCell *>(view->cellForItem(IndexPath { 0, 0 }));
    ASSERT_TRUE(cell);
    grid.log.clear();
    QTest::keyClick(view.get(), Qt::Key_Space);
    EXPECT_EQ(grid.logWith(QStringLiteral("didSelect")), QStringList { QStringLiteral("didSelect 0.0") });
    QTest::keyClick(view.get(), Qt::Key_Space, Qt::ShiftModifier);
    // Shift+Space opens nothing: the count stays at the one from plain Space.
    EXPECT_EQ(grid.logWith(QStringLiteral("didSelect")).size(), 1);
    QTest::keyClick(view.get(), Qt::Key_Menu);
    EXPECT_EQ(cell->actionsShown, 1);
    QTest::keyClick(view.get(), Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(cell->actionsShown, 2);
    QTest::keyClick(view.get(), Qt::Key_F10, Qt::ControlModifier);
    // Ctrl+F10 shows nothing, so the count stays at two.
    EXPECT_EQ(cell->actionsShown, 2);
    // A screen reader's menu action does the same.
    QAccessibleInterface *item = QAccessible::queryAccessibleInterface(cell);
    ASSERT_TRUE(item && item->actionInterface());
    // The screen reader's show-menu action goes to the same actions as the keys.
    item->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_EQ(cell->actionsShown, 3);
}

// Screen readers read the items in the order they are shown, whichever cell widget the pool gave
// each after a reload, and hear an item drawn dimmed as one that cannot be chosen.
TEST_F(CollectionViewTest, ScreenReadersReadItemsInTheOrderShownWithTheirDrawnStates)
{
    attach(9);
    // Gathers the labels of visible TextCells in the order the list gives its children.
    const auto read = [&] {
        QStringList names;
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view.get());
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface *child = list->child(i);
            auto *cell = child ? qobject_cast<TextCell *>(child->object()) : nullptr;
            if (cell && cell->isVisible())
                names.append(cell->label->text());
        }
        return names;
    };
    const QStringList shown = numberedItems(9);
    EXPECT_EQ(read(), shown);
    view->reloadData();
    view->layoutIfNeeded();
    EXPECT_EQ(read(), shown);
    // Removing and putting back the last item, each with a reload, changes which cell widget each
    // item gets from the pool.
    grid.sections[0].removeLast();
    view->reloadData();
    view->layoutIfNeeded();
    grid.sections[0].append(QStringLiteral("item 8"));
    view->reloadData();
    view->layoutIfNeeded();
    EXPECT_EQ(read(), shown);

    CollectionViewCell *cell = view->cellForItem(IndexPath { 1, 0 });
    ASSERT_TRUE(cell);
    QAccessibleInterface *item = QAccessible::queryAccessibleInterface(cell);
    EXPECT_TRUE(item->state().selectable);
    EXPECT_FALSE(item->state().disabled);
    // Dimming alone makes the item read as disabled and not selectable.
    cell->setDimmed(true);
    EXPECT_FALSE(item->state().selectable);
    EXPECT_TRUE(item->state().disabled);
    cell->setDimmed(false);
    // With selection off for the whole list, an item is not selectable, but it is not disabled
    // either.
    view->allowsSelection = false;
    EXPECT_FALSE(item->state().selectable);
    EXPECT_FALSE(item->state().disabled);
}
