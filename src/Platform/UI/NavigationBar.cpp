/*
 * Builds the bar's widgets from the top navigation item whenever something about them changes.
 * setItems connects the top item's changed signal to rebuild, and the tint, bar style and
 * title-attribute setters rebuild too, while translucency, bar tint, images and shadow only
 * repaint. rebuild replaces the buttons, moves a focused button's keyboard onto its replacement,
 * sets the title label and then calls relayout. relayout places left widgets from the left edge
 * and right ones from the right edge, and centres the title between them; it runs again on resize,
 * show and layout requests. paintEvent draws the background and the bottom line.
 */
#include "Platform/UI/NavigationBar.h"

#include "Platform/UI/BarButton.h"
#include "Platform/UI/BarButtonItem.h"
#include "Platform/UI/NavigationItem.h"
#include "Platform/UI/OneLineText.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>

namespace tarnik {

NavigationBar::NavigationBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("NavigationBar"));
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("NavigationBarTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    // The height is fixed; relayout centres each widget vertically within it.
    setFixedHeight(kHeight);
}

void NavigationBar::setTranslucent(bool translucent)
{
    m_translucent = translucent;
    update();
}

void NavigationBar::setTintColor(const QColor &color)
{
    m_tint = color;
    rebuild();
}

void NavigationBar::setBarTintColor(std::optional<QColor> color)
{
    m_barTint = color;
    update();
}

void NavigationBar::setBarStyle(BarStyle style)
{
    m_barStyle = style;
    rebuild();
}

void NavigationBar::setTitleTextAttributes(const TextAttributes &attributes)
{
    m_titleAttributes = attributes;
    rebuild();
}

void NavigationBar::setBackgroundImage(std::optional<QImage> image)
{
    m_background = std::move(image);
    update();
}

void NavigationBar::setShadowImage(std::optional<QImage> image)
{
    m_shadow = std::move(image);
    update();
}

void NavigationBar::setHidesShadow(bool hides)
{
    m_hidesShadow = hides;
    setProperty("hidesShadow", hides);
    update();
}

void NavigationBar::setItems(NavigationItem *top, NavigationItem *back, const QString &backTitle)
{
    // Only the top item is connected; the back item is not, so a change to its back item or title
    // shows only at the next setItems or top-item change.
    if (m_top)
        disconnect(m_top, nullptr, this, nullptr);
    m_top = top;
    m_back = back;
    m_backTitle = backTitle;
    if (top)
        connect(top, &NavigationItem::changed, this, &NavigationBar::rebuild);
    rebuild();
}

QWidget *NavigationBar::backButton() const
{
    return m_backButton;
}

QString NavigationBar::titleText() const
{
    // Empty while a title view stands in for the label, or while there is no top item.
    return m_title->isVisible() ? m_title->text() : QString();
}

