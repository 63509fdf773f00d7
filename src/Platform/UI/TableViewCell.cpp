/*
 * Builds a reusable table row widget and the accessibility interface screen readers get for it.
 * The constructor makes a content view holding a text label, plus a grey detail label for every
 * style but the default, and a click-through layer that paints the edit control above any
 * background views. Each state setter stores its value and then re-lays out, restacks the
 * backgrounds or repaints that layer as the value requires. layoutContent places the labels and
 * picture inside a content view shifted right by the edit indent and left by the swipe offset. The
 * first cell built installs a factory that presents cells as list items, or as a check box while a
 * row toggle is set.
 */
#include "Platform/UI/TableViewCell.h"

#include "Platform/UI/AccessibleValue.h"
#include "Platform/UI/ListItemAccessible.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocumentFragment>
#include <functional>
#include <mutex>

namespace tarnik {

namespace {

// What a row's own labels and text fields show, in the order they were made, for a row whose cell
// lays out labels of its own instead of its text label ("Title, Long Road": a field's label, then
// what it holds); failing those, the first name one of its views carries.
QString shownText(const TableViewCell *cell)
{
    QStringList parts;
    QString named;
    // findChildren searches recursively, so labels and fields nested inside the content view or
    // inside custom subviews are all found.
    for (const QWidget *child : cell->findChildren<QWidget *>()) {
        // Skips children hidden within the row, such as the standard picture view while it has no
        // pixmap.
        if (!child->isVisibleTo(cell))
            continue;
        if (const auto *field = qobject_cast<const QLineEdit *>(child)) {
            // A hidden entry (a password) is never read out.
            if (field->echoMode() == QLineEdit::Normal && !field->text().simplified().isEmpty())
                parts.append(field->text().simplified());
        } else if (const auto *label = qobject_cast<const QLabel *>(child)) {
            // A label's accessible name, when set, wins over the text it shows.
            QString text = label->accessibleName();
            if (text.isEmpty()) {
                text = label->text();
                // Markup is turned into plain text so screen readers do not speak tags.
                if (label->textFormat() == Qt::RichText
                    || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
                    text = QTextDocumentFragment::fromHtml(text).toPlainText();
            }
            // simplified() collapses line breaks and runs of spaces, so a two-line label reads as
            // one phrase.
            text = text.simplified();
            if (!text.isEmpty())
                parts.append(text);
        } else if (named.isEmpty() && !child->accessibleName().isEmpty()) {
            // Only the first named widget that is neither label nor field is kept, and it is used
            // only when no label or field gave any text.
            named = child->accessibleName();
        }
    }
    // A label "Title" and a field holding "Long Road" give "Title, Long Road"; with no parts the
    // result is the name found, which may be empty.
    return parts.isEmpty() ? named : parts.join(QStringLiteral(", "));
}

// A row reads as a list item named by its accessible name, its text or what its labels show, is
// focused where the keyboard's highlight stands, and pressing it does what a
// tap does. Its own controls stay its children.
class TableViewCellAccessible : public ListItemAccessible
{
public:
    explicit TableViewCellAccessible(TableViewCell *cell)
        : ListItemAccessible(cell)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        // The factory only builds this interface for TableViewCell objects, so the cast holds.
        auto *cell = static_cast<TableViewCell *>(widget());
        // The name falls back in turn: the cell's own accessible name, then its text label, then
        // what its visible labels and fields show.
        if (t == QAccessible::Name) {
            if (!cell->accessibleName().isEmpty())
                return cell->accessibleName();
            if (cell->textLabel() && !cell->textLabel()->text().isEmpty())
                return cell->textLabel()->text();
            return shownText(cell);
        }
        return ListItemAccessible::text(t);
    }
    // A row with a toggle is announced as a check box; without one it keeps the list item role.
    QAccessible::Role role() const override { return toggle() ? QAccessible::CheckBox : ListItemAccessible::role(); }
    QAccessible::State state() const override
    {
        // The list item state is kept and the toggle's checked, enabled and focus state is merged
        // in, so a disabled toggle disables the row.
        QAccessible::State s = ListItemAccessible::state();
        if (const QAbstractButton *button = toggle()) {
            s.checkable = true;
            s.checked = button->isChecked();
            s.disabled = s.disabled || !button->isEnabled();
            // The keyboard on the switch is on the row, which screen readers hear of instead.
            s.focusable = true;
            // Pairs with setFocusToldAs: while the toggle holds the keyboard, the row reports the
            // focus.
            s.focused = s.focused || button->hasFocus();
        }
        return s;
    }
    QStringList actionNames() const override
    {
        // A disabled toggle leaves the row with no actions at all, not even the list item's own.
        if (const QAbstractButton *button = toggle())
            return button->isEnabled() ? QStringList { toggleAction() } : QStringList();
        return ListItemAccessible::actionNames();
    }
    void doAction(const QString &name) override
    {
        if (QAbstractButton *button = toggle()) {
            // Both the toggle action and a plain press flip the switch through click(), so its
            // toggled signal and any handlers run as for a real press.
            if (button->isEnabled() && (name == toggleAction() || name == pressAction()))
                button->click();
            // With a toggle present, the list item's own action handling is never reached.
            return;
        }
        ListItemAccessible::doAction(name);
    }

private:
    // rowToggle is guarded by a QPointer, so once the button is destroyed this yields null and the
    // row reads as a plain list item again.
    QAbstractButton *toggle() const { return static_cast<TableViewCell *>(widget())->rowToggle(); }
};

QAccessibleInterface *tableCellAccessibleFactory(const QString &className, QObject *object)
{
    // Returning null for any other class leaves those objects to the other installed factories;
    // the widget check guards the cast.
    if (className == QLatin1String("tarnik::TableViewCell") && object && object->isWidgetType())
        return new TableViewCellAccessible(static_cast<TableViewCell *>(object));
    return nullptr;
}

// A see-through layer that paints with a function of its owner's and lets every click through.
class PaintedLayer : public QWidget
{
public:
    PaintedLayer(QWidget *parent, std::function<void(QPainter &)> paint)
        : QWidget(parent)
        , m_paint(std::move(paint))
    {
        // The layer covers the whole cell, so without this it would swallow every click meant for
        // the content underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_paint(painter);
    }

private:
    std::function<void(QPainter &)> m_paint;
};

} // namespace

TableViewCell::TableViewCell(CellStyle style, const QString &reuseIdentifier, QWidget *parent)
    : QWidget(parent)
    , m_reuseIdentifier(reuseIdentifier)
    , m_style(style)
    , m_contentView(new QWidget(this))
{
    // call_once installs the factory a single time per process, on the first cell constructed,
    // however many cells follow.
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(&tableCellAccessibleFactory); });
    m_contentView->setObjectName(QStringLiteral("contentView"));
    m_textLabel = new QLabel(m_contentView);
    // The default style gets no detail label; layoutContent's value and subtitle branches rely on
    // it existing for those styles.
    if (style != CellStyle::default_) {
        m_detailTextLabel = new QLabel(m_contentView);
        // value1 puts the detail at the right edge; value2 keeps the default left alignment.
        if (style == CellStyle::value1)
            m_detailTextLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QPalette p = m_detailTextLabel->palette();
        p.setColor(QPalette::WindowText, QColor(0x8e, 0x8e, 0x93));
        m_detailTextLabel->setPalette(p);
    }
    // Made after the content view so it starts above it; the lambda's captured this stays valid
    // because the layer is the cell's child and dies with it.
    m_editControlView = new PaintedLayer(this, [this](QPainter &painter) { paintEditControl(painter); });
    // The row paints an opaque white fill behind everything it holds.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void TableViewCell::setRowToggle(QAbstractButton *toggle)
{
    // The old toggle's connections to this cell and its focus redirection are undone, so a
    // replaced toggle no longer speaks as this row.
    if (m_rowToggle) {
        disconnect(m_rowToggle, nullptr, this, nullptr);
        AccessibleValue::setFocusToldAs(m_rowToggle, nullptr);
    }
    m_rowToggle = toggle;
    if (!toggle)
        return;
    // The toggle reached with Tab is heard as the row: its own place inside the row (a check box
    // in a check box) would be read out as the row's state before the toggle's name.
    AccessibleValue::setFocusToldAs(toggle, this);
    // The row is what screen readers know of the toggle: its change is the row's.
    connect(toggle, &QAbstractButton::toggled, this, [this] {
        // Hidden cells, such as ones sitting in the reuse pool, post no accessibility events.
        if (isHidden())
            return;
        QAccessible::State changed;
        // Only the checked flag is marked, telling screen readers that this one state changed.
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    });
}

