/*
 * Tests a table view's layout, cell reuse, scrolling, accessibility, selection, editing, swipe
 * actions and batch updates by driving a real TableView from a recording model. RecordingTable is
 * both data source and delegate: it serves rows from nested string lists, takes optional height
 * and cell hooks set per test, and appends one line per callback to a log that tests compare in
 * order. The TableViewTest fixture builds a 320×440 table with make(), then wires the model in
 * with attach(), which also runs the first layout. The model must be filled before attach(). The
 * last test puts a table-owning screen controller into a window.
 */
#include "Platform/UI/TableView.h"

#include "Platform/UI/TableViewController.h"
#include "Support/ScrollingSupport.h"
#include "Support/UiTestSupport.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace tarnik;
using namespace tarnik::test;
using TablePosition = TableView::ScrollPosition;

namespace {

// Row cell in the value1 style; the fixture registers it as "Row" and the model dequeues it for
// every row it does not get from cellHook.
class RowCell : public TableViewCell
{
    Q_OBJECT
public:
    RowCell()
        : TableViewCell(CellStyle::value1)
    {
    }
};

// Cell used as a section header and footer view. Its size hint reports measuredHeight, so
// automatic footer heights follow whatever the model writes into that field.
class HeaderCell : public TableViewCell
{
    Q_OBJECT
public:
    using TableViewCell::TableViewCell;
    QSize sizeHint() const override { return QSize(100, measuredHeight); }
    int measuredHeight = 30;
};

// Sections of row texts; heights and headers chosen per test.
class RecordingTable : public TableViewDataSource, public TableViewDelegate
{
public:
    // One string list per section. Row r of section s shows sections[s][r], and the counts
    // reported to the table come from these lists.
    QList<QStringList> sections;
    // Callback trace. Lines start with a verb and the index path as section.row, e.g. "didEnd 0.2"
    // for row 2 of section 0.
    QStringList log;
    // Optional height hooks. With no hook set, each height method returns nullopt, and the tests
    // then expect the table's own heights, such as rowHeight = 50 or a 44-point default.
    std::function<std::optional<double>(const IndexPath &)> rowHeight;
    std::function<std::optional<double>(int)> headerHeight;
    std::function<std::optional<double>(int)> footerHeight;
    bool headers = false;
    bool footers = false;
    bool editable = false;
    QList<TableViewRowAction> actions;
    // When set, its answer replaces the row about to be selected. Returning nullopt cancels the
    // selection.
    std::function<std::optional<IndexPath>(const IndexPath &)> willSelect;

    int numberOfSections(TableView *) override { return int(sections.size()); }
    int numberOfRows(TableView *, int s) override { return int(sections.value(s).size()); }
    // Consulted first by cellForRow. Returning nullptr falls back to the pooled "Row" cell, so a
    // test can supply cells for some rows only.
    std::function<TableViewCell *(TableView *, const IndexPath &)> cellHook;

