#include "Platform/UI/Window.h"

#include "Platform/UI/DeviceProfile.h"
#include "Platform/UI/PresentationController.h"
#include "Platform/UI/View.h"
#include "Platform/UI/ViewController.h"

#include <QApplication>
#include <QKeyEvent>
#include <QResizeEvent>

namespace tarnik {

namespace {
QPointer<Window> g_keyWindow;
} // namespace

Window::Window(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Window"));
}

Window::~Window()
{
    if (m_root) {
        m_root->m_window = nullptr;
        delete m_root.data();
    }
}

Window *Window::keyWindow()
{
    return g_keyWindow;
}

void Window::makeKey()
{
    g_keyWindow = this;
    DeviceProfile::setScreenWindow(this);
}

void Window::makeKeyAndVisible()
{
    makeKey();
    show();
}

void Window::setRootViewController(ViewController *root)
{
    if (m_root == root)
        return;
    if (m_root) {
        if (isVisible()) {
            m_root->beginAppearanceTransition(false, false);
            m_root->endAppearanceTransition();
        }
        m_root->m_window = nullptr;
        m_root->deleteLater();
    }
    m_root = root;
    if (!root)
        return;
    root->setParent(this);
    root->m_window = this;
    QWidget *view = root->view();
    // The window's size first: the screens lay out once, as the view shows, instead of at a
    // provisional size and again (the guide measures every slide's text at each size it gets).
    view->setGeometry(rect());
    View::addSubview(this, view);
    view->lower();
    if (isVisible()) {
        root->beginAppearanceTransition(true, false);
        root->endAppearanceTransition();
    }
}

void Window::registerPresentation(PresentationController *presentation)
{
    m_presentations.append(presentation);
}

void Window::unregisterPresentation(PresentationController *presentation)
{
    m_presentations.removeAll(presentation);
}

ViewController *Window::topViewController() const
{
    for (auto it = m_presentations.crbegin(); it != m_presentations.crend(); ++it) {
        if (*it && (*it)->presented() && !(*it)->presented()->isBeingDismissed())
            return (*it)->presented();
    }
    return m_root;
}

void Window::keyPressEvent(QKeyEvent *event)
{
    ViewController *top = topViewController();
    if (!top) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The screen on top hears keys that did not pass through its view (the
    // focus was elsewhere, or nowhere).
    QWidget *focus = QApplication::focusWidget();
    const bool passedTop = focus && top->isViewLoaded() && (focus == top->view() || top->view()->isAncestorOf(focus));
    if (!passedTop && top->handleKeyPress(event)) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && top != m_root) {
        top->accessibilityPerformEscape();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool Window::focusNextPrevChild(bool next)
{
    QWidget *layer = nullptr;
    for (auto it = m_presentations.crbegin(); it != m_presentations.crend() && !layer; ++it) {
        if (*it)
            layer = (*it)->keyboardLayer();
    }
    if (!layer)
        return QWidget::focusNextPrevChild(next);
    // The screens under a presented one keep their widgets shown (an over-full-screen player
    // covers them but does not hide them), and Qt's focus chain runs through the whole window:
    // left to it, Tab walked the lists and buttons behind the screen on top, and Space pressed
    // them. The walk keeps to the top screen's widgets, as a modal dialog's does.
    QWidget *start = QApplication::focusWidget();
    if (!start || start->window() != this)
        start = this;
    const auto takesTab = [this, layer](QWidget *w) {
        return layer->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy()
            && w->isEnabled() && w->isVisibleTo(this);
    };
    QWidget *w = start;
    // The chain is a ring through every widget of the window; the bound only guards a broken one.
    for (int steps = 0; steps < 100000; ++steps) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == start)
            break;
        if (takesTab(w)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    // Nothing on top takes the focus: it stays where it is rather than go behind.
    return true;
}

void Window::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_root) {
        m_root->viewWillTransition(QSizeF(event->size()));
        m_root->view()->setGeometry(rect());
    }
    const auto presentations = m_presentations;
    for (const auto &p : presentations) {
        if (p)
            p->windowResized();
    }
    Q_EMIT sizeChanged(event->size());
}

void Window::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_root && m_root->appearance() == ViewController::Appearance::disappeared) {
        m_root->beginAppearanceTransition(true, false);
        m_root->endAppearanceTransition();
    }
}

void Window::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_root && m_root->appearance() == ViewController::Appearance::appeared) {
        m_root->beginAppearanceTransition(false, false);
        m_root->endAppearanceTransition();
    }
}

} // namespace tarnik