QWidget *TableViewCell::imageView()
{
    if (!m_imageView) {
        m_imageView = new QLabel(m_contentView);
        m_imageView->setScaledContents(true);
        // Laid out at once; with no pixmap yet it is hidden until a later layout finds one.
        layoutContent();
    }
    return m_imageView;
}

void TableViewCell::setBackgroundView(QWidget *view)
{
    // Restacks only when the backgrounds helper reports that something changed.
    if (m_backgrounds.setBackground(this, view))
        updateBackgrounds();
}

void TableViewCell::setSelectedBackgroundView(QWidget *view)
{
    if (m_backgrounds.setSelectedBackground(this, view))
        updateBackgrounds();
}

void TableViewCell::setSelectionStyle(SelectionStyle style)
{
    m_selectionStyle = style;
    updateBackgrounds();
}

// The animated flag is not used; the overlay repaints too because the check circle depends on
// selection.
void TableViewCell::setSelected(bool selected, bool)
{
    m_selected = selected;
    updateBackgrounds();
    update();
    m_editControlView->update();
}

// Highlight only changes which background shows; the edit control does not depend on it.
void TableViewCell::setHighlighted(bool highlighted, bool)
{
    m_highlighted = highlighted;
    updateBackgrounds();
}

// Editing changes the content indent, hence the new layout.
void TableViewCell::setEditing(bool editing, bool)
{
    m_editing = editing;
    layoutContent();
    update();
    m_editControlView->update();
}