    TableViewCell *cellForRow(TableView *table, const IndexPath &ip) override
    {
        // A cell from the hook is returned as is, with no "cell" log line and no text set from
        // sections.
        if (cellHook) {
            if (TableViewCell *cell = cellHook(table, ip))
                return cell;
        }
        // Dequeuing with the index path hands back a cell for this row. Its text is set on each
        // call because a reused cell still shows its previous row.
        auto *cell = table->dequeueReusableCell<RowCell>(QStringLiteral("Row"), ip);
        cell->textLabel()->setText(sections[ip.section][ip.row()]);
        log.append(QStringLiteral("cell ") + pathText(ip));
        return cell;
    }
    bool canEditRow(TableView *, const IndexPath &) override { return editable; }
    // Logs the style as an integer; the swipe test expects 1 for delete.
    void commitEditingStyle(TableView *table, TableViewCellEditingStyle style, const IndexPath &ip) override
    {
        log.append(QStringLiteral("commit %1 ").arg(int(style)) + pathText(ip));
        // For a delete, the model row is removed before deleteRows is called. The table checks its
        // counts against numberOfRows, so the reverse order would trip the "invalid number of
        // rows" check that a later death test shows.
        if (style == TableViewCellEditingStyle::delete_) {
            sections[ip.section].removeAt(ip.row());
            table->deleteRows({ ip });
        }
    }
    QList<TableViewRowAction> editActionsForRow(TableView *, const IndexPath &) override { return actions; }
    std::optional<double> heightForRow(TableView *, const IndexPath &ip) override
    {
        return rowHeight ? rowHeight(ip) : std::nullopt;
    }
    std::optional<double> heightForHeader(TableView *, int s) override
    {
        return headerHeight ? headerHeight(s) : std::nullopt;
    }
    std::optional<double> heightForFooter(TableView *, int s) override
    {
        return footerHeight ? footerHeight(s) : std::nullopt;
    }
    QWidget *viewForHeader(TableView *table, int s) override
    {
        if (!headers)
            return nullptr;
        // Headers come from the same pool as cells, under "HeaderView", so a header that scrolls
        // off can be handed out again.
        auto *cell = table->dequeueReusableCell<HeaderCell>(QStringLiteral("HeaderView"));
        cell->textLabel()->setText(QStringLiteral("HEADER %1").arg(s));
        log.append(QStringLiteral("header %1").arg(s));
        return cell;
    }
    QWidget *viewForFooter(TableView *table, int s) override
    {
        if (!footers)
            return nullptr;
        auto *cell = table->dequeueReusableCell<HeaderCell>(QStringLiteral("HeaderView"));
        // Footer heights grow by section: 20, 30 and 40 points for sections 0, 1 and 2, which the
        // automatic-footer test expects back from rectForFooterInSection.
        cell->measuredHeight = 20 + 10 * s;
        cell->textLabel()->setText(QStringLiteral("footer %1").arg(s));
        return cell;
    }
    void willDisplayCell(TableView *, TableViewCell *cell, const IndexPath &ip) override
    {
        // Logs the cell's current text, so a test can check the cell was configured for its row
        // before it is displayed.
        log.append(QStringLiteral("willDisplay ") + pathText(ip) + QLatin1Char(' ') + cell->textLabel()->text());
    }
    void didEndDisplayingCell(TableView *, TableViewCell *, const IndexPath &ip) override
    {
        log.append(QStringLiteral("didEnd ") + pathText(ip));
    }
    std::optional<IndexPath> willSelectRow(TableView *, const IndexPath &ip) override
    {
        log.append(QStringLiteral("willSelect ") + pathText(ip));
        // Without a hook the proposed row is accepted unchanged.
        return willSelect ? willSelect(ip) : ip;
    }
    void didSelectRow(TableView *, const IndexPath &ip) override
    {
        log.append(QStringLiteral("didSelect ") + pathText(ip));
    }
    std::optional<IndexPath> willDeselectRow(TableView *, const IndexPath &ip) override
    {
        log.append(QStringLiteral("willDeselect ") + pathText(ip));
        // Deselection is never redirected or refused here.
        return ip;
    }
    void didDeselectRow(TableView *, const IndexPath &ip) override
    {
        log.append(QStringLiteral("didDeselect ") + pathText(ip));
    }
    // Returns the log lines that begin with prefix, in order; useful when other callbacks
    // interleave, as with "commit" among "didEnd" lines.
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

class TableViewTest : public ScreenTest
{
protected:
    // Registers both reuse identifiers before any dequeue and sizes the table to 320×440. At 44
    // points a row, that height holds exactly 10 rows, which several tests count on.
    void make(TableView::Style style = TableView::Style::plain)
    {
        table = std::make_unique<TableView>(style);
        table->registerCellClass<RowCell>(QStringLiteral("Row"));
        table->registerCellClass<HeaderCell>(QStringLiteral("HeaderView"));
        table->resize(320, 440);
        table->show();
    }
    // Assigns the model as both data source and delegate, then forces layout so rects, visible
    // cells and header views can be queried right away.
    void attach()
    {
        table->setDataSource(&model);
        table->setDelegate(&model);
        table->layoutIfNeeded();
    }
    // Destroys the table while the screen support is still alive; the table also holds a raw
    // pointer to model, which it must not outlive.
    void TearDown() override
    {
        table.reset();
        ScreenTest::TearDown();
    }
    // rectForRow is in content coordinates. Mapping it into widget coordinates gives the click
    // point for the current scroll offset.
    QPoint centerOf(const IndexPath &ip) { return table->mapFromContent(table->rectForRow(ip).center()).toPoint(); }
    void tap(const IndexPath &ip) { QTest::mouseClick(table.get(), Qt::LeftButton, {}, centerOf(ip)); }
    QString textOf(const IndexPath &ip)
    {
        TableViewCell *cell = table->cellForRow(ip);
        return cell ? cell->textLabel()->text() : QStringLiteral("<none>");
    }
    // Looks up a swipe-action button by its title among the actions view's children. Returns
    // nullptr when no row is showing actions.
    QPushButton *actionButton(const QString &title)
    {
        if (!table->actionsView())
            return nullptr;
        for (QPushButton *b : table->actionsView()->findChildren<QPushButton *>()) {
            if (b->text() == title)
                return b;
        }
        return nullptr;
    }

