/*
 * Shows a short notice over the top of a window, reusing one banner per window, found as the
 * window's direct child by object name. show sets the text and the accessible name, places the
 * banner, shows and raises it, and starts a timer to hide it. Each show bumps a generation, and
 * the timer hides the banner only if no later show has come. An event filter on the window places
 * the banner again when the window is resized.
 */
#include "Platform/UI/NoticeBanner.h"

#include "Platform/Dispatch.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"

#include <QAccessible>
#include <QEvent>
#include <QPointer>
#include <algorithm>

namespace tarnik {

namespace {
const QString kObjectName = QStringLiteral("NoticeBanner");
constexpr int kMargin = 12;
} // namespace

NoticeBanner::NoticeBanner(Window *window)
    : QLabel(window)
{
    setObjectName(kObjectName);
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    // It only tells: clicks go through to what lies under it, and focus stays where it was.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    View::setAccessibleRole(this, QAccessible::Notification);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral(
        "QLabel { background: rgba(30, 30, 30, 220); color: white; border-radius: 8px; padding: 8px 14px; }"));
    // The window's resizes reach eventFilter, which keeps the banner centred.
    window->installEventFilter(this);
}

NoticeBanner *NoticeBanner::current(const Window *window)
{
    if (!window)
        return nullptr;
    auto *banner = window->findChild<NoticeBanner *>(kObjectName, Qt::FindDirectChildrenOnly);
    // A banner that has been made but hidden counts as none.
    return banner && !banner->isHidden() ? banner : nullptr;
}

NoticeBanner *NoticeBanner::show(Window *window, const QString &message)
{
    if (!window)
        return nullptr;
    auto *banner = window->findChild<NoticeBanner *>(kObjectName, Qt::FindDirectChildrenOnly);
    if (!banner)
        banner = new NoticeBanner(window);
    const bool shown = banner->isVisible();
    banner->setText(message);
    banner->setAccessibleName(message);
    banner->place();
    // Coming into view, it is read out; a notice that replaces the one on screen says so itself.
    banner->QLabel::show();
    if (shown)
        View::announce(banner, message);
    // Above the screens presented since it was made.
    banner->raise();

    // Example: show at 0 s (generation 1), again at 2 s (generation 2). At 4 s the first timer
    // sees 2 ≠ 1 and does nothing; the banner goes at 6 s. The weak pointer makes the timer do
    // nothing if the window has gone.
    const quint64 generation = ++banner->m_generation;
    const QPointer<NoticeBanner> weak(banner);
    Dispatch::mainAfter(kShownSeconds, [weak, generation] {
        if (weak && weak->m_generation == generation)
            weak->hide();
    });
    return banner;
}

void NoticeBanner::place()
{
    const QWidget *window = parentWidget();
    // The window's width less 12 on each side, at most 480 and never negative: 300 gives 276, and
    // 1000 gives 480.
    const int width = std::max(0, std::min(window->width() - 2 * kMargin, 480));
    setFixedWidth(width);
    // The wrapped text's height at that width, or the size hint's height when the label reports
    // none.
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry((window->width() - width) / 2, kMargin, width, height);
}

bool NoticeBanner::eventFilter(QObject *watched, QEvent *event)
{
    // Only resizes of the window, and only while the banner is not hidden.
    if (watched == parentWidget() && event->type() == QEvent::Resize && !isHidden())
        place();
    return QLabel::eventFilter(watched, event);
}

} // namespace tarnik