void TableViewCell::setEditControl(EditControl control)
{
    m_editControl = control;
    update();
    m_editControlView->update();
}

void TableViewCell::setTintColor(const QColor &color)
{
    m_tintColor = color;
    update();
    m_editControlView->update();
}

// Selection is kept; the swipe and highlight are cleared and the content moves back to its rest
// position.
void TableViewCell::prepareForReuse()
{
    m_swipeOffset = 0.0;
    m_highlighted = false;
    layoutContent();
}

void TableViewCell::setSwipeOffset(double offset)
{
    // Offsets are clamped to zero or less: 20 becomes 0, while -50 stays -50.
    m_swipeOffset = std::min(0.0, offset);
    layoutContent();
    m_editControlView->update();
}

void TableViewCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Backgrounds and the edit-control layer always match the cell's full rectangle.
    m_backgrounds.fit(rect());
    m_editControlView->setGeometry(rect());
    layoutContent();
}

void TableViewCell::layoutContent()
{
    // Worked example: width 320, editing with a check control, swipe -80 gives indent 38 and
    // content at x -42, width 282; the swipe moves the content without narrowing it.
    const int indent = m_editing && m_editControl != EditControl::none ? int(kEditControlWidth) : 0;
    const int shift = int(m_swipeOffset);
    m_contentView->setGeometry(indent + shift, 0, width() - indent, height());
    const int w = m_contentView->width();
    const int h = height();
    int x = 15;
    // The picture shows only once it holds a pixmap; an empty one is hidden and takes no room.
    if (m_imageView && !m_imageView->pixmap().isNull()) {
        // A 44-high row gives a 32-square picture at (15, 6), and the text then starts at x 62.
        const int side = std::max(0, h - 12);
        m_imageView->setGeometry(x, 6, side, side);
        m_imageView->show();
        x += side + 15;
    } else if (m_imageView) {
        m_imageView->hide();
    }
    const int right = w - 15;
    switch (m_style) {
    case CellStyle::default_:
        m_textLabel->setGeometry(x, 0, std::max(0, right - x), h);
        break;
    case CellStyle::value1:
    case CellStyle::value2: {
        // Text and detail split the room evenly: with x 15 and right 305, each gets 145, the
        // detail starting at x 160.
        const int half = std::max(0, (right - x) / 2);
        m_textLabel->setGeometry(x, 0, half, h);
        m_detailTextLabel->setGeometry(x + half, 0, std::max(0, right - x - half), h);
        break;
    }
    case CellStyle::subtitle:
        // Text takes the upper half and the detail the lower: at height 44 the text sits at y 4,
        // 20 high, and the detail at y 22, 18 high.
        m_textLabel->setGeometry(x, 4, std::max(0, right - x), h / 2 - 2);
        m_detailTextLabel->setGeometry(x, h / 2, std::max(0, right - x), h / 2 - 4);
        break;
    }
}

