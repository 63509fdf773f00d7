/*
 * Builds the band of path label and layout button over a level's listing and moves them. layout
 * places the band and listing from m_top, and animate slides m_top between -kHeight and 0 over
 * 0.35 s. The listing's scroll callbacks and the button's focus decide when a slide starts, and
 * m_isAnimating keeps them from starting another until the current slide finishes.
 */
#include "Browser/DirectoryHeader.h"

#include "App/Constants.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/AnimationDriver.h"
#include "Platform/UI/ListKeyboard.h"
#include "Platform/UI/View.h"

#include <QEvent>
#include <QLabel>
#include <QToolButton>
#include <algorithm>

namespace tarnik {

DirectoryHeader::DirectoryHeader(QWidget *root, QWidget *listing)
    : QObject(root)
    , m_root(root)
    , m_listing(listing)
{
    m_view = new QWidget(root);
    m_view->setObjectName(QStringLiteral("DirectoryHeader"));
    m_view->setAutoFillBackground(true);
    QPalette headerPalette = m_view->palette();
    headerPalette.setColor(QPalette::Window, Qt::white);
    m_view->setPalette(headerPalette);
    m_path = new QLabel(m_view);
    m_path->setObjectName(QStringLiteral("CurrentDirectory"));
    m_path->setTextFormat(Qt::PlainText);
    QFont font = Common::defaultFont();
    font.setPixelSize(13);
    m_path->setFont(font);
    m_path->setStyleSheet(QStringLiteral("color: #999999;"));
    m_layoutButton = new QToolButton(m_view);
    m_layoutButton->setObjectName(QStringLiteral("LayoutButton"));
    m_layoutButton->setAutoRaise(true);
    m_layoutButton->setIconSize(QSize(22, 22));
    // The button is in the Tab chain just before the listing; taking the focus, it slides the
    // band in, so the keyboard never stands on a button out of sight.
    m_layoutButton->setFocusPolicy(Qt::TabFocus);
    m_layoutButton->installEventFilter(this);
}

bool DirectoryHeader::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_layoutButton && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const bool in = event->type() == QEvent::FocusIn;
        // Only a band that is neither shown nor already sliding slides in; the focus ring follows
        // both focus in and focus out.
        if (in && m_top != 0.0 && !m_isAnimating)
            animate(true);
        ListKeyboard::showFocus(m_layoutButton, in);
    }
    return QObject::eventFilter(watched, event);
}

void DirectoryHeader::reset()
{
    m_top = -kHeight;
    View::setAlpha(m_view, 0.0);
}

void DirectoryHeader::layout()
{
    const int w = m_root->width();
    const int h = m_root->height();
    const int headerHeight = int(kHeight);
    const int top = int(m_top);
    m_view->setGeometry(0, top, w, headerHeight);
    // The label leaves 12 points on the left and 48 on the right for the button; with kHeight 43,
    // the 36-point button sits (43 - 36) / 2 = 3 points below the band's top.
    m_path->setGeometry(12, 0, std::max(0, w - 12 - 48), headerHeight);
    m_layoutButton->setGeometry(w - 44, (headerHeight - 36) / 2, 36, 36);
    const int listTop = top + headerHeight;
    if (m_listing)
        m_listing->setGeometry(0, listTop, w, std::max(0, h - listTop));
    // The chain is put right once the level is in its window: moving the level there orders it
    // anew.
    if (m_listing && m_layoutButton->nextInFocusChain() != m_listing)
        QWidget::setTabOrder(m_layoutButton, m_listing);
}

void DirectoryHeader::animate(bool show)
{
    m_isAnimating = true;
    QPointer<DirectoryHeader> self(this);
    const double from = m_top;
    const double to = show ? 0.0 : -kHeight;
    const double alphaFrom = View::alpha(m_view);
    const double alphaTo = show ? 1.0 : 0.0;
    // m_top takes the end value at once, so top() and the checks in didScroll and eventFilter see
    // where the band is going, not where it stands.
    m_top = to;
    auto animation = std::make_shared<BasicAnimation>([self, from, to, alphaFrom, alphaTo](double p) {
        // The header may be gone before the animation ends; then each frame does nothing.
        if (!self)
            return;
        const double top = from + (to - from) * p;
        View::setAlpha(self->m_view, alphaFrom + (alphaTo - alphaFrom) * p);
        const int headerHeight = int(kHeight);
        const int w = self->m_root->width();
        self->m_view->setGeometry(0, int(top), w, headerHeight);
        const int listTop = int(top) + headerHeight;
        if (self->m_listing)
            self->m_listing->setGeometry(0, listTop, w, std::max(0, self->m_root->height() - listTop));
    });
    animation->duration = 0.35;
    animation->timing = TimingFunction::easeInOut();
    AnimationDriver::shared().run(animation, 0.0, [self](bool finished) {
        if (self && finished) {
            self->m_isAnimating = false;
            // A final layout puts the band exactly at m_top, which the frames reach only after
            // rounding to whole pixels.
            self->layout();
        }
    });
}

void DirectoryHeader::willBeginDragging(double contentOffsetY)
{
    m_didBeginScrolling = true;
    m_lastContentOffset = contentOffsetY;
}

void DirectoryHeader::didScroll(double contentOffsetY, bool isDecelerating)
{
    // Offsets are compared with the one saved when the drag began; nothing moves before a drag
    // begins or while a slide runs.
    if (!m_didBeginScrolling || m_isAnimating || (isDecelerating && m_lastContentOffset > 0))
        return;
    // For example, a drag from offset 0 that pulls the listing to -10 or beyond shows a hidden
    // band; a drag that takes the offset above both its start and 0 hides a shown band.
    if (contentOffsetY < m_lastContentOffset && contentOffsetY <= -10 && m_top == -kHeight)
        animate(true);
    if (contentOffsetY > m_lastContentOffset && contentOffsetY > 0 && m_top == 0.0)
        animate(false);
}

} // namespace tarnik