    RecordingTable model;
    std::unique_ptr<TableView> table;
};

TEST_F(TableViewTest, SectionsStackHeadersRowsAndFootersAtTheirHeights)
{
    // The import editor's shape: an artwork square, two tools, two sources, the fields.
    make(TableView::Style::grouped);
    // Four grouped sections: 1, 2, 2 and 5 rows. IndexPath braces are {row, section}, so {4, 3}
    // below is the fifth row of the last section.
    model.sections = { { QStringLiteral("art") }, numberedItems(2), numberedItems(2), numberedItems(5) };
    model.headers = true;
    // Section 0's header is 0.1 rather than 0, so its rows start just below the top. Every other
    // header is 30; footers are 10, except 40 under the last section.
    model.headerHeight = [](int s) { return std::optional<double>(s == 0 ? 0.1 : 30.0); };
    model.footerHeight = [](int s) { return std::optional<double>(s == 3 ? 40.0 : 10.0); };
    model.rowHeight = [](const IndexPath &ip) { return std::optional<double>(ip.section == 0 ? 320.0 : 44.0); };
    attach();
    struct Case
    {
        IndexPath row;
        QRectF frame;
    };
    // Worked tops: {0,1} = 0.1 + 320 + 10 + 30 = 360.1. {1,2} adds section 1's two 44-point rows,
    // its 10 footer, section 2's 30 header and one row. {4,3} sums three 30 headers and three 10
    // footers (10 + 20), four rows in sections 1–2 and four earlier rows in section 3.
    const Case cases[] = {
        { { 0, 0 }, QRectF(0, 0.1, 320, 320) },
        { { 0, 1 }, QRectF(0, 0.1 + 320 + 10 + 30, 320, 44) },
        { { 1, 2 }, QRectF(0, 0.1 + 320 + 10 + 30 + 88 + 10 + 30 + 44, 320, 44) },
        { { 4, 3 }, QRectF(0, 0.1 + 320 + 10 + 3 * 30 + 4 * 44 + 20 + 4 * 44, 320, 44) },
    };
    for (const Case &c : cases) {
        const QRectF r = table->rectForRow(c.row);
        // The 0.1 header makes the sums inexact in floating point, hence a tolerance rather than
        // equality.
        EXPECT_NEAR(r.top(), c.frame.top(), 1e-9) << pathText(c.row).toStdString();
        EXPECT_EQ(r.height(), c.frame.height());
    }
    // 0.1 + 320 + 10 + 90 + 396 + 20 + 40 = 876.1, so the 440-point view can scroll down by 436.1.
    EXPECT_NEAR(table->contentSize().height(), 0.1 + 320 + 10 + 3 * 30 + 9 * 44 + 20 + 40, 1e-9);
    EXPECT_NEAR(table->rectForFooterInSection(3).top(), table->rectForRow({ 4, 3 }).bottom(), 1e-9);
    // Headers on screen come from the cell pool; off screen they go back to it.
    ASSERT_NE(table->headerView(1), nullptr);
    EXPECT_EQ(static_cast<TableViewCell *>(table->headerView(1))->textLabel()->text(), QStringLiteral("HEADER 1"));
    // Section 3's header starts near 586, below the 440-point viewport at offset 0, so it has no
    // view yet. At the bottom offset, the 0.1-point header 0 has scrolled out.
    EXPECT_EQ(table->headerView(3), nullptr);
    table->setContentOffset(table->maximumContentOffset());
    EXPECT_NE(table->headerView(3), nullptr);
    EXPECT_EQ(table->headerView(0), nullptr);
    // Repeated trips between top and bottom must reuse pooled cells and headers rather than keep
    // making them, so the live count stays bounded.
    for (int i = 0; i < 5; ++i) {
        table->setContentOffset(QPointF(0, 0));
        table->setContentOffset(table->maximumContentOffset());
    }
    EXPECT_LE(table->liveCellCount(), 16);
}

TEST_F(TableViewTest, AutomaticFootersAreMeasuredAndGroupedGapsStand)
{
    // The settings screen's footers: automatic heights from the footer views.
    make(TableView::Style::grouped);
    model.sections = { numberedItems(1), numberedItems(1), numberedItems(1) };
    model.footers = true;
    // Automatic footer heights are measured from the HeaderCell footers' size hints (20, 30, 40).
    // The 44 estimate must not survive into the final rects.
    table->sectionFooterHeight = TableView::automaticDimension;
    table->estimatedSectionFooterHeight = 44;
    table->rowHeight = 50;
    attach();
    // No header view: the grouped gap; footers 20, 30 and 40 points.
    EXPECT_EQ(table->rectForRow({ 0, 0 }).top(), 18.0);
    EXPECT_EQ(table->rectForFooterInSection(0).height(), 20.0);
    EXPECT_EQ(table->rectForFooterInSection(1).height(), 30.0);
    EXPECT_EQ(table->rectForFooterInSection(2).height(), 40.0);
    // Section 1's first row: 18 gap + 50 row + 20 footer + 18 gap = 106.
    EXPECT_EQ(table->rectForRow({ 0, 1 }).top(), 18.0 + 50 + 20 + 18);
    ASSERT_NE(table->footerView(0), nullptr);
    EXPECT_EQ(static_cast<TableViewCell *>(table->footerView(0))->textLabel()->text(), QStringLiteral("footer 0"));

    // Table header and footer views take their own heights around the sections.
    auto *top = new QWidget;
    top->resize(10, 100);
    table->setTableHeaderView(top);
    auto *bottom = new QWidget;
    bottom->resize(10, 60);
    table->setTableFooterView(bottom);
    table->layoutIfNeeded();
    EXPECT_EQ(table->rectForRow({ 0, 0 }).top(), 118.0);
    EXPECT_EQ(table->contentFrame(top), QRectF(0, 0, 320, 100));
    // 100 + 3 × (18 + 50) + 20 + 30 + 40 + 60 = 454.
    EXPECT_EQ(table->contentSize().height(), 100 + 3 * (18 + 50) + 20 + 30 + 40 + 60.0);
    // Setting the same footer again takes its new height.
    bottom->resize(10, 80);
    table->setTableFooterView(bottom);
    table->layoutIfNeeded();
    EXPECT_EQ(table->contentSize().height(), 100 + 3 * (18 + 50) + 20 + 30 + 40 + 80.0);
}

TEST_F(TableViewTest, RowsAScreenBuiltOnceAreShownAndSpareCellsGoBackToThePool)
{
    make();
    // A second identifier for the same class, so cells built ahead of time come from a pool of
    // their own and not from "Row".
    table->registerCellClass<RowCell>(QStringLiteral("Kept"));
    model.sections = { numberedItems(40) };
    // Built once before the table asks, as the import editor builds its field rows.
    QList<TableViewCell *> kept;
    // Dequeued without an index path, before the table has a data source.
    for (int i = 0; i < 3; ++i) {
        auto *cell = table->dequeueReusableCell<RowCell>(QStringLiteral("Kept"));
        cell->textLabel()->setText(QStringLiteral("kept %1").arg(i));
        kept.append(cell);
    }
    model.cellHook = [&](TableView *t, const IndexPath &ip) -> TableViewCell * {
        // Every request also takes a spare it does not use.
        t->dequeueReusableCell(QStringLiteral("Row"));
        // Rows 0–2 get the prebuilt cells. Other rows return nullptr and fall through to the
        // model's normal "Row" dequeue.
        return ip.row() < 3 ? kept[ip.row()] : nullptr;
    };
    attach();
    EXPECT_EQ(table->cellForRow({ 0, 0 }), kept[0]);
    table->setContentOffset(table->maximumContentOffset());
    table->setContentOffset(QPointF(0, 0));
    // At most a spare per row on screen, and no more for further scrolling.
    const int live = table->liveCellCount();
    // Bound: the three kept cells plus, for up to 11 rows on screen, the cell in use and the
    // unused spare.
    EXPECT_LE(live, 3 + 2 * 11);
    for (int i = 0; i < 5; ++i) {
        table->setContentOffset(table->maximumContentOffset());
        table->setContentOffset(QPointF(0, 0));
    }
    // Row 1 is handed the same prebuilt object after scrolling away and back, and row 3 still
    // shows its own text.
    EXPECT_EQ(table->cellForRow({ 1, 0 }), kept[1]);
    EXPECT_EQ(textOf({ 1, 0 }), QStringLiteral("kept 1"));
    EXPECT_EQ(textOf({ 3, 0 }), QStringLiteral("item 3"));
    // Five more round trips leave the live count exactly where it was, so unused spares are going
    // back to the pool.
    EXPECT_EQ(table->liveCellCount(), live);
}

TEST_F(TableViewTest, PlainHeadersPinToTheTopUntilTheirSectionScrollsAway)
{
    make();
    // 20 rows of 44 after a 30 header put section 1's header at 30 + 880 = 910.
    model.sections = { numberedItems(20), numberedItems(20) };
    model.headers = true;
    table->sectionHeaderHeight = 30;
    attach();
    // Section 0: header 0-30, rows 30-910; section 1 header at 910.
    table->setContentOffset(QPointF(0, 300));
    EXPECT_EQ(table->contentFrame(table->headerView(0)).top(), 300.0);
    // At 900 the pinned header would sit at 900, but the next header at 910 pushes it to 910 − 30
    // = 880.
    table->setContentOffset(QPointF(0, 900));
    EXPECT_EQ(table->contentFrame(table->headerView(0)).top(), 880.0); // pushed up by the next header
    EXPECT_EQ(table->contentFrame(table->headerView(1)).top(), 910.0);
    // At 1000 all of section 0 is above the top, so its header is released. Header 1 pins at the
    // offset, past its natural 910.
    table->setContentOffset(QPointF(0, 1000));
    EXPECT_EQ(table->headerView(0), nullptr);
    EXPECT_EQ(table->contentFrame(table->headerView(1)).top(), 1000.0);
}

TEST_F(TableViewTest, OnlyVisibleRowsHaveCellsAndReusedOnesShowTheirOwnRow)
{
    make();
    // 100000 rows of 44 make 4,400,000 points of content. Only about a screenful may ever have
    // cells.
    model.sections = { numberedItems(100000) };
    attach();
    EXPECT_EQ(table->visibleCells().size(), 10); // 440 / 44
    int most = 0;
    // The 4321 step is not a multiple of 44, so offsets land at varied depths inside rows. At each
    // one, every visible row must show its own item.
    for (double y = 0; y < 4400000; y += 4321.0) {
        table->setContentOffset(QPointF(0, y));
        most = std::max(most, table->liveCellCount());
        for (const IndexPath &ip : table->indexPathsForVisibleRows())
            ASSERT_EQ(textOf(ip), QStringLiteral("item %1").arg(ip.row()));
    }
    // Ten full rows plus one partly shown at a time.
    EXPECT_LE(most, 11);
    // One row down: row 0 ends, row 10 arrives on its cell, configured before it shows.
    table->setContentOffset(QPointF(0, 0));
    model.log.clear();
    // One row down: row 0 leaves before row 10 is asked for, and row 10 already shows "item 10"
    // when willDisplay fires.
    table->setContentOffset(QPointF(0, 44));
    EXPECT_EQ(model.log,
        (QStringList {
            QStringLiteral("didEnd 0.0"), QStringLiteral("cell 0.10"), QStringLiteral("willDisplay 0.10 item 10") }));
    table->scrollToRow({ 500, 0 }, TablePosition::middle, false);
    // Middle puts the row's centre at the viewport's centre: 500 × 44 + 22 − 220 = 21802.
    EXPECT_EQ(table->contentOffset().y(), 500 * 44 + 22 - 220);
    table->scrollToRow({ 520, 0 }, TablePosition::none, false);
    // From 21802 the view ends at 22242, above row 520 (22880–22924). With none it scrolls only
    // far enough for the row's bottom to meet the viewport's bottom: 521 × 44 − 440 = 22484.
    EXPECT_EQ(table->contentOffset().y(), 521 * 44 - 440);
}

// Screen readers count a list's rows and give a row's place by the list's children: a table of
// rows alone (the ringtones) has every row there, shown or not, and nothing else ("List with 13
// items" and "3 of 15" for the second of 30 ringtones); one with words between its sections (the
// settings) has what shows.
TEST_F(TableViewTest, ScreenReadersFindEveryRowOfATableOfRowsAlone)
{
    make();
    model.sections = { numberedItems(30) };
    // A table footer view that, per the assertions below, is not counted among the rows.
    table->setTableFooterView(new QLabel(QStringLiteral("30 rows")));
    attach();
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(table.get());
    // 30 children, although only about 10 rows have cells on screen.
    ASSERT_EQ(list->childCount(), 30);
    for (int i : { 0, 1, 9, 10, 29 }) {
        QAccessibleInterface *row = list->child(i);
        ASSERT_TRUE(row) << i;
        EXPECT_EQ(row->role(), QAccessible::ListItem) << i;
        EXPECT_EQ(list->indexOfChild(row), i) << i;
    }
    // A child for a row on screen is backed by that row's live cell.
    EXPECT_EQ(list->child(1)->object(), table->cellForRow({ 1, 0 }));

    // With words between its sections the table knows only what shows: its rows stand in an
    // unnamed object of their own, so that screen readers say no count rather than theirs.
    model.footers = true;
    // Turning on section footers makes the table one with views between its sections, which
    // switches it to the visible-only form.
    table->reloadData();
    table->layoutIfNeeded();
    QAccessibleInterface *rows = list->child(0);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->role(), QAccessible::Client);
    EXPECT_FALSE(rows->object());
    const int shown = rows->childCount();
    EXPECT_LT(shown, 30);
    for (int i = 0; i < shown; ++i)
        EXPECT_TRUE(rows->child(i)->object() && !rows->child(i)->state().invisible) << i;
    // In this form no direct child of the list may claim to be a list item, so the list reports no
    // row count of its own.
    for (int i = 0; i < list->childCount(); ++i)
        EXPECT_NE(list->child(i)->role(), QAccessible::ListItem) << i;
}

TEST_F(TableViewTest, TapsSelectThroughTheDelegateAndSelectionSurvivesReuse)
{
    make();
    model.sections = { numberedItems(50) };
    attach();
    model.log.clear();
    // tap clicks at the row's centre through the mouse, so hit-testing picks the row.
    tap({ 2, 0 });
    tap({ 3, 0 });
    // Moving a single selection deselects the old row with didDeselect only; willDeselect is not
    // asked.
    EXPECT_EQ(model.log,
        (QStringList { QStringLiteral("willSelect 0.2"), QStringLiteral("didSelect 0.2"),
            QStringLiteral("willSelect 0.3"), QStringLiteral("didDeselect 0.2"), QStringLiteral("didSelect 0.3") }));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath { 3, 0 }));
    // At offset 1000 the rows on screen reuse cells that showed rows 0–9. None may keep the
    // selected state of row 3.
    table->setContentOffset(QPointF(0, 1000));
    for (TableViewCell *cell : table->visibleCells())
        EXPECT_FALSE(cell->isSelected());
    table->setContentOffset(QPointF(0, 0));
    // Scrolling back must mark row 3's cell selected again, from the table's own selection record.
    EXPECT_TRUE(table->cellForRow({ 3, 0 })->isSelected());

    // A delegate that answers none selects nothing.
    model.log.clear();
    model.willSelect = [](const IndexPath &) { return std::nullopt; };
    tap({ 5, 0 });
    EXPECT_EQ(model.log, QStringList { QStringLiteral("willSelect 0.5") });
    // The earlier selection stays as it was.
    EXPECT_EQ(table->indexPathsForSelectedRows(), (QList<IndexPath> { IndexPath { 3, 0 } }));

    // Not selectable: a tap does nothing.
    model.log.clear();
    table->allowsSelection = false;
    tap({ 6, 0 });
    // No delegate callback at all, not even willSelect.
    EXPECT_TRUE(model.log.isEmpty());
}

