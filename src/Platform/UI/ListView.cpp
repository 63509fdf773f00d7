#include "Platform/UI/ListView.h"

#include "Platform/UI/BatchUpdateAnimation.h"
#include "Platform/UI/ListItemAccessible.h"
#include "Platform/UI/ListKeyboard.h"
#include "Platform/UI/UpdateBatch.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <mutex>

namespace tarnik {

namespace {

// A list reads its children in the order they are shown. The pool hands cell widgets out in
// whatever order they came back, so the order they were made in says nothing about where they
// stand: after a reload the rows would be read bottom to top.
class ListViewAccessible : public QAccessibleWidget
{
public:
    explicit ListViewAccessible(ListView *list)
        : QAccessibleWidget(list, QAccessible::List)
    {
    }
    int childCount() const override { return int(children().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> all = children();
        return index >= 0 && index < all.size() ? QAccessible::queryAccessibleInterface(all.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child || !child->object() || !child->object()->isWidgetType())
            return -1;
        return int(children().indexOf(static_cast<QWidget *>(child->object())));
    }

    QAccessibleInterface *focusChild() const override
    {
        auto *list = static_cast<ListView *>(widget());
        if (QWidget *cell = list->focusedCell())
            return QAccessible::queryAccessibleInterface(cell);
        return QAccessibleWidget::focusChild();
    }

private:
    // Only what shows: the pool's spare cells (and those of a layout left behind) are hidden
    // copies a screen reader would count and read.
    QList<QWidget *> children() const { return static_cast<ListView *>(widget())->childrenInReadingOrder(); }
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

ListView::~ListView() = default;

void ListView::ensureCounts()
{
    if (m_countsValid)
        return;
    m_countsValid = true;
    m_counts.clear();
    const int sections = std::max(0, sectionCountOfDataSource());
    m_counts.reserve(size_t(sections));
    for (int s = 0; s < sections; ++s)
        m_counts.push_back(std::max(0, cellCountOfDataSource(s)));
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
    if (QWidget *cell = cellWidgetAt(indexPath))
        if (QAccessibleInterface *item = QAccessible::queryAccessibleInterface(cell))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(item));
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
    const bool used = m_selection.keyPress(
        event, keyboardItems(), height() - adjustedContentInset().vertical(),
        [this](const IndexPath &ip) { activateAt(ip); },
        [this](const QRectF &frame) {
            scrollRectToVisible(frame, false);
            layoutIfNeeded();
        });
    if (!used)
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
        if (shown.isEmpty())
            return;
        start = shown.first();
    }
    m_takingFocus = true;
    m_selection.setHighlighted(start);
    m_takingFocus = false;
}

void ListView::focusOutEvent(QFocusEvent *event)
{
    ScrollView::focusOutEvent(event);
    showFocusOfHighlight();
}

void ListView::showFocusOfHighlight()
{
    if (const std::optional<IndexPath> ip = m_selection.highlighted())
        showFocusAt(*ip, true);
}

} // namespace tarnik
