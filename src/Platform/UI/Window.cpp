#include "Platform/UI/Window.h"

#include "Platform/UI/AccessibilityBusAnswers.h"
#include "Platform/UI/AccessibleValue.h"
#include "Platform/UI/ButtonKeys.h"
#include "Platform/UI/DeviceProfile.h"
#include "Platform/UI/PresentationController.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/View.h"
#include "Platform/UI/ViewController.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <mutex>
#include <utility>

namespace tarnik {

namespace {
QPointer<Window> g_keyWindow;
// How long an Escape pressed while a screen leaves waits for it to go, in milliseconds.
constexpr qint64 kEscapeWait = 2000;

// The window lists to screen readers only the children not hidden under a presented screen.
class WindowAccessible : public QAccessibleWidget
{
public:
    explicit WindowAccessible(Window *window)
        : QAccessibleWidget(window, QAccessible::Window)
    {
    }
    int childCount() const override { return int(children().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> shown = children();
        return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child || !child->object() || !child->object()->isWidgetType())
            return -1;
        return int(children().indexOf(static_cast<QWidget *>(child->object())));
    }

private:
    QList<QWidget *> children() const { return static_cast<Window *>(widget())->accessibleChildren(); }
};

// A plain container (a screen's view, a presented screen's container, a band, a card) says it is
// neither visible nor on screen while a presented screen hides it, and is not on screen while it
// does not show (slid out of its parent, scrolled away, transparent): a screen reader that walks
// what shows skips it and all it holds, and pointing finds only what shows. Qt's own widgets keep
// their interfaces; they are reached through their containers. A container may carry the role of
// what it draws (see View::setAccessibleRole).
class ContainerAccessible : public QAccessibleWidget
{
public:
    explicit ContainerAccessible(QWidget *container)
        : QAccessibleWidget(container)
    {
    }
    QAccessible::Role role() const override
    {
        const int role = View::accessibleRole(widget());
        return role >= 0 ? QAccessible::Role(role) : QAccessibleWidget::role();
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        QWidget *container = widget();
        if (auto *window = qobject_cast<Window *>(container->parentWidget());
            window && window->isHiddenFromAccessibility(container)) {
            state.invisible = true;
            state.offscreen = true;
        } else if (!state.invisible && !View::isShownOnScreen(container)) {
            state.offscreen = true;
        }
        // The page of a pager where the keyboard is, and not the pager, is the focus.
        if (auto *pager = qobject_cast<ScrollView *>(container->parentWidget()); pager && pager->isPagingEnabled()) {
            state.focusable = true;
            state.focused = pager->focusedPage() == container;
        }
        return state;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (int i = childCount() - 1; i >= 0; --i) {
            QAccessibleInterface *child = this->child(i);
            if (!child || !child->isValid() || !child->rect().contains(x, y))
                continue;
            const QAccessible::State state = child->state();
            if (!state.invisible && !state.offscreen)
                return child;
        }
        return nullptr;
    }
};

QAccessibleInterface *windowAccessibleFactory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("tarnik::Window"))
        return new WindowAccessible(static_cast<Window *>(object));
    // Only plain containers: a widget of another class keeps the interface of its class (asked
    // first, by its most derived class name).
    if (className == QLatin1String("QWidget") || className == QLatin1String("tarnik::PresentationContainer")
        || className == QLatin1String("tarnik::NoticeBanner"))
        return new ContainerAccessible(static_cast<QWidget *>(object));
    return nullptr;
}
} // namespace

Window::Window(QWidget *parent)
    : QWidget(parent)
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(&windowAccessibleFactory); });
    ButtonKeys::install();
    // Every text field of the window is read whole by screen readers.
    AccessibilityBusAnswers::install();
    // What screen readers are told is filtered from the start: a field's selection as the focus
    // moves, as much as a value control's changes.
    AccessibleValue::install();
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
    // Only soon after the key: a leaving screen that was held back by a drag and went much later
    // takes no Escape of the past with it.
    if (presentation != m_escapeAfter)
        return;
    m_escapeAfter = nullptr;
    if (m_escapePressed.elapsed() > kEscapeWait)
        return;
    QMetaObject::invokeMethod(this, [this] {
        ViewController *top = topViewController();
        if (top && top != m_root)
            top->accessibilityPerformEscape();
    }, Qt::QueuedConnection);
}

ViewController *Window::topViewController() const
{
    for (auto it = m_presentations.crbegin(); it != m_presentations.crend(); ++it) {
        if (*it && (*it)->presented() && !(*it)->presented()->isBeingDismissed())
            return (*it)->presented();
    }
    return m_root;
}

bool Window::isHiddenFromAccessibility(const QWidget *child) const
{
    if (!child || child->parentWidget() != this)
        return false;
    // The highest container of a presentation that hides what lies under it.
    QWidget *cover = nullptr;
    for (auto it = m_presentations.crbegin(); it != m_presentations.crend() && !cover; ++it) {
        if (*it && (*it)->hidesLayersBelowFromAccessibility())
            cover = (*it)->containerView();
    }
    if (!cover || cover == child)
        return false;
    // Children are stacked in their order: those before the cover lie under it.
    const QObjectList &stack = children();
    return stack.indexOf(const_cast<QWidget *>(child)) < stack.indexOf(cover);
}

QList<QWidget *> Window::accessibleChildren() const
{
    QList<QWidget *> shown;
    for (QObject *object : children()) {
        auto *child = qobject_cast<QWidget *>(object);
        if (child && !child->isWindow() && !isHiddenFromAccessibility(child))
            shown.append(child);
    }
    return shown;
}

void Window::updateAccessibleLayers()
{
    QList<QPointer<QWidget>> hidden;
    for (QObject *object : children()) {
        auto *child = qobject_cast<QWidget *>(object);
        if (child && !child->isWindow() && isHiddenFromAccessibility(child))
            hidden.append(child);
    }
    if (hidden == m_hiddenFromAccessibility)
        return;
    const QList<QPointer<QWidget>> before = std::exchange(m_hiddenFromAccessibility, hidden);
    if (!QAccessible::isActive())
        return;
    for (const QPointer<QWidget> &child : before) {
        if (child && !hidden.contains(child)) {
            QAccessibleEvent event(child.data(), QAccessible::ObjectShow);
            QAccessible::updateAccessibility(&event);
        }
    }
    for (const QPointer<QWidget> &child : hidden) {
        if (child && !before.contains(child)) {
            QAccessibleEvent event(child.data(), QAccessible::ObjectHide);
            QAccessible::updateAccessibility(&event);
        }
    }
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
        // While a screen above it leaves, the one on top would take the Escape for a second
        // dismissal of that screen and lose it: it waits until the leaving screen has gone.
        for (const QPointer<PresentationController> &presentation : std::as_const(m_presentations)) {
            if (presentation && presentation->isDismissing()) {
                m_escapeAfter = presentation;
                m_escapePressed.start();
                event->accept();
                return;
            }
        }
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