TEST_F(TableViewTest, EditModeChoosesSeveralRowsWithCheckCircles)
{
    // The ringtone list: several rows can be chosen while editing.
    make();
    model.sections = { numberedItems(6) };
    model.editable = true;
    table->allowsMultipleSelectionDuringEditing = true;
    attach();
    tap({ 1, 0 });
    EXPECT_EQ(table->indexPathsForSelectedRows(), (QList<IndexPath> { IndexPath { 1, 0 } }));
    // Entering edit mode drops the selection made before it.
    table->setEditing(true, true);
    EXPECT_TRUE(table->indexPathsForSelectedRows().isEmpty());
    EXPECT_TRUE(table->cellForRow({ 0, 0 })->isEditing());
    // Multiple selection during editing gives check circles, and each row's content shifts right
    // by the control's width.
    EXPECT_EQ(table->cellForRow({ 0, 0 })->editControl(), TableViewCell::EditControl::check);
    EXPECT_EQ(table->cellForRow({ 0, 0 })->contentView()->x(), int(TableViewCell::kEditControlWidth));
    model.log.clear();
    tap({ 0, 0 });
    tap({ 4, 0 });
    // A second tap on a chosen row toggles it off, with willDeselect asked first.
    tap({ 0, 0 });
    EXPECT_EQ(model.log,
        (QStringList { QStringLiteral("willSelect 0.0"), QStringLiteral("didSelect 0.0"),
            QStringLiteral("willSelect 0.4"), QStringLiteral("didSelect 0.4"), QStringLiteral("willDeselect 0.0"),
            QStringLiteral("didDeselect 0.0") }));
    EXPECT_EQ(table->indexPathsForSelectedRows(), (QList<IndexPath> { IndexPath { 4, 0 } }));
    EXPECT_TRUE(table->cellForRow({ 4, 0 })->isSelected());
    // Leaving edit mode clears the chosen rows and moves content back to x = 0.
    table->setEditing(false, true);
    EXPECT_TRUE(table->indexPathsForSelectedRows().isEmpty());
    EXPECT_FALSE(table->cellForRow({ 4, 0 })->isEditing());
    EXPECT_EQ(table->cellForRow({ 0, 0 })->contentView()->x(), 0);

    // Without selection during editing, taps in edit mode choose nothing.
    table->allowsMultipleSelectionDuringEditing = false;
    table->setEditing(true);
    model.log.clear();
    tap({ 2, 0 });
    EXPECT_TRUE(model.log.isEmpty());
    // Without multiple selection the edit control is the delete kind, and a tap reaches no
    // selection callback.
    EXPECT_EQ(table->cellForRow({ 2, 0 })->editControl(), TableViewCell::EditControl::delete_);
}

