/*
 * Keeps one row-actions strip open at a time, with m_actionsRow naming its row and m_actionsWidth
 * its natural width. showActions builds the strip from actionsFor and places it; placeActionsView
 * then keeps it over the edge the sliding content uncovers, and hideActions clears that state
 * before sliding the row back and deleting the strip. The mouse handlers watch for a sideways drag
 * that beats the scroll, then move the row's swipe offset directly and, on release, open or close
 * it. Entering or leaving edit mode closes any open strip and clears the selection.
 */
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/TableView.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>
#include <cmath>

// TableView's editing mode and swipe-to-reveal row actions: the buttons a row
// shows when it is pulled aside, their placement as the row slides, and the
// mouse tracking that tells a sideways swipe from a scroll.

namespace tarnik {

namespace {
// Duration handed to every swipe animation started by animateSwipe.
constexpr double kSwipeDuration = 0.2;
} // namespace

void TableView::setEditing(bool editing, bool animated)
{
    if (editing == m_editing)
        return;
    // An open row is snapped shut before the mode changes, so no row stays slid aside.
    hideActions(false);
    m_editing = editing;
    m_selection.select(std::nullopt, false);
    for (const auto &[ip, cell] : m_visible) {
        if (!cell)
            continue;
        // The control is set before setEditing because only setEditing re-lays out, and that
        // layout reads the control to size the indent.
        cell->setEditControl(editControlFor(ip));
        cell->setEditing(editing, animated);
    }
}

QList<TableViewRowAction> TableView::actionsFor(const IndexPath &indexPath)
{
    // A missing data source or a row it does not allow to be edited means no actions, so neither a
    // swipe nor showActions does anything.
    if (!m_dataSource || !m_dataSource->canEditRow(this, indexPath))
        return {};
    QList<TableViewRowAction> actions;
    if (m_tableDelegate)
        actions = m_tableDelegate->editActionsForRow(this, indexPath);
    // Without a delegate the style is taken to be delete, so a plain editable row still gets a
    // Delete button.
    const TableViewCellEditingStyle style
        = m_tableDelegate ? m_tableDelegate->editingStyleForRow(this, indexPath) : TableViewCellEditingStyle::delete_;
    // A Delete action is added only when the delegate offered none and the style is delete; an
    // insert-style row with no actions stays empty.
    if (actions.isEmpty() && style == TableViewCellEditingStyle::delete_) {
        // The handler may run after the table is gone, so it checks the table and its data source
        // at click time.
        QPointer<TableView> guard(this);
        TableViewRowAction remove;
        remove.style = TableViewRowAction::Style::destructive;
        remove.title = QStringLiteral("Delete");
        remove.handler = [guard](const TableViewRowAction &, const IndexPath &ip) {
            if (guard && guard->m_dataSource)
                guard->m_dataSource->commitEditingStyle(guard, TableViewCellEditingStyle::delete_, ip);
        };
        actions.append(remove);
    }
    return actions;
}

void TableView::showActions(const IndexPath &indexPath, bool animated)
{
    const QList<TableViewRowAction> actions = actionsFor(indexPath);
    if (actions.isEmpty())
        return;
    // Another row's strip is closed first; for the same row the existing strip is kept as it is,
    // without rebuilding its buttons.
    if (m_actionsRow && !(*m_actionsRow == indexPath))
        hideActions(false);
    if (!m_actionsView) {
        auto *container = new QWidget(this);
        container->setObjectName(QStringLiteral("rowActions"));
        auto *layout = new QHBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        QPointer<TableView> guard(this);
        double total = 0.0;
        for (const TableViewRowAction &action : actions) {
            auto *button = new QPushButton(action.title, container);
            // Each button is at least 74 wide, else its title's width plus 30: a title 60 wide
            // gives 90.
            const int w = std::max(74, QFontMetrics(button->font()).horizontalAdvance(action.title) + 30);
            button->setMinimumWidth(w);
            // Expanding buttons share the extra width when a row is pulled past the strip's
            // natural width.
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            button->setFlat(true);
            button->setAutoFillBackground(true);
            QPalette p = button->palette();
            p.setColor(QPalette::Button, action.effectiveBackgroundColor());
            p.setColor(QPalette::Window, action.effectiveBackgroundColor());
            p.setColor(QPalette::ButtonText, Qt::white);
            button->setPalette(p);
            total += w;
            const IndexPath row = indexPath;
            // The guard is checked before the handler and again after it, since a handler can
            // delete rows or the table itself.
            QObject::connect(button, &QPushButton::clicked, this, [guard, action, row] {
                if (!guard)
                    return;
                if (action.handler)
                    action.handler(action, row);
                // The strip closes only if it still belongs to this row; the handler may have
                // opened another.
                if (guard && guard->m_actionsRow && *guard->m_actionsRow == row)
                    guard->hideActions(true);
            });
            layout->addWidget(button);
        }
        m_actionsView = container;
        m_actionsWidth = total;
        // Kept on the widget too, because a strip sliding out after hideActions has zeroed
        // m_actionsWidth still needs its width.
        container->setProperty("actionsWidth", total);
    }
    m_actionsRow = indexPath;
    placeActions();
    m_actionsView->show();
    // A non-animated open leaves the row where it is; the swipe code moves it with the finger.
    if (TableViewCell *cell = cellForRow(indexPath)) {
        if (animated)
            animateSwipe(cell, -m_actionsWidth);
    }
}

void TableView::hideActions(bool animated)
{
    if (!m_actionsRow)
        return;
    const IndexPath row = *m_actionsRow;
    // State is cleared before the slide, so a new showActions can build a fresh strip while the
    // old one is still leaving.
    m_actionsRow.reset();
    QPointer<QWidget> view = m_actionsView;
    m_actionsView = nullptr;
    m_actionsWidth = 0.0;
    TableViewCell *cell = cellForRow(row);
    const auto dispose = [view] {
        if (view)
            view->deleteLater();
    };
    if (cell && animated) {
        // The buttons leave with the row's edge as it slides back.
        QPointer<TableView> guard(this);
        QPointer<TableViewCell> cellGuard(cell);
        // The step places the detached strip itself, since placeActions no longer has a row to
        // follow.
        animateSwipe(cell, 0.0, dispose, [guard, view, cellGuard, row] {
            if (guard && view && cellGuard)
                guard->placeActionsView(view, row, cellGuard);
        });
    } else {
        if (cell)
            cell->setSwipeOffset(0.0);
        if (view)
            view->hide();
        dispose();
    }
}

void TableView::animateSwipe(TableViewCell *cell, double to, std::function<void()> done, std::function<void()> step)
{
    // The animation can outlive both the cell and the table, so each frame checks the guards
    // first.
    QPointer<TableViewCell> guard(cell);
    QPointer<TableView> table(this);
    // Starting from the current offset lets a release or close continue smoothly from where the
    // finger left the row.
    const double from = cell->swipeOffset();
    auto anim = std::make_shared<BasicAnimation>([guard, table, from, to, step](double p) {
        if (!guard)
            return;
        // Linear in the progress value: from -148 to 0 at 0.5 gives -74.
        guard->setSwipeOffset(from + (to - from) * p);
        if (step)
            step();
        else if (table)
            table->placeActions();
    });
    anim->duration = kSwipeDuration;
    anim->timing = TimingFunction::easeOut();
    AnimationDriver::shared().run(anim, 0.0, [done](bool) {
        if (done)
            done();
    });
}

void TableView::placeActions()
{
    if (!m_actionsView || !m_actionsRow)
        return;
    placeActionsView(m_actionsView, *m_actionsRow, cellForRow(*m_actionsRow));
}

void TableView::placeActionsView(QWidget *view, const IndexPath &indexPath, const TableViewCell *cell)
{
    // The row keeps its full width and its opaque background while only its
    // content slides, so the buttons cannot wait underneath it: they sit
    // above the row, in the room its sliding edge uncovers, and follow that
    // edge. A row pulled further than the buttons are wide stretches them.
    const QRectF row = rectForRow(indexPath);
    const double natural = view->property("actionsWidth").toDouble();
    // With the cell not at hand the strip is shown at its natural width.
    const double shown = cell ? std::max(0.0, -cell->swipeOffset()) : natural;
    // Row right 320, natural 148: offset -200 gives x 120, 200 wide; offset -50 gives x 270, still
    // 148 wide, running past the row's right edge.
    setContentFrame(view, QRectF(row.right() - shown, row.top(), std::max(shown, natural), row.height()));
    view->raise();
}

void TableView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressPosition = event->position();
        // A swipe can only start outside edit mode.
        m_swipeCandidate = !m_editing;
        m_swiping = false;
    }
    // The scroll view still gets every press, so taps and scrolling work as before.
    ScrollView::mousePressEvent(event);
}

