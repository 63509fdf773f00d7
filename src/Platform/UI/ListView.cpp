#include "Platform/UI/ListView.h"

#include "Platform/UI/BatchUpdateAnimation.h"
#include "Platform/UI/ListItemAccessible.h"
#include "Platform/UI/ListKeyboard.h"
#include "Platform/UI/ListRowAccessible.h"
#include "Platform/UI/ListRowsAccessible.h"
#include "Platform/UI/UpdateBatch.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <mutex>
#include <numeric>
#include <utility>

namespace tarnik {

namespace {

// Whether the widget, or one shown in it, takes the keyboard.
bool reachableByKeyboard(const QWidget *widget)
{
    if (widget->focusPolicy() & Qt::TabFocus)
        return true;
    const QList<QWidget *> inside = widget->findChildren<QWidget *>();
    return std::any_of(inside.begin(), inside.end(),
        [widget](const QWidget *w) { return (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(widget); });
}

// A list as screen readers count and walk it: every row in order, the rows on screen as their cell
// widgets (the pool hands those out in whatever order they came back, so the order they were made
// in says nothing), the others as rows without a widget, so that a long list says its true size
// and each row its true place.
class ListViewAccessible : public QAccessibleWidget
{
public:
    explicit ListViewAccessible(ListView *list)
        : QAccessibleWidget(list, QAccessible::List)
    {
    }
    int childCount() const override { return list()->accessibleChildCount(); }
    QAccessibleInterface *child(int index) const override { return list()->accessibleChild(index); }
    int indexOfChild(const QAccessibleInterface *child) const override { return list()->indexOfAccessibleChild(child); }

    QAccessibleInterface *focusChild() const override
    {
        if (QWidget *cell = list()->focusedCell())
            return QAccessible::queryAccessibleInterface(cell);
        return QAccessibleWidget::focusChild();
    }

private:
    ListView *list() const { return static_cast<ListView *>(widget()); }
};

QAccessibleInterface *listViewAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("tarnik::ListView") && object && object->isWidgetType())
        return new ListViewAccessible(static_cast<ListView *>(object));
    return nullptr;
}

} // namespace

ListItemAccessible::ListItemAccessible(QWidget *cell)
    : QAccessibleWidget(cell, QAccessible::ListItem)
{
}

QAccessibleInterface *ListItemAccessible::parent() const
{
    // A row of a long list stands in the object that holds the list's rows.
    ListView *list = ListView::of(widget());
    if (list && list->holdsAccessibleRowsApart() && list->indexOfAccessibleRow(this) >= 0)
        return list->accessibleParentOfRows();
    return QAccessibleWidget::parent();
}

QAccessible::State ListItemAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    const ListView *list = ListView::of(widget());
    s.selectable = list && list->isCellChoosable(widget());
    s.selected = list && list->isCellSelected(widget());
    s.disabled = s.disabled || (list && list->isCellDimmed(widget()));
    s.focusable = true;
    s.focused = list && list->isCellFocused(widget());
    s.checkable = list && list->isCellCheckable(widget());
    s.checked = s.checkable && s.selected;
    return s;
}

QString ListItemAccessible::text(QAccessible::Text t) const
{
    if (t != QAccessible::Description)
        return QAccessibleWidget::text(t);
    QStringList words;
    if (const QString own = widget()->accessibleDescription(); !own.isEmpty())
        words << own;
    const ListView *list = ListView::of(widget());
    if (list && list->isCellDimmed(widget()))
        words << QStringLiteral("dimmed");
    else if (!widget()->isEnabled() && role() == QAccessible::ListItem)
        // Orca says "grayed" of a disabled control of other roles (a row's check box), never of a
        // list item.
        words << QStringLiteral("unavailable");
    return words.join(QStringLiteral(", "));
}

QStringList ListItemAccessible::actionNames() const
{
    return { pressAction(), showMenuAction() };
}

void ListItemAccessible::doAction(const QString &name)
{
    ListView *list = ListView::of(widget());
    if (!list)
        return;
    if (name == pressAction())
        list->activateCell(widget());
    else if (name == showMenuAction())
        list->showActionsOfCell(widget());
}