TEST_F(TableViewTest, SwipingARowOpensItsActionsAndDeleteCommitsThroughTheDataSource)
{
    make();
    model.sections = { numberedItems(8) };
    model.editable = true;
    attach();
    // A short swipe springs back.
    drag(table.get(), centerOf({ 2, 0 }), centerOf({ 2, 0 }) - QPoint(30, 0), 5, 0.016);
    AnimationDriver::shared().runUntilIdle(1.0);
    EXPECT_FALSE(table->rowShowingActions().has_value());
    EXPECT_EQ(table->cellForRow({ 2, 0 })->swipeOffset(), 0.0);
    // A long one stays open over its "Delete" button.
    drag(table.get(), centerOf({ 2, 0 }) + QPoint(100, 0), centerOf({ 2, 0 }) - QPoint(60, 0), 8, 0.016);
    AnimationDriver::shared().runUntilIdle(1.0);
    ASSERT_EQ(table->rowShowingActions(), (IndexPath { 2, 0 }));
    QPushButton *remove = actionButton(QStringLiteral("Delete"));
    ASSERT_NE(remove, nullptr);
    // The row slides left by exactly the width of the actions view behind it.
    EXPECT_EQ(table->cellForRow({ 2, 0 })->swipeOffset(), -table->actionsView()->width());
    EXPECT_EQ(table->contentOffset().y(), 0.0); // a sideways drag does not scroll
    EXPECT_TRUE(model.logWith(QStringLiteral("willSelect")).isEmpty());

    // The button shows in the room the row's sliding edge uncovered, above the row, so a click
    // there, hit-tested by the window as a real one is, presses it instead of closing the row.
    const QRectF row = table->rectForRow({ 2, 0 });
    // Halfway into the button from the row's right edge, at the row's vertical centre, in widget
    // coordinates.
    const QPoint spot = table->mapFromContent(QPointF(row.right() - remove->width() / 2.0, row.center().y())).toPoint();
    EXPECT_EQ(table->childAt(spot), remove);
    EXPECT_TRUE(remove->isVisible());

    model.log.clear();
    // Clicking through the window handle makes the window decide which widget is hit, rather than
    // sending the event straight to the button.
    QTest::mouseClick(table->windowHandle(), Qt::LeftButton, {}, spot);
    EXPECT_EQ(model.logWith(QStringLiteral("commit")), QStringList { QStringLiteral("commit 1 0.2") });
    EXPECT_EQ(model.logWith(QStringLiteral("didEnd")).value(0), QStringLiteral("didEnd 0.2"));
    EXPECT_FALSE(table->rowShowingActions().has_value());
    settle();
    // After the delete animation the table reports the model's 7 rows. The row that was index 3
    // now sits at index 2, at 2 × 44 = 88.
    EXPECT_EQ(table->numberOfRows(0), 7);
    for (const IndexPath &ip : table->indexPathsForVisibleRows())
        EXPECT_EQ(textOf(ip), model.sections[0][ip.row()]);
    EXPECT_EQ(textOf({ 2, 0 }), QStringLiteral("item 3"));
    EXPECT_EQ(table->rectForRow({ 2, 0 }).top(), 88.0);
}