void TableView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_swiping && (event->buttons() & Qt::LeftButton)) {
        event->accept();
        if (!m_actionsRow)
            return;
        if (TableViewCell *cell = cellForRow(*m_actionsRow)) {
            const double dx = event->position().x() - m_pressPosition.x();
            // The row follows the finger between fully closed and one and a half strip widths:
            // with 148 that is -222 to 0.
            cell->setSwipeOffset(std::clamp(m_swipeStart + dx, -m_actionsWidth * 1.5, 0.0));
            placeActions();
        }
        return;
    }
    // Only checked while the scroll view has not yet taken the drag as a scroll.
    if (m_swipeCandidate && isTracking() && !isDragging()) {
        const QPointF d = event->position() - m_pressPosition;
        // Vertical movement wins ties, letting the scroll view scroll; sideways has to be strictly
        // larger.
        if (std::abs(d.y()) >= kDragSlop && std::abs(d.y()) >= std::abs(d.x())) {
            m_swipeCandidate = false;
        } else if (std::abs(d.x()) >= kDragSlop && std::abs(d.x()) > std::abs(d.y())) {
            m_swipeCandidate = false;
            const std::optional<IndexPath> ip = indexPathForRow(mapToContent(m_pressPosition));
            const bool open = ip && m_actionsRow && *m_actionsRow == *ip;
            // A leftward drag opens a row; a rightward one is taken only on the row already open,
            // to close it.
            if (ip && (d.x() < 0 || open) && !actionsFor(*ip).isEmpty()) {
                touchCancelled();
                m_touchClosesActions = false;
                if (!open)
                    showActions(*ip, false);
                m_swiping = true;
                // From where the row stands now, the finger moves it.
                TableViewCell *cell = cellForRow(*ip);
                // Set after showActions so m_actionsWidth already holds the new strip's width.
                m_swipeStart = open ? -m_actionsWidth : 0.0;
                if (cell)
                    cell->setSwipeOffset(std::clamp(m_swipeStart + d.x(), -m_actionsWidth * 1.5, 0.0));
                placeActions();
                event->accept();
                return;
            }
        }
    }
    ScrollView::mouseMoveEvent(event);
}

void TableView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_swiping && event->button() == Qt::LeftButton) {
        m_swiping = false;
        event->accept();
        if (!m_actionsRow)
            return;
        TableViewCell *cell = cellForRow(*m_actionsRow);
        // Open when more than half the buttons show, else close again.
        if (cell && -cell->swipeOffset() > m_actionsWidth / 2.0)
            animateSwipe(cell, -m_actionsWidth);
        else
            hideActions(true);
        return;
    }
    // A release that never became a swipe drops the pending candidate and is left to the scroll
    // view.
    m_swipeCandidate = false;
    ScrollView::mouseReleaseEvent(event);
}

} // namespace tarnik