ListView::ListView(CellSelection::Owner *owner, QWidget *parent)
    : ScrollView(parent)
    , m_selection(this, owner)
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(&listViewAccessibleFactory); });
    setFocusPolicy(Qt::StrongFocus);
    ListKeyboard::followInput();
}

ListView::~ListView()
{
    deleteRowAccessibles();
    if (m_rowsAccessible)
        QAccessible::deleteAccessibleInterface(m_rowsAccessible);
}

void ListView::ensureCounts()
{
    if (m_countsValid)
        return;
    m_countsValid = true;
    m_counts.clear();
    m_toCome.clear();
    const int sections = std::max(0, sectionCountOfDataSource());
    m_counts.reserve(size_t(sections));
    m_toCome.reserve(size_t(sections));
    for (int s = 0; s < sections; ++s) {
        m_counts.push_back(std::max(0, cellCountOfDataSource(s)));
        m_toCome.push_back(std::max(0, cellsToComeOfDataSource(s)));
    }
}

int ListView::numberOfCellsToCome()
{
    ensureCounts();
    int toCome = 0;
    for (int n : m_toCome)
        toCome += n;
    return toCome;
}

void ListView::cellsToComeChanged()
{
    if (!m_countsValid)
        return;
    for (size_t s = 0; s < m_toCome.size(); ++s)
        m_toCome[s] = std::max(0, cellsToComeOfDataSource(int(s)));
    cellsArrived();
}

int ListView::numberOfSections()
{
    ensureCounts();
    return int(m_counts.size());
}

int ListView::numberOfCells(int section)
{
    ensureCounts();
    return section >= 0 && size_t(section) < m_counts.size() ? m_counts[size_t(section)] : 0;
}

void ListView::recordChange(const std::function<void(UpdateBatch &)> &record)
{
    recordInBatch(*this, m_batch, record);
}

void ListView::insertSections(const QList<int> &sections)
{
    recordChange([&](UpdateBatch &batch) { batch.insertSections(sections); });
}

void ListView::deleteSections(const QList<int> &sections)
{
    recordChange([&](UpdateBatch &batch) { batch.deleteSections(sections); });
}

void ListView::reloadSections(const QList<int> &sections)
{
    recordChange([&](UpdateBatch &batch) { batch.reloadSections(sections); });
}

void ListView::performBatchUpdates(const std::function<void()> &updates, std::function<void(bool)> completion)
{
    if (m_batch) {
        joinOuterBatch(this, updates, std::move(completion));
        return;
    }
    // The counts before the model changes.
    ensureCounts();
    m_batch = std::make_unique<UpdateBatch>();
    ++m_updateDepth;
    if (updates)
        updates();
    --m_updateDepth;
    std::unique_ptr<UpdateBatch> batch = std::move(m_batch);
    applyBatch(*batch, std::move(completion));
}

ListView *ListView::of(const QWidget *cell)
{
    for (QWidget *w = cell ? cell->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *list = qobject_cast<ListView *>(w))
            return list;
    }
    return nullptr;
}

QString ListView::className(const QMetaObject &meta)
{
    QString name = QString::fromLatin1(meta.className());
    const int colon = name.lastIndexOf(QLatin1Char(':'));
    return colon >= 0 ? name.mid(colon + 1) : name;
}

void ListView::activateCell(const QWidget *cell)
{
    if (const std::optional<IndexPath> ip = indexPathOfCell(cell))
        activateAt(*ip);
}

bool ListView::showActionsOfCell(const QWidget *cell)
{
    const std::optional<IndexPath> ip = indexPathOfCell(cell);
    return ip && showActionsAt(*ip);
}

bool ListView::isCellSelected(const QWidget *cell) const
{
    const std::optional<IndexPath> ip = indexPathOfCell(cell);
    return ip && m_selection.isSelected(*ip);
}

bool ListView::isCellChoosable(const QWidget *cell) const
{
    return choosesCells() && !isDimmed(cell);
}

bool ListView::isCellCheckable(const QWidget *cell) const
{
    return choosesSeveral() && !isDimmed(cell);
}

bool ListView::isCellDimmed(const QWidget *cell) const
{
    return isDimmed(cell);
}