TEST_F(TableViewTest, OwnActionsRunTheirHandlerAndATapElsewhereClosesThem)
{
    make();
    model.sections = { numberedItems(8) };
    model.editable = true;
    QList<IndexPath> handled;
    TableViewRowAction rename;
    rename.title = QStringLiteral("Rename");
    // The action's colour must reach the button's palette, checked below.
    rename.backgroundColor = QColor(0x12, 0x34, 0x56);
    rename.handler = [&](const TableViewRowAction &, const IndexPath &ip) { handled.append(ip); };
    model.actions = { rename };
    attach();
    drag(table.get(), centerOf({ 1, 0 }) + QPoint(100, 0), centerOf({ 1, 0 }) - QPoint(60, 0), 8, 0.016);
    settle();
    QPushButton *button = actionButton(QStringLiteral("Rename"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->palette().color(QPalette::Button), QColor(0x12, 0x34, 0x56));
    // The handler receives the row whose actions were open; the click also closes them.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(handled, (QList<IndexPath> { IndexPath { 1, 0 } }));
    settle();
    EXPECT_FALSE(table->rowShowingActions().has_value());

    // Open again, then a tap on another row only closes the actions.
    drag(table.get(), centerOf({ 1, 0 }) + QPoint(100, 0), centerOf({ 1, 0 }) - QPoint(60, 0), 8, 0.016);
    settle();
    ASSERT_TRUE(table->rowShowingActions().has_value());
    model.log.clear();
    // With actions open, a tap on another row closes them and does not start a selection.
    tap({ 5, 0 });
    settle();
    EXPECT_FALSE(table->rowShowingActions().has_value());
    EXPECT_TRUE(model.logWith(QStringLiteral("willSelect")).isEmpty());

    // A row the data source keeps from editing does not open.
    model.editable = false;
    drag(table.get(), centerOf({ 1, 0 }) + QPoint(100, 0), centerOf({ 1, 0 }) - QPoint(60, 0), 8, 0.016);
    settle();
    EXPECT_FALSE(table->rowShowingActions().has_value());
}

TEST_F(TableViewTest, UpdatesMoveRowsAndTheirSelectionAndBadCountsStop)
{
    make();
    model.sections = { numberedItems(10) };
    attach();
    // Row 4 is selected before the update, without animation or scrolling.
    table->selectRow(IndexPath { 4, 0 }, false, TablePosition::none);
    bool done = false;
    table->performBatchUpdates(
        [&] {
            // The model changes inside the update block, before the table is told about the two
            // insertions.
            model.sections[0].insert(0, QStringLiteral("first"));
            model.sections[0].insert(0, QStringLiteral("zeroth"));
            table->insertRows({ { 0, 0 }, { 1, 0 } });
        },
        [&](bool finished) { done = finished; });
    // Two rows inserted above push the selected row from 4 to 6, and its cell is marked selected.
    EXPECT_EQ(table->indexPathsForSelectedRows(), (QList<IndexPath> { IndexPath { 6, 0 } }));
    EXPECT_TRUE(table->cellForRow({ 6, 0 })->isSelected());
    EXPECT_EQ(textOf({ 0, 0 }), QStringLiteral("zeroth"));
    EXPECT_EQ(textOf({ 2, 0 }), QStringLiteral("item 0"));
    // The completion runs only once the update's animation ends, which settle() drives.
    EXPECT_FALSE(done);
    settle();
    EXPECT_TRUE(done);

    model.sections[0][3] = QStringLiteral("changed");
    // Re-asks the model for row 3 so the visible cell picks up the new text.
    table->reloadRows({ { 3, 0 } });
    EXPECT_EQ(textOf({ 3, 0 }), QStringLiteral("changed"));

    table->beginUpdates();
    model.sections.append(numberedItems(3, QStringLiteral("b ")));
    // Inserting a section between beginUpdates and endUpdates, after the model has its third list.
    table->insertSections({ 1 });
    table->endUpdates();
    EXPECT_EQ(table->numberOfSections(), 2);

    // The "threadsafe" style runs each death statement in a freshly started child process, so the
    // fixture is rebuilt there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The model drops a row while the table is told one was inserted, so the counts disagree and
    // the table aborts with this message.
    EXPECT_DEATH(
        {
            model.sections[0].removeLast();
            table->insertRows({ { 0, 0 } });
        },
        "Invalid update: invalid number of rows in section 0");
    // "HeaderView" is registered to HeaderCell, so asking for a RowCell under it aborts with a
    // type message.
    EXPECT_DEATH(table->dequeueReusableCell<RowCell>(QStringLiteral("HeaderView"), { 0, 0 }),
        "Expected `RowCell` type for reuseIdentifier HeaderView\\. Check the configuration in "
        "Main\\.storyboard\\.");
    // An identifier that was never registered yields nullptr rather than aborting.
    EXPECT_EQ(table->dequeueReusableCell(QStringLiteral("Nobody")), nullptr);
}

// Screen controller that owns a grouped table and serves three numbered rows per section.
class ListScreen : public TableViewController
{
    Q_OBJECT
public:
    ListScreen()
        : TableViewController(TableView::Style::grouped)
    {
    }
    int numberOfRows(TableView *, int) override { return 3; }
    TableViewCell *cellForRow(TableView *table, const IndexPath &ip) override
    {
        auto *cell = table->dequeueReusableCell<RowCell>(QStringLiteral("Row"), ip);
        cell->textLabel()->setText(QString::number(ip.row()));
        return cell;
    }

protected:
    // Registers "Row" as the view loads, before the table first asks for cells.
    void viewDidLoad() override { tableView()->registerCellClass<RowCell>(QStringLiteral("Row")); }
};

TEST_F(TableViewTest, ATableScreenOwnsItsTableAndClearsTheSelectionWhenItAppears)
{
    Window *shown = makeWindow();
    auto *screen = new ListScreen;
    // Setting the root controller loads the screen's view; settle() lets it lay out.
    shown->setRootViewController(screen);
    settle();
    TableView *tableView = screen->tableView();
    ASSERT_NE(tableView, nullptr);
    // The screen's view is the table itself.
    EXPECT_EQ(screen->view(), tableView);
    EXPECT_EQ(tableView->style(), TableView::Style::grouped);
    tableView->layoutIfNeeded();
    EXPECT_EQ(tableView->visibleCells().size(), 3);
    tableView->selectRow(IndexPath { 1, 0 }, false, TablePosition::none);
    // A full disappear then appear cycle; the selection made before it must be gone once the
    // screen appears again.
    screen->beginAppearanceTransition(false, false);
    screen->endAppearanceTransition();
    screen->beginAppearanceTransition(true, false);
    screen->endAppearanceTransition();
    EXPECT_TRUE(tableView->indexPathsForSelectedRows().isEmpty());
    // Editing set on the screen is passed on to its table.
    screen->setEditing(true, false);
    EXPECT_TRUE(tableView->isEditing());
}

} // namespace

#include "TableViewTest.moc"
