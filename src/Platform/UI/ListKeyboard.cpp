/*
 * Maps arrow, page, Home and End keys to the index the keyboard moves to in a list or grid laid
 * out in reading order, using only each item's frame; items whose tops differ by under half a
 * point form a row. It also draws a highlight ring over the focused cell only while the last input
 * was a key press, which an application-wide filter, installed once by followInput, keeps track
 * of.
 */
#include "Platform/UI/ListKeyboard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QWidget>
#include <cmath>
#include <mutex>

namespace tarnik::ListKeyboard {

namespace {

bool sameRow(const QRectF &a, const QRectF &b)
{
    return std::abs(a.top() - b.top()) < 0.5;
}

// Of the items in the row of `row`, the one whose centre is nearest to x. A row's items are
// neighbours in reading order.
int nearestInRow(int count, const std::function<QRectF(int)> &frameAt, int row, double x)
{
    const QRectF rowFrame = frameAt(row);
    int first = row;
    // Walks back to the first item of the row so every column can be compared.
    while (first > 0 && sameRow(frameAt(first - 1), rowFrame))
        --first;
    int best = row;
    for (int i = first; i < count; ++i) {
        const QRectF frame = frameAt(i);
        if (!sameRow(frame, rowFrame))
            break;
        // The strict comparison keeps `row` on a tie. Example: centres at 40 and 120 with x = 80
        // keep whichever of them `row` is.
        if (std::abs(frame.center().x() - x) < std::abs(frameAt(best).center().x() - x))
            best = i;
    }
    return best;
}

class InputFollower : public QObject
{
public:
    bool keyboard = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            keyboard = true;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin:
            // Mouse and touch presses clear the flag, so the ring shows only after a key press.
            keyboard = false;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Created at most once, parented to the application.
InputFollower *follower = nullptr;

// The ring over a cell: it covers its cell (or the part of it asked for), follows its size and
// lets every click through.
class FocusRing : public QWidget
{
public:
    explicit FocusRing(QWidget *cell)
        : QWidget(cell)
    {
        setObjectName(QStringLiteral("focusRing"));
        // The ring lets clicks through to the cell beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        cell->installEventFilter(this);
    }

    void cover(const QRect &part)
    {
        area = part;
        setGeometry(area.isEmpty() ? parentWidget()->rect() : area);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only a ring covering the whole cell follows its resizes; a given part keeps its
        // rectangle.
        if (watched == parentWidget() && event->type() == QEvent::Resize && area.isEmpty())
            setGeometry(parentWidget()->rect());
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2.5));
        painter.setBrush(Qt::NoBrush);
        // The 1.5-point inset keeps the 2.5-point pen inside the widget, unclipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
    }

private:
    QRect area;
};

} // namespace

std::optional<int> target(int key, Qt::KeyboardModifiers modifiers, std::optional<int> current, int count,
    const std::function<QRectF(int)> &frameAt, double page)
{
    // Any modifier but the keypad's declines the key, as does an empty list.
    if ((modifiers & ~Qt::KeypadModifier) != Qt::NoModifier || count <= 0)
        return std::nullopt;
    const int last = count - 1;
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
        break;
    case Qt::Key_End:
        return last;
    default:
        return std::nullopt;
    }
    // Without a valid current item, every handled key but End picks the first.
    if (!current || *current < 0 || *current > last)
        return 0;
    const int cur = *current;
    const QRectF here = frameAt(cur);
    switch (key) {
    case Qt::Key_Home:
        return 0;
    case Qt::Key_Left:
        if (cur > 0 && sameRow(frameAt(cur - 1), here))
            return cur - 1;
        // Rows do not wrap: Left on a row's first item goes nowhere.
        return std::nullopt;
    case Qt::Key_Right:
        if (cur < last && sameRow(frameAt(cur + 1), here))
            return cur + 1;
        return std::nullopt;
    case Qt::Key_Down:
        for (int i = cur + 1; i <= last; ++i) {
            if (!sameRow(frameAt(i), here))
                return nearestInRow(count, frameAt, i, here.center().x());
        }
        // Down on the last row stays on the current item.
        return cur;
    case Qt::Key_Up:
        for (int i = cur - 1; i >= 0; --i) {
            if (!sameRow(frameAt(i), here))
                return nearestInRow(count, frameAt, i, here.center().x());
        }
        return cur;
    case Qt::Key_PageDown: {
        // The lowest row that starts within a page below this one; rows further down start lower.
        int row = cur;
        for (int i = cur + 1; i <= last; ++i) {
            // Example: with page 300 and this row's top at 100, items whose tops reach up to 400.5
            // count.
            if (frameAt(i).top() > here.top() + page + 0.5)
                break;
            row = i;
        }
        return nearestInRow(count, frameAt, row, here.center().x());
    }
    case Qt::Key_PageUp: {
        int row = cur;
        for (int i = cur - 1; i >= 0; --i) {
            if (frameAt(i).top() < here.top() - page - 0.5)
                break;
            row = i;
        }
        return nearestInRow(count, frameAt, row, here.center().x());
    }
    default:
        return std::nullopt;
    }
}

std::optional<int> target(
    int key, Qt::KeyboardModifiers modifiers, std::optional<int> current, const QList<QRectF> &frames, double page)
{
    return target(key, modifiers, current, int(frames.size()), [&frames](int i) { return frames.at(i); }, page);
}

void showFocus(QWidget *cell, bool focused, const QRect &area)
{
    // The ring is found among the cell's direct children by object name.
    auto *ring = dynamic_cast<FocusRing *>(
        cell->findChild<QWidget *>(QStringLiteral("focusRing"), Qt::FindDirectChildrenOnly));
    // When unfocused or after pointer input, the ring is only hidden and kept for reuse.
    if (!focused || !lastInputWasKeyboard()) {
        if (ring)
            ring->hide();
        return;
    }
    if (!ring)
        ring = new FocusRing(cell);
    ring->cover(area);
    // Raising keeps the ring above the cell's other children.
    ring->raise();
    ring->show();
}

bool lastInputWasKeyboard()
{
    // False until followInput has installed the follower.
    return follower && follower->keyboard;
}

void followInput()
{
    // Runs at most once per process; if no application exists at that call, nothing is installed.
    static std::once_flag once;
    std::call_once(once, [] {
        if (!QCoreApplication::instance())
            return;
        follower = new InputFollower;
        follower->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(follower);
    });
}

} // namespace tarnik::ListKeyboard
