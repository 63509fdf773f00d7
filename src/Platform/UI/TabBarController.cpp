/*
 * Manages a list of child screens shown one at a time above a tab bar. The bar's taps come back
 * through tapTab(), which consults the delegate before setSelectedIndex(). setSelectedIndex()
 * updates the bar and, once the view is loaded, swaps the child views with appearance callbacks.
 * The bar is made lazily and may be replaced only before the view loads. Layout follows both root
 * resizes and the bar being shown or hidden.
 */
#include "Platform/UI/TabBarController.h"

#include "Platform/UI/TabBar.h"
#include "Platform/UI/TabBarItem.h"
#include "Platform/UI/View.h"

#include <QEvent>
#include <QWidget>

namespace tarnik {

TabBarController::TabBarController(QObject *parent)
    : ViewController(parent)
{
}

// Until the view is loaded and takes the bar as its child, nobody else would delete it: it goes
// with the controller then. Once the view has it, it goes with the view.
static void deleteWhenOrphaned(TabBarController *controller, TabBar *bar)
{
    // The bar is the connection context, so if it is destroyed first the lambda never runs on a
    // dangling pointer.
    QObject::connect(controller, &QObject::destroyed, bar, [bar] {
        if (!bar->parent())
            delete bar;
    });
}

void TabBarController::setTabBar(TabBar *bar)
{
    // After loading, the bar is already parented into the view, so replacing it is refused; null
    // is ignored too.
    if (isViewLoaded() || !bar)
        return;
    // The bar being replaced is not parented yet, so this controller is its only owner.
    delete m_tabBar;
    m_tabBar = bar;
    deleteWhenOrphaned(this, bar);
}

TabBar *TabBarController::tabBar()
{
    if (!m_tabBar) {
        m_tabBar = new TabBar;
        deleteWhenOrphaned(this, m_tabBar);
    }
    return m_tabBar;
}

void TabBarController::loadView()
{
    auto *root = new QWidget;
    root->setAutoFillBackground(true);
    m_content = new QWidget(root);
    m_content->setObjectName(QStringLiteral("TabContent"));
    TabBar *bar = tabBar();
    // From here the root widget owns the bar, so deleteWhenOrphaned no longer deletes it.
    bar->setParent(root);
    bar->show();
    // The content ends where the bar begins, or at the bottom while the bar is hidden (a screen
    // over it hid it): whenever the bar comes or goes, and not only at the next resize, so that
    // a resize made while it was hidden does not leave the content under it once it is back.
    bar->installEventFilter(this);
    connect(bar, &TabBar::itemTapped, this, &TabBarController::tapTab);
    setView(root);
    refreshItems();
    // With no previous screen, the currently selected child's view is added to the content area.
    showSelected(nullptr);
}

bool TabBarController::eventFilter(QObject *watched, QEvent *event)
{
    // Show and hide of the bar itself, not window-level changes, trigger a relayout.
    if (watched == m_tabBar && m_content
        && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        layoutChildViews();
    return ViewController::eventFilter(watched, event);
}

void TabBarController::layoutChildViews()
{
    if (!m_content)
        return;
    QWidget *root = view();
    // The bar is always placed at the bottom, but the content only gives up its height while the
    // bar is shown: 800 px high with a 49 px bar leaves 751 px, or all 800 when hidden.
    const int barHeight = m_tabBar->isHidden() ? 0 : m_tabBar->height();
    m_tabBar->setGeometry(0, root->height() - m_tabBar->height(), root->width(), m_tabBar->height());
    m_content->setGeometry(0, 0, root->width(), root->height() - barHeight);
    if (ViewController *selected = selectedViewController()) {
        if (selected->isViewLoaded())
            selected->view()->setGeometry(m_content->rect());
    }
}

QList<ViewController *> TabBarController::visibleChildren() const
{
    if (ViewController *selected = selectedViewController())
        return { selected };
    return {};
}

void TabBarController::childTitleChanged(ViewController *)
{
    refreshItems();
}

void TabBarController::refreshItems()
{
    QList<TabBarItem *> items;
    for (ViewController *vc : std::as_const(m_tabs))
        items.append(vc->tabBarItem());
    tabBar()->setItems(items);
    tabBar()->setSelectedIndex(m_selected);
}

void TabBarController::setViewControllers(const QList<ViewController *> &controllers, bool)
{
    ViewController *previous = selectedViewController();
    for (ViewController *vc : std::as_const(m_tabs)) {
        // Screens dropped from the list are detached, unparented from the view tree and deleted
        // later; kept ones stay as they are.
        if (!controllers.contains(vc)) {
            vc->removeFromParentViewController();
            if (vc->isViewLoaded())
                View::removeFromSuperview(vc->view());
            vc->deleteLater();
        }
    }
    m_tabs.clear();
    for (ViewController *vc : controllers) {
        // Null entries and repeats are skipped, so m_tabs holds each controller once.
        if (!vc || m_tabs.contains(vc))
            continue;
        addChildViewController(vc);
        m_tabs.append(vc);
    }
    // The old index is kept where it still fits: 4 with three new tabs becomes 2, and -1 with any
    // tabs becomes 0.
    m_selected = m_tabs.isEmpty() ? -1 : std::clamp(m_selected, 0, int(m_tabs.size()) - 1);
    refreshItems();
    if (isViewLoaded())
        showSelected(m_tabs.contains(previous) ? previous : nullptr);
}

void TabBarController::setSelectedIndex(int index)
{
    // Out-of-range or unchanged indexes do nothing; the delegate is not asked here.
    if (index < 0 || index >= m_tabs.size() || index == m_selected)
        return;
    ViewController *previous = selectedViewController();
    m_selected = index;
    tabBar()->setSelectedIndex(index);
    if (isViewLoaded())
        showSelected(previous);
}

void TabBarController::setSelectedViewController(ViewController *controller)
{
    setSelectedIndex(int(m_tabs.indexOf(controller)));
}

void TabBarController::tapTab(int index)
{
    // value() gives null for an index out of range, so a stale tap is ignored.
    ViewController *vc = m_tabs.value(index);
    if (!vc)
        return;
    if (TabBarControllerDelegate *d = delegate(); d && !d->shouldSelect(this, vc))
        return;
    setSelectedIndex(index);
    // didSelect is called even when the tab was already selected and setSelectedIndex changed
    // nothing.
    if (TabBarControllerDelegate *d = delegate())
        d->didSelect(this, vc);
}

void TabBarController::showSelected(ViewController *previous)
{
    ViewController *next = selectedViewController();
    // Appearance callbacks are sent only while this controller is on screen or coming on.
    const bool onScreen = appearance() == Appearance::appeared || appearance() == Appearance::appearing;
    if (previous == next) {
        // Same screen as before: it only needs re-adding if its view is not yet in the content
        // area, as after loadView().
        if (next && next->view()->parentWidget() != m_content) {
            View::addSubview(m_content, next->view());
            layoutChildViews();
        }
        return;
    }
    // Both begin calls come before the views swap and both end calls after, so each child sees the
    // whole transition.
    if (onScreen) {
        if (previous)
            previous->beginAppearanceTransition(false, false);
        if (next)
            next->beginAppearanceTransition(true, false);
    }
    if (previous && previous->isViewLoaded())
        View::removeFromSuperview(previous->view());
    if (next)
        View::addSubview(m_content, next->view());
    layoutChildViews();
    if (onScreen) {
        if (previous)
            previous->endAppearanceTransition();
        if (next)
            next->endAppearanceTransition();
    }
}

void TabBarController::insertSubviewBelowTabBar(QWidget *view)
{
    if (!view)
        return;
    QWidget *root = this->view();
    view->setParent(root);
    view->show();
    // Keeps the inserted view in the root but under the bar, so the bar stays on top wherever the
    // view is placed.
    view->stackUnder(m_tabBar);
}

void TabBarController::presentCenteredPopover(ViewController *controller)
{
    if (!controller)
        return;
    if (PopoverPresentationController *popover = controller->popoverPresentationController()) {
        popover->setDelegate(this);
        popover->setSourceView(view());
        const QRect bounds = view()->rect();
        // A zero-size source point at the view's centre: 1024 x 768 gives (512, 384).
        popover->setSourceRect(QRectF(bounds.x() + bounds.width() / 2.0, bounds.y() + bounds.height() / 2.0, 0, 0));
        // No permitted arrow directions, so the popover shows no arrow.
        popover->permittedArrowDirections = 0;
    }
    present(controller, true);
}

void TabBarController::popoverPresentationControllerWillReposition(
    PopoverPresentationController *, QRectF &rect, QWidget *&)
{
    const QRect bounds = view()->rect();
    // Recomputes the centre each time the popover repositions, so it stays centred after a resize.
    rect = QRectF(bounds.x() + bounds.width() / 2.0, bounds.y() + bounds.height() / 2.0, 0, 0);
}

} // namespace tarnik