bool ListView::isCellFocused(const QWidget *cell) const
{
    const std::optional<IndexPath> ip = indexPathOfCell(cell);
    return ip && m_selection.isHighlighted(*ip) && hasFocus();
}

QList<QWidget *> ListView::childrenInReadingOrder() const
{
    QList<QWidget *> all;
    for (QObject *child : children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (w && !w->isWindow() && !w->isHidden())
            all.append(w);
    }
    std::stable_sort(all.begin(), all.end(), [](const QWidget *a, const QWidget *b) {
        const QRect ra = a->geometry();
        const QRect rb = b->geometry();
        return ra.top() != rb.top() ? ra.top() < rb.top() : ra.left() < rb.left();
    });
    return all;
}

void ListView::moveKeyboardTo(const IndexPath &indexPath)
{
    layoutIfNeeded();
    const CellSelection::KeyboardItems items = keyboardItems();
    const std::optional<int> index = items.indexOf(indexPath);
    if (!index)
        return;
    scrollRectToVisible(items.frameAt(*index), false);
    layoutIfNeeded();
    // The row's widget may be the one that stood there before the reload: a screen reader that
    // still holds it as the focus would not read it again, changed as it is.
    renewAccessibleOf(cellWidgetAt(indexPath));
    m_selection.setHighlighted(indexPath);
}

