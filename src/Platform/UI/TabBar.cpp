/*
 * Draws a row of equal-width tabs from a list of items and turns clicks and arrow keys into
 * itemTapped requests; it never changes its own selection from input. The owner answers by calling
 * setSelectedIndex(), which repaints and tells screen readers which tab lost and which gained the
 * selection. The accessibility side is a bar interface that lazily creates one registered
 * interface per tab index. Each tab interface reads the bar's items and selection, so only
 * selection and focus changes need events. Items are held weakly and repaint the bar when they
 * change.
 */
#include "Platform/UI/TabBar.h"

#include "Platform/UI/ListKeyboard.h"
#include "Platform/UI/TabBarItem.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <mutex>
#include <optional>

namespace tarnik {

namespace {

// One page tab of the bar, named by its item's title; pressing it taps the tab. The selected tab
// is the focused one while the bar has the keyboard.
class TabAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    // The interface keeps only an index, not an item, so it always describes whatever item is at
    // that position.
    TabAccessible(TabBar *bar, int index)
        : m_bar(bar)
        , m_index(index)
    {
    }
    // False once the bar is destroyed (the pointer clears) or the item list has shrunk below this
    // index.
    bool isValid() const override { return m_bar && m_index < m_bar->items().size(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_bar); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !isValid())
            return {};
        // A deleted item still counts in items() as a null entry, so the null check is needed.
        TabBarItem *item = m_bar->items().at(m_index);
        return item ? item->title() : QString();
    }
    void setText(QAccessible::Text, const QString &) override { }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = m_bar->itemRect(m_index);
        // Screen readers expect screen coordinates, so the item's widget-local rect is moved to
        // global.
        return QRect(m_bar->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.selectable = true;
        s.focusable = true;
        s.selected = isValid() && m_bar->selectedIndex() == m_index;
        // Only the selected tab reports focus, and only while the bar itself holds keyboard focus.
        s.focused = s.selected && m_bar->hasFocus();
        s.invisible = !m_bar || !m_bar->isVisible();
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override { return { pressAction() }; }
    void doAction(const QString &name) override
    {
        // Emits the same request as a click, leaving the selection to whoever handles itemTapped.
        if (name == pressAction() && isValid())
            Q_EMIT m_bar->itemTapped(m_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<TabBar> m_bar;
    int m_index;
};

class TabBarAccessible : public QAccessibleWidget
{
public:
    explicit TabBarAccessible(TabBar *bar)
        : QAccessibleWidget(bar, QAccessible::PageTabList)
    {
    }
    ~TabBarAccessible() override
    {
        // The tab interfaces were registered by child(), so this interface removes them; the
        // registry owns them until then.
        for (QAccessible::Id id : std::as_const(m_ids))
            QAccessible::deleteAccessibleInterface(id);
    }
    int childCount() const override { return int(bar()->items().size()); }
    QAccessibleInterface *child(int index) const override
    {
        // Also catches a selected index of -1, so callers may pass selectedIndex() unchecked.
        if (index < 0 || index >= childCount())
            return nullptr;
        // Interfaces are made on demand for every index up to the one asked for: asking for child
        // 2 first creates tabs 0, 1 and 2, keeping m_ids position-aligned.
        while (m_ids.size() <= index) {
            auto *tab = new TabAccessible(bar(), int(m_ids.size()));
            m_ids.append(QAccessible::registerAccessibleInterface(tab));
        }
        return QAccessible::accessibleInterface(m_ids.at(index));
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (int i = 0; i < m_ids.size(); ++i) {
            // Linear search over the registered ids; a tab not yet created is never found.
            if (QAccessible::accessibleInterface(m_ids.at(i)) == child)
                return i;
        }
        return -1;
    }
    QAccessibleInterface *focusChild() const override
    {
        // Points screen readers at the selected tab whenever the bar has focus.
        return bar()->hasFocus() ? child(bar()->selectedIndex()) : nullptr;
    }

private:
    TabBar *bar() const { return static_cast<TabBar *>(widget()); }
    mutable QList<QAccessible::Id> m_ids;
};

QAccessibleInterface *tabBarFactory(const QString &className, QObject *object)
{
    // Matches the meta-object class name of TabBar and gives widgets of that class the custom
    // interface.
    if (className == QLatin1String("tarnik::TabBar") && object && object->isWidgetType())
        return new TabBarAccessible(static_cast<TabBar *>(object));
    return nullptr;
}

} // namespace

TabBar::TabBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabBar"));
    setFixedHeight(kHeight);
    // Reached with Tab only: a click chooses a tab without leaving a focus ring behind.
    setFocusPolicy(Qt::TabFocus);
    static std::once_flag installed;
    // The factory is global to the process, so it is installed once by whichever bar is built
    // first.
    std::call_once(installed, [] { QAccessible::installFactory(&tabBarFactory); });
}

void TabBar::setItems(const QList<TabBarItem *> &items)
{
    // Old items are held by QPointer, so ones already deleted show up as null and are skipped.
    for (const auto &item : std::as_const(m_items)) {
        if (item)
            disconnect(item, nullptr, this, nullptr);
    }
    m_items.clear();
    for (TabBarItem *item : items) {
        m_items.append(item);
        // Any change to an item only repaints the bar; qOverload<> picks the argument-free
        // update().
        connect(item, &TabBarItem::changed, this, qOverload<>(&QWidget::update));
    }
    // Lets a subclass adjust insets and offsets for the new items before the repaint.
    layoutItems();
    update();
}

QList<TabBarItem *> TabBar::items() const
{
    QList<TabBarItem *> out;
    for (const auto &item : m_items)
        out.append(item);
    return out;
}

void TabBar::setSelectedIndex(int index)
{
    const int before = m_selected;
    m_selected = index;
    // Repaints even when the index is unchanged, so a caller can force a redraw this way.
    update();
    if (before == index)
        return;
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(this);
    if (!bar)
        return;
    QAccessible::State selected;
    selected.selected = true;
    // Both the old and the new tab get a state change; an index of -1 or one past the items has no
    // child and is skipped.
    for (int i : { before, index }) {
        if (QAccessibleInterface *tab = bar->child(i)) {
            QAccessibleStateChangeEvent event(tab, selected);
            QAccessible::updateAccessibility(&event);
        }
    }
    // Moving the selection while the bar has focus also moves the reader's focus to the new tab.
    sayFocusedTab();
}

void TabBar::sayFocusedTab()
{
    // The keyboard is on the selected tab: a screen reader names the tab that took it, not only
    // the bar.
    if (!hasFocus())
        return;
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(this);
    // m_selected may be -1, for which child() returns no tab and nothing is announced.
    if (QAccessibleInterface *tab = bar ? bar->child(m_selected) : nullptr) {
        QAccessibleEvent event(tab, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

void TabBar::setBarTintColor(const QColor &color)
{
    m_barTint = color;
    update();
}

QRect TabBar::itemRect(int index) const
{
    if (m_items.isEmpty() || index < 0 || index >= m_items.size())
        return {};
    // Integer division gives equal widths with the remainder unclaimed at the right: 376 px over 5
    // items is 75 px each, and item 2 starts at 150.
    const int w = width() / int(m_items.size());
    return QRect(index * w, 0, w, height());
}

void TabBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutItems();
}

void TabBar::mousePressEvent(QMouseEvent *event)
{
    // Taking the press is what brings the release here.
    event->accept();
}

void TabBar::mouseReleaseEvent(QMouseEvent *event)
{
    for (int i = 0; i < m_items.size(); ++i) {
        // Only the release position counts, so a press on one tab released on another taps the
        // second; a release past the last item taps nothing.
        if (itemRect(i).contains(event->position().toPoint())) {
            Q_EMIT itemTapped(i);
            return;
        }
    }
}

void TabBar::keyPressEvent(QKeyEvent *event)
{
    const int count = int(m_items.size());
    std::optional<int> target;
    // The keypad flag is masked off so keypad arrows and Home/End work like the main keys; any
    // other modifier leaves the key to the base class.
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && count > 0) {
        switch (event->key()) {
        case Qt::Key_Left:
            // Clamped at the ends; with no selection (-1), Left and Right both land on tab 0.
            target = std::max(0, m_selected - 1);
            break;
        case Qt::Key_Right:
            target = std::min(count - 1, m_selected + 1);
            break;
        case Qt::Key_Home:
            target = 0;
            break;
        case Qt::Key_End:
            target = count - 1;
            break;
        default:
            break;
        }
    }
    if (!target) {
        // Unhandled keys go to the base class so they can propagate.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // Accepted but not emitted when already at the target, e.g. Left on the first tab, so the key
    // does not leak to the parent.
    if (*target != m_selected)
        Q_EMIT itemTapped(*target);
}

void TabBar::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Repaints so the focus ring on the selected tab appears.
    update();
    // Qt tells of the bar taking the focus once this returns: the tab follows it, so that a
    // screen reader says the bar, then the tab.
    QTimer::singleShot(0, this, &TabBar::sayFocusedTab);
}

void TabBar::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void TabBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_barTint);
    // A one-pixel translucent dark line along the top edge separates the bar from the content.
    p.fillRect(QRect(0, 0, width(), 1), QColor(0, 0, 0, 80));
    for (int i = 0; i < m_items.size(); ++i) {
        TabBarItem *item = m_items[i];
        if (!item)
            continue;
        const bool selected = i == m_selected;
        const QRect r = itemRect(i);
        const TextAttributes attributes
            = item->titleTextAttributes(selected ? ControlState::selected : ControlState::normal);
        const QColor color
            = attributes.foregroundColor.value_or(selected ? QColor(Qt::white) : QColor(0x99, 0x99, 0x99));
        const QIcon icon = selected ? item->selectedImage() : item->image();
        const QMargins insets = item->imageInsets();
        // A 24 x 24 icon box centred in the item and 5 px from its top; a left inset moves it
        // right and a right inset moves it left.
        const QRect iconRect(r.center().x() - 12 + insets.left() - insets.right(), r.top() + 5 + insets.top(), 24, 24);
        if (!icon.isNull())
            icon.paint(&p, iconRect, Qt::AlignCenter, selected ? QIcon::Selected : QIcon::Normal);
        else {
            // Without an image, a dot in the item's colour keeps the tab visible.
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(iconRect.center(), 4, 4);
        }
        const QPointF offset = item->titlePositionAdjustment();
        QFont f = attributes.font.value_or(font());
        // Titles are 80% of the font with a 7 pt floor: 13 pt becomes 10.4 pt. A font sized in
        // pixels reports -1 points and so also gets 7 pt.
        f.setPointSizeF(std::max(7.0, f.pointSizeF() * 0.8));
        p.setFont(f);
        p.setPen(color);
        p.drawText(
            QRect(r.left(), r.top() + 31, r.width(), 16).translated(offset.toPoint()), Qt::AlignCenter, item->title());
        if (!item->badgeValue().isEmpty()) {
            p.setBrush(QColor(0xc4, 0, 0));
            p.setPen(Qt::white);
            // A 16 px circle overlapping the icon's top-right corner.
            const QRect badge(iconRect.right() - 4, iconRect.top() - 4, 16, 16);
            p.drawEllipse(badge);
            p.drawText(badge, Qt::AlignCenter, item->badgeValue());
        }
        // The ring shows where the keyboard is; a window that merely became active shows none.
        if (selected && hasFocus() && ListKeyboard::lastInputWasKeyboard()) {
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
            p.setBrush(Qt::NoBrush);
            // Inset from the item rect by half-pixel amounts so the 1.5 px pen lands on pixel
            // edges.
            p.drawRoundedRect(QRectF(r).adjusted(6.5, 3.5, -6.5, -3.5), 8, 8);
            p.restore();
        }
    }
}

} // namespace tarnik