void NavigationBar::rebuild()
{
    // The keyboard on a button this rebuild replaces goes on to its replacement (an Edit that
    // became Done), not down the focus chain: a screen reader then says the new button.
    auto *focused = qobject_cast<BarButton *>(QApplication::focusWidget());
    // Only a button of this bar counts; focus anywhere else is left as it is.
    if (focused && !m_left.contains(focused) && !m_right.contains(focused))
        focused = nullptr;
    const bool backFocused = focused && focused == m_backButton;
    // The item outlives the button that is about to be deleted, so the replacement is found by its
    // item; custom views are not BarButtons and are never matched.
    const QPointer<BarButtonItem> focusedItem = focused ? focused->item() : nullptr;
    // Kept so the old widgets are hidden or deleted only after the new ones exist and focus has
    // moved to them.
    const QList<QPointer<QWidget>> old = m_left + m_right;
    m_left.clear();
    m_right.clear();
    m_backButton = nullptr;
    if (m_titleView && m_titleView->parentWidget() == this)
        m_titleView->hide();
    m_titleView = nullptr;

    // Custom views are reparented into the bar and shown as they are; every other item gets a
    // BarButton of the bar's own, with the tint as its fallback colour.
    const auto makeButton = [this](BarButtonItem *item) -> QWidget * {
        if (item->kind() == BarButtonItem::Kind::customView && item->customView()) {
            QWidget *custom = item->customView();
            custom->setParent(this);
            item->setView(custom);
            custom->show();
            return custom;
        }
        auto *button = new BarButton(item, this);
        button->setFallbackColor(m_tint);
        button->show();
        // After the button took the new title (it connected first): room for it.
        connect(item, &BarButtonItem::changed, button, [this] { relayout(); });
        return button;
    };

    if (m_top) {
        // Left items of the top screen take the back button's place.
        if (m_back && !m_top->hidesBackButton() && m_top->leftBarButtonItems().isEmpty()) {
            BarButtonItem *backItem = m_back->backBarButtonItem();
            // A back item titled "Inbox" shows "‹ Inbox". With no back item and an empty or
            // all-space back title, the button shows "‹ " and its accessible name is "Back".
            const QString backTitle = (backItem ? backItem->title() : m_backTitle).trimmed();
            auto *shown = new BarButtonItem(QStringLiteral("‹ ") + backTitle, BarButtonItem::Style::plain,
                [this](BarButtonItem *) { Q_EMIT backTapped(); }, this);
            auto *button = new BarButton(shown, this);
            button->setObjectName(QStringLiteral("BackButton"));
            // A screen reader says the title it leads back to, or "Back" when it shows only the
            // arrow; never the arrow's character.
            button->setAccessibleName(backTitle.isEmpty() ? QStringLiteral("Back") : backTitle);
            button->setFallbackColor(m_tint);
            button->show();
            // The item made here goes with its button, which the next rebuild deletes.
            connect(button, &QObject::destroyed, shown, &QObject::deleteLater);
            m_backButton = button;
            m_left.append(button);
        }
        for (BarButtonItem *item : m_top->leftBarButtonItems())
            m_left.append(makeButton(item));
        for (BarButtonItem *item : m_top->rightBarButtonItems())
            m_right.append(makeButton(item));
        if (QWidget *view = m_top->titleView()) {
            m_titleView = view;
            view->setParent(this);
            view->show();
        }
    }
    // The back button comes first; otherwise the button showing the same item (an Edit item
    // retitled Done) gets the focus. A replaced item has no match, and focus moves along the chain
    // when its old button goes.
    QWidget *replacement = backFocused ? m_backButton.data() : nullptr;
    for (QWidget *w : m_left + m_right) {
        auto *button = qobject_cast<BarButton *>(w);
        if (!replacement && focusedItem && button && button->item() == focusedItem)
            replacement = button;
    }
    // Given before the old buttons are hidden; otherwise hiding a focused button would move the
    // focus on first.
    if (replacement)
        replacement->setFocus(Qt::OtherFocusReason);
    // Buttons are the bar's own; custom views belong to their items and may be shown again.
    for (QWidget *w : old) {
        if (qobject_cast<BarButton *>(w)) {
            // Hidden at once: the deletion waits for the event loop.
            w->hide();
            w->deleteLater();
        } else if (w && w->parentWidget() == this && !m_left.contains(w) && !m_right.contains(w)) {
            w->hide();
        }
    }
    // The label shows only when there is a top item with no title view.
    m_title->setVisible(m_top && !m_titleView);
    m_title->setText(oneLineText(m_top ? m_top->title() : QString()));
    // White on the black style and black otherwise, unless the title attributes give a colour;
    // HexArgb keeps its alpha.
    const QColor defaultColor = m_barStyle == BarStyle::black ? Qt::white : Qt::black;
    m_title->setFont(m_titleAttributes.font.value_or(QFont()));
    m_title->setStyleSheet(QStringLiteral("color: %1;")
                               .arg(m_titleAttributes.foregroundColor.value_or(defaultColor).name(QColor::HexArgb)));
    relayout();
    update();
}

void NavigationBar::relayout()
{
    // 8 pixels at each edge and 4 between widgets. Example: bar 320 wide, left button 60 → x = 72;
    // right button 50 → right = 258; side = max(72, 62) = 72, so the title rect is 72 to 248.
    int x = 8;
    for (QWidget *w : std::as_const(m_left)) {
        // Skips widgets already deleted.
        if (!w)
            continue;
        const QSize s = w->sizeHint();
        w->setGeometry(x, (height() - s.height()) / 2, s.width(), s.height());
        x += s.width() + 4;
    }
    int right = width() - 8;
    for (QWidget *w : std::as_const(m_right)) {
        if (!w)
            continue;
        const QSize s = w->sizeHint();
        right -= s.width();
        w->setGeometry(right, (height() - s.height()) / 2, s.width(), s.height());
        right -= 4;
    }
    // The title is centred on the bar and kept clear of the buttons.
    const int side = std::max(x, width() - right);
    // Never negative when the buttons fill the bar.
    const QRect titleRect(side, 0, std::max(0, width() - 2 * side), height());
    m_title->setGeometry(titleRect);
    if (m_titleView) {
        // A title view keeps its size hint, shrunk to the title's room and centred in it.
        const QSize s = m_titleView->sizeHint().boundedTo(titleRect.size());
        m_titleView->setGeometry(QRect(titleRect.center() - QPoint(s.width() / 2, s.height() / 2), s));
    }
}

bool NavigationBar::event(QEvent *event)
{
    // A button whose title changed ("Delete" to "Delete All") asks for new room: it gets it, where
    // it would otherwise keep its first width and show its new title cut at both ends.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
        relayout();
    return QWidget::event(event);
}

void NavigationBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void NavigationBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_background) {
        // A background image that is present but null draws nothing at all, not even the default
        // fill.
        if (!m_background->isNull())
            p.drawImage(rect(), *m_background);
    } else {
        // With no image: the bar tint, or else black or light grey by style, at 0.92 alpha while
        // translucent.
        QColor fill = m_barTint.value_or(m_barStyle == BarStyle::black ? QColor(0, 0, 0) : QColor(248, 248, 248));
        if (m_translucent)
            fill.setAlphaF(0.92f);
        p.fillRect(rect(), fill);
    }
    if (m_hidesShadow)
        return;
    // The shadow is the bottom pixel row: the image if one is set, otherwise a faint black line.
    const QRect line(0, height() - 1, width(), 1);
    if (m_shadow) {
        if (!m_shadow->isNull())
            p.drawImage(line, *m_shadow);
    } else {
        p.fillRect(line, QColor(0, 0, 0, 60));
    }
}

} // namespace tarnik