void ListView::orderTabStops()
{
    QList<QPointer<QWidget>> stops;
    for (QWidget *cell : childrenInReadingOrder()) {
        QList<QWidget *> inCell;
        for (QWidget *w : cell->findChildren<QWidget *>()) {
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(cell) && !w->focusProxy())
                inCell.append(w);
        }
        std::stable_sort(inCell.begin(), inCell.end(), [cell](const QWidget *a, const QWidget *b) {
            const QPoint pa = a->mapTo(cell, QPoint());
            const QPoint pb = b->mapTo(cell, QPoint());
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        for (QWidget *w : inCell)
            stops.append(w);
    }
    if (stops == m_tabStops)
        return;
    m_tabStops = stops;
    QWidget *previous = this;
    for (QWidget *w : std::as_const(stops)) {
        QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

QWidget *ListView::focusedCell() const
{
    const std::optional<IndexPath> ip = m_selection.highlighted();
    return ip && hasFocus() ? cellWidgetAt(*ip) : nullptr;
}

// The accessible children: a row for every cell, in order (the cell's widget when it shows), or,
// with no row, the list's other shown widgets in reading order. A row's index is its place in the
// whole list.
struct ListView::AccessibleChildren
{
    int rows = 0;
    std::map<int, QWidget *> cells;
    std::vector<QWidget *> others;

    int count() const { return rows + int(others.size()); }
};

ListView::AccessibleChildren ListView::accessibleChildren()
{
    ensureCounts();
    AccessibleChildren children;
    const QList<QWidget *> shown = childrenInReadingOrder();
    if (!holdsRowsOutOfView()) {
        // Only what shows is known here: while every row shows, it all stands in the list in
        // reading order. Otherwise whatever stands as a list item (the rows, and section words
        // drawn as cells) is a row, in reading order, so that it stands apart with them; other
        // widgets stay among the others.
        if (showsEveryRow()) {
            children.others.assign(shown.begin(), shown.end());
            return children;
        }
        for (QWidget *widget : shown) {
            if (dynamic_cast<ListItemAccessible *>(QAccessible::queryAccessibleInterface(widget)))
                children.cells[children.rows++] = widget;
            else
                children.others.push_back(widget);
        }
        return children;
    }
    std::vector<int> starts;
    starts.reserve(m_counts.size());
    for (size_t s = 0; s < m_counts.size(); ++s) {
        starts.push_back(children.rows);
        children.rows += m_counts[s] + m_toCome[s];
    }
    for (QWidget *widget : shown) {
        const std::optional<IndexPath> ip = indexPathOfCell(widget);
        if (ip && ip->section >= 0 && size_t(ip->section) < m_counts.size() && ip->item >= 0
            && ip->item < m_counts[size_t(ip->section)])
            children.cells[starts[size_t(ip->section)] + ip->item] = widget;
        else
            children.others.push_back(widget);
    }
    // Screen readers give a row's place and the list's length by counting every child of the
    // list: a footer, a background or a cell on its way out among them makes "where am I" in a
    // folder of five say "2 of 7". Such words and pictures stand for the list only while it holds
    // no row; what the keyboard can reach (a row's action buttons) stays.
    if (children.rows > 0)
        std::erase_if(children.others, [](const QWidget *widget) { return !reachableByKeyboard(widget); });
    return children;
}

int ListView::numberOfAccessibleRows()
{
    if (!holdsRowsOutOfView())
        return accessibleChildren().rows;
    ensureCounts();
    int rows = 0;
    for (size_t s = 0; s < m_counts.size(); ++s)
        rows += m_counts[s] + m_toCome[s];
    return rows;
}

bool ListView::holdsAccessibleRowsApart()
{
    // Rows known only while they show are no count of the list's rows once some do not: screen
    // readers would say the number on screen, so they too stand apart and the list is said
    // without one.
    if (!holdsRowsOutOfView())
        return !showsEveryRow();
    return numberOfAccessibleRows() > kCountedRows;
}

bool ListView::showsEveryRow()
{
    ensureCounts();
    const qsizetype rows = std::accumulate(m_counts.begin(), m_counts.end(), qsizetype(0));
    return shownIndexPaths().size() >= rows;
}

int ListView::accessibleChildCount()
{
    const AccessibleChildren children = accessibleChildren();
    return holdsAccessibleRowsApart() ? 1 + int(children.others.size()) : children.count();
}

QAccessibleInterface *ListView::accessibleChild(int index)
{
    const AccessibleChildren children = accessibleChildren();
    const bool apart = holdsAccessibleRowsApart();
    const int rows = apart ? 1 : children.rows;
    if (index < 0 || index >= rows + int(children.others.size()))
        return nullptr;
    if (index >= rows)
        return QAccessible::queryAccessibleInterface(children.others[size_t(index - rows)]);
    return apart ? rowsAccessible() : accessibleRowIn(children, index);
}

int ListView::indexOfAccessibleChild(const QAccessibleInterface *child)
{
    if (!child)
        return -1;
    const AccessibleChildren children = accessibleChildren();
    const bool apart = holdsAccessibleRowsApart();
    if (apart && m_rowsAccessible && child == QAccessible::accessibleInterface(m_rowsAccessible))
        return 0;
    QObject *object = child->object();
    for (size_t i = 0; object && i < children.others.size(); ++i) {
        if (children.others[i] == object)
            return (apart ? 1 : children.rows) + int(i);
    }
    return apart ? -1 : indexOfAccessibleRowIn(children, child);
}

QAccessibleInterface *ListView::accessibleParentOfRows()
{
    if (holdsAccessibleRowsApart())
        return rowsAccessible();
    return QAccessible::queryAccessibleInterface(this);
}

QAccessibleInterface *ListView::accessibleRow(int index)
{
    return accessibleRowIn(accessibleChildren(), index);
}

int ListView::indexOfAccessibleRow(const QAccessibleInterface *child)
{
    return child ? indexOfAccessibleRowIn(accessibleChildren(), child) : -1;
}

QAccessibleInterface *ListView::accessibleRowIn(const AccessibleChildren &children, int index)
{
    if (index < 0 || index >= children.rows)
        return nullptr;
    if (const auto cell = children.cells.find(index); cell != children.cells.end())
        return QAccessible::queryAccessibleInterface(cell->second);
    return rowAccessible(index);
}

int ListView::indexOfAccessibleRowIn(const AccessibleChildren &children, const QAccessibleInterface *child)
{
    if (!child)
        return -1;
    if (const auto *row = dynamic_cast<const ListRowAccessible *>(child)) {
        // A row whose cell shows now is found as its cell widget.
        const bool stands = row->list() == this && row->row() < children.rows && !children.cells.count(row->row());
        return stands ? row->row() : -1;
    }
    QObject *object = child->object();
    for (const auto &[row, cell] : children.cells) {
        if (cell == object)
            return row;
    }
    return -1;
}

QAccessibleInterface *ListView::rowsAccessible()
{
    if (QAccessibleInterface *made = m_rowsAccessible ? QAccessible::accessibleInterface(m_rowsAccessible) : nullptr)
        return made;
    auto *made = new ListRowsAccessible(this);
    m_rowsAccessible = QAccessible::registerAccessibleInterface(made);
    return made;
}

QAccessibleInterface *ListView::rowAccessible(int row)
{
    if (const auto found = m_rowAccessibles.find(row); found != m_rowAccessibles.end()) {
        if (QAccessibleInterface *made = QAccessible::accessibleInterface(found->second.id))
            return made;
        m_rowAccessibles.erase(found);
    }
    auto *made = new ListRowAccessible(this, row);
    const quint64 serial = ++m_rowAccessiblesCount;
    m_rowAccessibles[row] = { QAccessible::registerAccessibleInterface(made), serial };
    m_rowAccessiblesMade.emplace_back(row, serial);
    while (m_rowAccessiblesMade.size() > kRowAccessiblesKept) {
        const auto [oldRow, oldSerial] = m_rowAccessiblesMade.front();
        m_rowAccessiblesMade.pop_front();
        const auto old = m_rowAccessibles.find(oldRow);
        if (old == m_rowAccessibles.end() || old->second.made != oldSerial)
            continue;
        QAccessible::deleteAccessibleInterface(old->second.id);
        m_rowAccessibles.erase(old);
    }
    return made;
}

void ListView::deleteRowAccessibles()
{
    for (const auto &[row, made] : m_rowAccessibles)
        QAccessible::deleteAccessibleInterface(made.id);
    m_rowAccessibles.clear();
    m_rowAccessiblesMade.clear();
}

void ListView::renewAccessibleOf(QWidget *cell)
{
    // Without an assistive technology listening nobody holds the old object.
    if (!cell || !QAccessible::isActive())
        return;
    if (QAccessibleInterface *item = QAccessible::queryAccessibleInterface(cell))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(item));
}

void ListView::moveHighlightTo(const CellSelection::KeyboardItems &items, int index)
{
    scrollRectToVisible(items.frameAt(index), false);
    layoutIfNeeded();
    m_selection.setHighlighted(items.indexPathAt(index));
}

void ListView::cellsArrived()
{
    if (!m_waitingForLastCell || numberOfCellsToCome() > 0)
        return;
    m_waitingForLastCell = false;
    const CellSelection::KeyboardItems items = keyboardItems();
    if (items.count() > 0)
        moveHighlightTo(items, items.count() - 1);
}

void ListView::stopWaitingForLastCell()
{
    if (!std::exchange(m_waitingForLastCell, false))
        return;
    fetchCellsToComeOfDataSource(false);
}

void ListView::forgetCells()
{
    stopWaitingForLastCell();
    deleteRowAccessibles();
}

void ListView::keepHighlight(const IndexPath &indexPath)
{
    const bool taking = std::exchange(m_takingFocus, true);
    m_selection.setHighlighted(indexPath);
    m_takingFocus = taking;
}

void ListView::showFocusAt(const IndexPath &indexPath, bool highlighted)
{
    QWidget *cell = cellWidgetAt(indexPath);
    if (!cell)
        return;
    ListKeyboard::showFocus(cell, highlighted && hasFocus());
    if (highlighted && hasFocus() && !m_takingFocus)
        sayFocused(cell);
}

void ListView::sayFocused(QWidget *cell)
{
    // The row the keyboard stands on is the focus to a screen reader: without this event it
    // hears of the list alone and says nothing as the rows go by.
    if (cell->isHidden())
        return;
    if (QAccessibleInterface *item = QAccessible::queryAccessibleInterface(cell)) {
        QAccessibleEvent event(item, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

void ListView::sayFocusedAfterTheList()
{
    // Qt tells of the list taking the focus only once the focus-in event has been handled: the
    // row follows it, so that a screen reader says the list ("List with 7 items."), then the row.
    QPointer<ListView> guard(this);
    QTimer::singleShot(0, this, [guard] {
        if (guard)
            if (QWidget *cell = guard->focusedCell())
                sayFocused(cell);
    });
}

void ListView::sayStateOf(const IndexPath &indexPath)
{
    QWidget *cell = cellWidgetAt(indexPath);
    if (!cell || cell->isHidden())
        return;
    QAccessibleInterface *item = QAccessible::queryAccessibleInterface(cell);
    if (!item)
        return;
    QAccessible::State changed;
    changed.selected = true;
    changed.checked = isCellCheckable(cell);
    QAccessibleStateChangeEvent event(item, changed);
    QAccessible::updateAccessibility(&event);
    // Screen readers take a state that changes under the focus as a property, and say nothing
    // of it (Orca 43 through Qt's bridge): the row the keyboard stands on is told of again, as a
    // new focus, so that it is read with its new state ("Bravo, checked").
    if (cell == focusedCell() && isCellCheckable(cell)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(item));
        sayFocused(cell);
    }
}

void ListView::keyPressEvent(QKeyEvent *event)
{
    m_awaitingFirstCell = false;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const std::optional<IndexPath> highlighted = m_selection.highlighted();
    // The desktop's context-menu keys show the highlighted cell's actions, as its own button does.
    const bool menu = (event->key() == Qt::Key_Menu && modifiers == Qt::NoModifier)
        || (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
    if (menu && highlighted && showActionsAt(*highlighted)) {
        event->accept();
        return;
    }
    // Space does what Return does: opens the cell, or in a list that chooses several, toggles it.
    if (event->key() == Qt::Key_Space && modifiers == Qt::NoModifier && highlighted) {
        event->accept();
        activateAt(*highlighted);
        return;
    }
    // End in a list whose data source has cells still to come waits for them: the list goes to
    // the last cell once they are in, not to the last one served so far.
    if (event->key() == Qt::Key_End && modifiers == Qt::NoModifier && numberOfCellsToCome() > 0) {
        event->accept();
        m_waitingForLastCell = true;
        fetchCellsToComeOfDataSource(true);
        return;
    }
    const bool used = m_selection.keyPress(
        event, keyboardItems(), height() - adjustedContentInset().vertical(),
        [this](const IndexPath &ip) { activateAt(ip); },
        [this](const QRectF &frame) {
            scrollRectToVisible(frame, false);
            layoutIfNeeded();
        });
    if (used)
        stopWaitingForLastCell();
    else
        ScrollView::keyPressEvent(event);
}

void ListView::focusInEvent(QFocusEvent *event)
{
    ScrollView::focusInEvent(event);
    // Coming back to the list (a sheet closed over it, Tab or a screen gone) says where the
    // keyboard stands, as moving there does.
    sayFocusedAfterTheList();
    m_takingFocus = true;
    showFocusOfHighlight();
    m_takingFocus = false;
    // Come by the keyboard, the list shows where it stands: on its selected cell, else on the
    // first cell in view.
    if (m_selection.highlighted() || event->reason() == Qt::MouseFocusReason || !ListKeyboard::lastInputWasKeyboard())
        return;
    layoutIfNeeded();
    std::optional<IndexPath> start;
    if (!m_selection.selected().empty() && cellWidgetAt(*m_selection.selected().begin()))
        start = *m_selection.selected().begin();
    if (!start) {
        const QList<IndexPath> shown = shownIndexPaths();
        if (shown.isEmpty()) {
            m_awaitingFirstCell = true;
            return;
        }
        start = shown.first();
    }
    m_takingFocus = true;
    m_selection.setHighlighted(start);
    m_takingFocus = false;
}

void ListView::highlightFirstCellIfAwaited()
{
    if (!m_awaitingFirstCell || !hasFocus() || m_selection.highlighted())
        return;
    const QList<IndexPath> shown = shownIndexPaths();
    if (shown.isEmpty())
        return;
    m_awaitingFirstCell = false;
    m_selection.setHighlighted(shown.first());
}

void ListView::focusOutEvent(QFocusEvent *event)
{
    m_awaitingFirstCell = false;
    ScrollView::focusOutEvent(event);
    stopWaitingForLastCell();
    showFocusOfHighlight();
}

void ListView::showFocusOfHighlight()
{
    if (const std::optional<IndexPath> ip = m_selection.highlighted())
        showFocusAt(*ip, true);
}

} // namespace tarnik