void TableViewCell::updateBackgrounds()
{
    // The grey selected background is made lazily, only for the default style, only if none was
    // set, and only once the row is selected or highlighted.
    if (m_selectionStyle == SelectionStyle::default_ && !m_backgrounds.selectedBackground
        && (m_selected || m_highlighted)) {
        auto *view = new QWidget(this);
        view->setAutoFillBackground(true);
        QPalette p = view->palette();
        p.setColor(QPalette::Window, QColor(0xd9, 0xd9, 0xd9));
        view->setPalette(p);
        view->setGeometry(rect());
        m_backgrounds.selectedBackground = view;
    }
    // The selected background is shown only when the style is not none and the row is selected or
    // highlighted.
    m_backgrounds.stack(m_contentView, m_selectionStyle != SelectionStyle::none && (m_selected || m_highlighted));
    // Raised after every restack so the edit control is never hidden by a background view.
    m_editControlView->raise();
}

void TableViewCell::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (showsSeparator) {
        painter.setPen(QPen(QColor(0xc8, 0xc7, 0xcc), 0.5));
        // A half-pixel line drawn 0.25 above the bottom stays inside the last pixel row; it starts
        // at x 15, the labels' left margin.
        painter.drawLine(QPointF(15, height() - 0.25), QPointF(width(), height() - 0.25));
    }
}

void TableViewCell::paintEditControl(QPainter &painter) const
{
    if (!m_editing || m_editControl == EditControl::none)
        return;
    // The layer shares the cell's geometry, so these are cell coordinates; the 22-wide circle from
    // x 10 fits the 38 indent and moves with the swipe.
    const QRectF circle(10.0 + m_swipeOffset, height() / 2.0 - 11.0, 22.0, 22.0);
    switch (m_editControl) {
    case EditControl::check:
        // A selected row gets a filled tint circle with a white tick; an unselected one gets a
        // grey outline.
        if (m_selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_tintColor);
            painter.drawEllipse(circle);
            painter.setPen(QPen(Qt::white, 2.0));
            QPainterPath tick;
            tick.moveTo(circle.left() + 6, circle.center().y());
            tick.lineTo(circle.left() + 10, circle.center().y() + 4);
            tick.lineTo(circle.right() - 5, circle.top() + 7);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(tick);
        } else {
            painter.setPen(QPen(QColor(0xc7, 0xc7, 0xcc), 1.0));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(circle);
        }
        break;
    case EditControl::delete_:
    case EditControl::insert:
        painter.setPen(Qt::NoPen);
        // Delete is a red circle with a bar, insert a green one; the extra vertical bar turns
        // insert's bar into a plus.
        painter.setBrush(m_editControl == EditControl::delete_ ? QColor(0xff, 0x3b, 0x30) : QColor(0x4c, 0xd9, 0x64));
        painter.drawEllipse(circle);
        painter.setPen(QPen(Qt::white, 2.0));
        painter.drawLine(
            QPointF(circle.left() + 6, circle.center().y()), QPointF(circle.right() - 6, circle.center().y()));
        if (m_editControl == EditControl::insert)
            painter.drawLine(
                QPointF(circle.center().x(), circle.top() + 6), QPointF(circle.center().x(), circle.bottom() - 6));
        break;
    case EditControl::none:
        break;
    }
}

} // namespace tarnik
