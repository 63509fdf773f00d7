/*
 * Manages a screen's QWidget view. The view is made on first request and watched through an event
 * filter: resizes run the layout hooks, and key presses go to handleKeyPress. Controllers form a
 * parent/child tree through m_parentVC and m_children. That tree is climbed to find the enclosing
 * navigation or tab controller, the topmost root and the window. Modal presentation goes through
 * the root: it holds the PresentationController in m_presentation, and the presented controller
 * points back through m_presenting. Appearance callbacks run as begin/end pairs that recurse into
 * the visible children.
 */
#include "Platform/UI/ViewController.h"

#include "Platform/UI/DeviceProfile.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NavigationItem.h"
#include "Platform/UI/PopoverPresentationController.h"
#include "Platform/UI/PresentationController.h"
#include "Platform/UI/TabBar.h"
#include "Platform/UI/TabBarController.h"
#include "Platform/UI/TabBarItem.h"
#include "Platform/UI/Window.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>

namespace tarnik {

ViewController::ViewController(QObject *parent)
    : QObject(parent)
{
}

ViewController::~ViewController()
{
    // Unlinks both sides of the tree so neither the parent nor any child keeps a pointer to this
    // object. The own presentation is disconnected before deletion so none of its signals reach a
    // half-destroyed controller, and a presenter still showing this controller is told it is gone.
    if (m_parentVC)
        m_parentVC->m_children.removeAll(this);
    for (ViewController *child : std::as_const(m_children))
        child->m_parentVC = nullptr;
    if (m_presentation) {
        m_presentation->disconnect();
        delete m_presentation;
        m_presentation = nullptr;
    }
    if (m_presenting && m_presenting->m_presentation && m_presenting->m_presentation->presented() == this)
        m_presenting->m_presentation->presentedDestroyed();
    delete m_view.data();
}

QString ViewController::className() const
{
    // Strips the namespace: "tarnik::NavigationController" has its last ':' before
    // "NavigationController", which is returned; a name without a colon comes back unchanged.
    QString name = QString::fromLatin1(metaObject()->className());
    const int colon = name.lastIndexOf(QLatin1Char(':'));
    return colon >= 0 ? name.mid(colon + 1) : name;
}

QWidget *ViewController::view()
{
    // m_loading keeps a view() call made during loadView from recursing; that call gets the
    // current, possibly null, view. If loadView sets nothing, a plain QWidget is used. viewDidLoad
    // runs once, after the flag is cleared.
    if (!m_view && !m_loading) {
        m_loading = true;
        loadView();
        if (!m_view)
            setView(new QWidget);
        m_loading = false;
        viewDidLoad();
    }
    return m_view;
}

void ViewController::setView(QWidget *view)
{
    // The filter follows the current view, so only its resizes and keys reach eventFilter; the old
    // view is not deleted here.
    if (m_view)
        m_view->removeEventFilter(this);
    m_view = view;
    if (view) {
        // An unnamed view takes the controller's class name; a name set by the caller is kept.
        if (view->objectName().isEmpty())
            view->setObjectName(className());
        view->installEventFilter(this);
    }
}

void ViewController::loadView()
{
    auto *view = new QWidget;
    view->setAutoFillBackground(true);
    setView(view);
}

bool ViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Every resize of the view reruns the layout hooks; a key press is consumed only when
    // handleKeyPress returns true, otherwise it goes on to the base filter.
    if (watched == m_view && event->type() == QEvent::Resize)
        runLayout();
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (handleKeyPress(key)) {
            key->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool ViewController::accessibilityPerformEscape()
{
    // Visible children get the Escape first and the first one that handles it wins. Otherwise a
    // presented controller dismisses itself and reports the key handled, even while already being
    // dismissed, so the key is not passed on. It returns false only when neither applies.
    for (ViewController *child : visibleChildren()) {
        if (child && child->accessibilityPerformEscape())
            return true;
    }
    if (presentingViewController()) {
        if (!m_beingDismissed)
            dismiss(true);
        return true;
    }
    return false;
}

bool ViewController::handleKeyPress(QKeyEvent *)
{
    return false;
}

void ViewController::runLayout()
{
    // Order matters: subclasses adjust before the children are laid out and see the result after.
    viewWillLayoutSubviews();
    layoutChildViews();
    viewDidLayoutSubviews();
}

void ViewController::setTitle(const QString &title)
{
    // The title is pushed into both bar items (creating them if needed), and the parent is told so
    // a container can refresh its bars.
    m_title = title;
    navigationItem()->setTitle(title);
    tabBarItem()->setTitle(title);
    if (m_parentVC)
        m_parentVC->childTitleChanged(this);
}

NavigationItem *ViewController::navigationItem()
{
    if (!m_navigationItem) {
        // A lazily made item starts with the current title; later titles reach it through
        // setTitle.
        m_navigationItem = new NavigationItem(this);
        m_navigationItem->setTitle(m_title);
    }
    return m_navigationItem;
}

TabBarItem *ViewController::tabBarItem()
{
    if (!m_tabBarItem)
        m_tabBarItem = new TabBarItem(m_title, {}, 0, this);
    return m_tabBarItem;
}

void ViewController::setTabBarItem(TabBarItem *item)
{
    // Items without a QObject parent are adopted so they live as long as the controller; items
    // that already have one keep it.
    if (item && !item->parent())
        item->setParent(this);
    m_tabBarItem = item;
    if (m_parentVC)
        m_parentVC->childTitleChanged(this);
}

void ViewController::setToolbarItems(const QList<BarButtonItem *> &items, bool)
{
    for (BarButtonItem *item : items) {
        if (item && !item->parent())
            item->setParent(this);
    }
    m_toolbarItems = items;
    if (m_parentVC)
        m_parentVC->childTitleChanged(this);
}

void ViewController::addChildViewController(ViewController *child)
{
    // Null, self and an existing child are ignored. A child of another controller is detached
    // first, so a controller sits in one m_children list at most. setParent makes this controller
    // its QObject owner.
    if (!child || child == this || child->m_parentVC == this)
        return;
    if (child->m_parentVC)
        child->removeFromParentViewController();
    child->setParent(this);
    child->m_parentVC = this;
    m_children.append(child);
}

void ViewController::removeFromParentViewController()
{
    // Only the tree link is cut; the QObject parent is left as it was.
    if (!m_parentVC)
        return;
    m_parentVC->m_children.removeAll(this);
    m_parentVC = nullptr;
}

NavigationController *ViewController::navigationController() const
{
    // The search starts at the parent, so a navigation controller never finds itself.
    for (ViewController *p = m_parentVC; p; p = p->m_parentVC) {
        if (auto *nav = qobject_cast<NavigationController *>(p))
            return nav;
    }
    return nullptr;
}

TabBarController *ViewController::tabBarController() const
{
    for (ViewController *p = m_parentVC; p; p = p->m_parentVC) {
        if (auto *tab = qobject_cast<TabBarController *>(p))
            return tab;
    }
    return nullptr;
}

ViewController *ViewController::presentationRoot()
{
    ViewController *p = this;
    while (p->m_parentVC)
        p = p->m_parentVC;
    return p;
}

Window *ViewController::window() const
{
    // Only the root holds m_window. A presented root borrows its presenter's window, recursively;
    // the result is null when neither applies.
    const ViewController *p = this;
    while (p->m_parentVC)
        p = p->m_parentVC;
    if (p->m_window)
        return p->m_window;
    if (p->m_presenting)
        return p->m_presenting->window();
    return nullptr;
}

void ViewController::present(ViewController *controller, bool animated, std::function<void()> completion)
{
    if (!controller || controller == this)
        return;
    ViewController *presenter = presentationRoot();
    // A screen still leaving with its animation: the new one comes as soon as it has gone (a tap
    // made as the old one shrinks away is not lost).
    if (presenter->m_presentation && presenter->m_presentation->presented() != controller && !controller->m_presenting
        && !controller->m_parentVC
        && presenter->m_presentation->presentAfterDismissal(controller, animated, completion))
        return;
    // Like the toolkit: a screen that already presents, a screen that is
    // shown elsewhere, or a presenter outside any window does nothing.
    if (presenter->m_presentation || controller->m_presenting || controller->m_parentVC || !presenter->window())
        return;
    // A controller without a QObject owner is given the presenter as owner, and the presentation
    // is told through the adopted flag.
    const bool adopted = controller->parent() == nullptr;
    if (adopted)
        controller->setParent(presenter);
    auto *presentation = new PresentationController(presenter, controller, adopted);
    // Both links are set before present runs, so presentedViewController and
    // presentingViewController already answer during the animation and completion.
    presenter->m_presentation = presentation;
    controller->m_presenting = presenter;
    presentation->present(animated, std::move(completion));
}

void ViewController::dismiss(bool animated, std::function<void()> completion)
{
    // From the root: if it presents something, that is dismissed; if it is itself presented, its
    // presenter's presentation dismisses it. With neither, the completion runs at once so the
    // caller's follow-up is not lost.
    ViewController *root = presentationRoot();
    if (root->m_presentation) {
        root->m_presentation->dismiss(animated, std::move(completion));
        return;
    }
    if (root->m_presenting && root->m_presenting->m_presentation) {
        root->m_presenting->m_presentation->dismiss(animated, std::move(completion));
        return;
    }
    if (completion)
        completion();
}

ViewController *ViewController::presentedViewController() const
{
    // The nearest of this controller and its ancestors that holds a presentation answers, so a
    // child inside a presenting container finds what the container presents.
    for (const ViewController *p = this; p; p = p->m_parentVC) {
        if (p->m_presentation)
            return p->m_presentation->presented();
    }
    return nullptr;
}

ViewController *ViewController::presentingViewController() const
{
    for (const ViewController *p = this; p; p = p->m_parentVC) {
        if (p->m_presenting)
            return p->m_presenting;
    }
    return nullptr;
}

void ViewController::setTransitioningDelegate(std::weak_ptr<ViewControllerTransitioningDelegate> delegate)
{
    // The two setters exclude each other: each clears what the other stored.
    m_transitioningDelegate = std::move(delegate);
    m_plainDelegate = nullptr;
    m_plainDelegateObject = nullptr;
    m_plainDelegateIsObject = false;
}

void ViewController::setTransitioningDelegate(ViewControllerTransitioningDelegate *delegate)
{
    m_transitioningDelegate.reset();
    m_plainDelegate = delegate;
    // A QObject delegate is tracked by a guarded pointer, and the flag records that, so a deleted
    // QObject delegate reads as none. A non-QObject pointer cannot be tracked and is returned for
    // as long as it is set.
    m_plainDelegateObject = dynamic_cast<QObject *>(delegate);
    m_plainDelegateIsObject = !m_plainDelegateObject.isNull();
}

std::shared_ptr<ViewControllerTransitioningDelegate> ViewController::transitioningDelegate() const
{
    if (auto shared = m_transitioningDelegate.lock())
        return shared;
    if (!m_plainDelegate || (m_plainDelegateIsObject && m_plainDelegateObject.isNull()))
        return nullptr;
    // Not owned: an empty owner with the plain pointer.
    return std::shared_ptr<ViewControllerTransitioningDelegate>(std::shared_ptr<void>(), m_plainDelegate);
}

void ViewController::setModalPresentationStyle(ModalPresentationStyle style)
{
    m_style = style;
    // The popover controller is made on the first switch to popover style and kept if the style
    // changes later.
    if (style == ModalPresentationStyle::popover && !m_popover)
        m_popover = new PopoverPresentationController(this);
}

double ViewController::topBarHeight() const
{
    // The bottom edge of the navigation bar: y 20 and height 44 give 64. Without a navigation
    // controller, the status bar height is used.
    if (NavigationController *nav = navigationController()) {
        const QRect frame = nav->navigationBar()->geometry();
        return frame.y() + frame.height();
    }
    return DeviceProfile::statusBarHeight();
}

QSizeF ViewController::preferredFormSheetSize() const
{
    // Width: a minLength of 375 gives 345, and 768 is capped at 500. Height: a maxLength of 812
    // with a top bar of 64 gives 728; inside a tab controller with a 49 tall tab bar, 728 - 109 =
    // 619.
    const double width = std::min(DeviceProfile::minLength() - 30.0, 500.0);
    double height = DeviceProfile::maxLength() - topBarHeight() - 20.0;
    if (TabBarController *tab = tabBarController())
        height -= tab->tabBar()->geometry().height() + 60.0;
    return QSizeF(width, height);
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    // Repeated begins in the same direction are ignored, so each callback fires once per
    // transition and children are reached only when this controller changes state. The view is
    // loaded before viewWillAppear, and the animated flag is stored for the end call.
    m_appearanceAnimated = animated;
    if (appearing) {
        if (m_appearance == Appearance::appeared || m_appearance == Appearance::appearing)
            return;
        m_appearance = Appearance::appearing;
        loadViewIfNeeded();
        viewWillAppear(animated);
    } else {
        if (m_appearance == Appearance::disappeared || m_appearance == Appearance::disappearing)
            return;
        m_appearance = Appearance::disappearing;
        viewWillDisappear(animated);
    }
    for (ViewController *child : visibleChildren())
        child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition()
{
    // Ends whichever half is in progress, using the stored animated flag. Without a begin it does
    // nothing and does not recurse.
    if (m_appearance == Appearance::appearing) {
        m_appearance = Appearance::appeared;
        viewDidAppear(m_appearanceAnimated);
    } else if (m_appearance == Appearance::disappearing) {
        m_appearance = Appearance::disappeared;
        viewDidDisappear(m_appearanceAnimated);
    } else {
        return;
    }
    for (ViewController *child : visibleChildren())
        child->endAppearanceTransition();
}

void ViewController::viewWillTransition(const QSizeF &size)
{
    // All children get size transitions, not just the visible ones, and so does the presented
    // controller.
    for (ViewController *child : std::as_const(m_children))
        child->viewWillTransition(size);
    if (m_presentation && m_presentation->presented())
        m_presentation->presented()->viewWillTransition(size);
}

} // namespace tarnik
