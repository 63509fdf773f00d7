/*
 * Lays out a fixed-height strip of bar button items from left to right. setItems rebuilds one view
 * per item: a BarButton for button items, the item's own widget for custom-view items, and nothing
 * for spaces. m_items and m_views are parallel lists, so index i in one always belongs with index
 * i in the other. relayout places the views and runs again on resize, show, layout requests and
 * whenever a button's item changes. A tint change rebuilds every button from the current items.
 */
#include "Platform/UI/Toolbar.h"

#include "Platform/UI/BarButton.h"
#include "Platform/UI/BarButtonItem.h"

#include <QEvent>
#include <QPainter>

namespace tarnik {

Toolbar::Toolbar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Toolbar"));
    setFixedHeight(kHeight);
}

void Toolbar::setItems(const QList<BarButtonItem *> &items)
{
    // Buttons are the toolbar's own; custom views belong to their items.
    for (QWidget *w : std::as_const(m_views)) {
        // Buttons made here are deleted later from the event loop; a custom view is only hidden,
        // and only while it is still parented here, because its item keeps it.
        if (qobject_cast<BarButton *>(w))
            w->deleteLater();
        else if (w && w->parentWidget() == this)
            w->hide();
    }
    // Both lists are cleared together so the loop below can append to them in step.
    m_views.clear();
    m_items.clear();
    for (BarButtonItem *item : items) {
        m_items.append(item);
        QWidget *view = nullptr;
        if (item->kind() == BarButtonItem::Kind::button) {
            auto *button = new BarButton(item, this);
            button->setFallbackColor(m_tint);
            // After the button took the new title (it connected first): room for it.
            connect(item, &BarButtonItem::changed, button, [this] { relayout(); });
            view = button;
        } else if (item->kind() == BarButtonItem::Kind::customView && item->customView()) {
            view = item->customView();
            view->setParent(this);
            item->setView(view);
        }
        if (view)
            view->show();
        // Null is appended for spaces and for custom-view items without a view, so m_views stays
        // aligned with m_items.
        m_views.append(view);
    }
    relayout();
}

QList<BarButtonItem *> Toolbar::items() const
{
    QList<BarButtonItem *> out;
    // Entries are QPointers, so an item destroyed since setItems reads as null and is left out.
    for (const auto &item : m_items) {
        if (item)
            out.append(item);
    }
    return out;
}

void Toolbar::setTintColor(const QColor &color)
{
    m_tint = color;
    // Rebuilding makes new buttons that take m_tint as their fallback color; the old buttons are
    // deleted by setItems.
    setItems(items());
}

void Toolbar::relayout()
{
    // First pass sums the width nothing can share: 8 px margins at both ends, each fixed space's
    // width, and each view's hinted width plus an 8 px gap.
    int fixed = 16;
    int flexible = 0;
    for (int i = 0; i < m_items.size(); ++i) {
        BarButtonItem *item = m_items[i];
        if (!item)
            continue;
        if (item->kind() == BarButtonItem::Kind::flexibleSpace)
            ++flexible;
        else if (item->kind() == BarButtonItem::Kind::fixedSpace)
            fixed += item->width();
        else if (m_views[i])
            fixed += m_views[i]->sizeHint().width() + 8;
    }
    const int spare = std::max(0, width() - fixed);
    // Integer division, so remainder pixels stay unused. With a 320 px bar, two 60 px buttons
    // around one flexible space: fixed = 16+68+68 = 152, spare = 168, each = 168.
    const int each = flexible ? spare / flexible : 0;
    // Second pass places views; continuing the example, the buttons land at x = 8 and x = 244,
    // ending at 304.
    int x = 8;
    for (int i = 0; i < m_items.size(); ++i) {
        BarButtonItem *item = m_items[i];
        if (!item)
            continue;
        if (item->kind() == BarButtonItem::Kind::flexibleSpace) {
            x += each;
        } else if (item->kind() == BarButtonItem::Kind::fixedSpace) {
            x += item->width();
        } else if (QWidget *w = m_views[i]) {
            const QSize s = w->sizeHint();
            // Each view keeps its hinted size and is centered vertically in the bar.
            w->setGeometry(x, (height() - s.height()) / 2, s.width(), s.height());
            x += s.width() + 8;
        }
    }
}

bool Toolbar::event(QEvent *event)
{
    // A button whose title changed ("Delete" to "Delete All") asks for new room: it gets it, where
    // it would otherwise keep its first width and show its new title cut at both ends.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
        relayout();
    return QWidget::event(event);
}

void Toolbar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void Toolbar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A translucent light fill with a one-pixel dark line along the top edge.
    p.fillRect(rect(), QColor(248, 248, 248, 235));
    p.fillRect(QRect(0, 0, width(), 1), QColor(0, 0, 0, 60));
}

} // namespace tarnik
