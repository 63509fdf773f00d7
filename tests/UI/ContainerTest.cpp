/*
 * Tests of the container screens: the navigation stack with its bar and toolbar, the tab bar
 * controller and its delegate, bar button items, and the popover a tab controller centres. Each
 * test gets a window from the shared ScreenTest fixture with makeWindow and installs a container
 * as root view controller. It then drives that container by pushes, pops, taps, clicks or resizes.
 * advance steps an animation partway and settle runs it to its end. RecordingViewController
 * appends "name:event" entries to a shared QStringList, so the order of appearance callbacks is
 * checked as one list. QPointer together with flushing DeferredDelete events checks which screens
 * and widgets are deleted.
 */
#include "Platform/UI/BarButtonItem.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NavigationItem.h"
#include "Platform/UI/PopoverPresentationController.h"
#include "Platform/UI/TabBar.h"
#include "Platform/UI/TabBarController.h"
#include "Platform/UI/TabBarItem.h"
#include "Platform/UI/Toolbar.h"
#include "Support/UiTestSupport.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTest>
#include <QToolButton>

using namespace tarnik;
using test::RecordingViewController;

// Adds nothing to ScreenTest; it gives these tests its window helpers under their own suite name.
class ContainerTest : public test::ScreenTest
{
};

TEST_F(ContainerTest, PushAndPopTellTheScreensThatComeAndGo)
{
    makeWindow();
    QStringList log;
    auto *first = new RecordingViewController(QStringLiteral("a"), &log);
    first->setTitle(QStringLiteral("Root"));
    auto *nav = new NavigationController(first);
    window->setRootViewController(nav);
    // Drops the events of the root's own first appearance, so the log below holds only those of
    // the push.
    log.clear();
    QPointer<RecordingViewController> second = new RecordingViewController(QStringLiteral("b"), &log);
    nav->pushViewController(second, true);
    EXPECT_EQ(nav->topViewController(), second.data());
    EXPECT_EQ(second->navigationController(), nav);
    // At 0.1 the animated push is still under way and the new view sits right of its place; settle
    // ends it at x 0.
    advance(0.1);
    EXPECT_GT(second->view()->x(), 0); // sliding in from the right
    settle();
    // The outgoing screen hears willDisappear before the incoming one loads, and both did-events
    // arrive only once the slide has ended, outgoing first.
    EXPECT_EQ(log,
        (QStringList { QStringLiteral("a:willDisappear"), QStringLiteral("b:load"), QStringLiteral("b:willAppear"),
            QStringLiteral("a:didDisappear"), QStringLiteral("b:didAppear") }));
    EXPECT_EQ(second->view()->x(), 0);
    EXPECT_FALSE(first->view()->isVisible());
    // The back button carries the title of the screen below.
    auto *back = qobject_cast<QToolButton *>(nav->navigationBar()->backButton());
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->text().endsWith(QStringLiteral("Root")));
    // Reads the accessible name a screen reader announces, which is the bare title even where the
    // visible text has more before it.
    const auto spoken
        = [](QWidget *button) { return QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name); };
    EXPECT_EQ(spoken(back), QStringLiteral("Root"));
    // Below a screen whose back item has no title it shows only the arrow and reads "Back".
    second->navigationItem()->setBackBarButtonItem(new BarButtonItem(QString()));
    nav->pushViewController(new ViewController, false);
    auto *arrow = qobject_cast<QToolButton *>(nav->navigationBar()->backButton());
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(spoken(arrow), QStringLiteral("Back"));
    // Unanimated pop back to the second screen, whose back button again names "Root"; the button
    // is fetched anew because the bar rebuilt it.
    nav->popViewController(false);
    back = qobject_cast<QToolButton *>(nav->navigationBar()->backButton());
    ASSERT_NE(back, nullptr);

    log.clear();
    back->click();
    settle();
    EXPECT_EQ(nav->viewControllers(), QList<ViewController *> { first });
    EXPECT_EQ(log,
        (QStringList { QStringLiteral("b:willDisappear"), QStringLiteral("a:willAppear"),
            QStringLiteral("b:didDisappear"), QStringLiteral("a:didAppear") }));
    // The popped screen is only scheduled for deletion, so the pending deletes are flushed before
    // checking that its QPointer went null; the root alone shows no back button.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(nav->navigationBar()->backButton(), nullptr);
}

TEST_F(ContainerTest, StackEditsKeepOrderAndReturnWhatLeft)
{
    makeWindow();
    auto *root = new ViewController;
    auto *nav = new NavigationController(root);
    window->setRootViewController(nav);
    auto *b = new ViewController;
    auto *c = new ViewController;
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);
    // popToRootViewController returns the removed screens bottom to top, here b then c.
    EXPECT_EQ(nav->popToRootViewController(false), (QList<ViewController *> { b, c }));
    EXPECT_EQ(nav->topViewController(), root);
    // The root can never be popped; the refused pop returns nullptr and leaves the stack as it is.
    EXPECT_EQ(nav->popViewController(false), nullptr); // the root stays
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    auto *x = new ViewController;
    auto *y = new ViewController;
    // Replaces the whole stack, root included: only the last screen is shown and appeared, while x
    // stays below it as disappeared and both get nav as parent.
    nav->setViewControllers({ x, y }, false);
    EXPECT_EQ(nav->viewControllers(), (QList<ViewController *> { x, y }));
    EXPECT_EQ(nav->topViewController(), y);
    EXPECT_TRUE(y->view()->isVisible());
    EXPECT_EQ(y->appearance(), ViewController::Appearance::appeared);
    EXPECT_EQ(x->appearance(), ViewController::Appearance::disappeared);
    EXPECT_EQ(y->parentViewController(), nav);
}

TEST_F(ContainerTest, BarShowsTheTopItemsAndTheToolbarSlides)
{
    makeWindow();
    auto *root = new ViewController;
    int taps = 0;
    auto *done
        = new BarButtonItem(QStringLiteral("Done"), BarButtonItem::Style::done, [&](BarButtonItem *) { ++taps; });
    root->navigationItem()->setRightBarButtonItem(done);
    root->setTitle(QStringLiteral("Files"));
    root->setToolbarItems({ BarButtonItem::flexibleSpace(), new BarButtonItem(QStringLiteral("Import")) });
    auto *nav = new NavigationController(root);
    window->setRootViewController(nav);
    EXPECT_EQ(nav->navigationBar()->titleText(), QStringLiteral("Files"));
    nav->navigationBar()->setHidesShadow(true);
    EXPECT_EQ(nav->navigationBar()->property("hidesShadow"), true);
    ASSERT_NE(done->view(), nullptr);
    // A click on the item's button runs the action once; after setEnabled(false) trigger runs
    // nothing, so taps stays 1.
    qobject_cast<QToolButton *>(done->view())->click();
    EXPECT_EQ(taps, 1);
    done->setEnabled(false);
    done->trigger();
    EXPECT_EQ(taps, 1);

    // The toolbar starts hidden. Showing it takes Toolbar::kHeight off the content view, and
    // hiding it gives that height back.
    EXPECT_TRUE(nav->isToolbarHidden());
    const int fullHeight = root->view()->height();
    nav->setToolbarHidden(false, true);
    // Partway through the slide the toolbar is already visible; isToolbarHidden turns false only
    // after settle.
    advance(0.1);
    EXPECT_TRUE(nav->toolbar()->isVisible());
    settle();
    EXPECT_FALSE(nav->isToolbarHidden());
    EXPECT_EQ(root->view()->height(), fullHeight - Toolbar::kHeight);
    nav->setToolbarHidden(true, true);
    settle();
    EXPECT_FALSE(nav->toolbar()->isVisible());
    EXPECT_EQ(root->view()->height(), fullHeight);
}

TEST_F(ContainerTest, BarItemAttributesFallBackToTheSharedAppearance)
{
    auto &appearance = BarButtonItem::appearance();
    // The appearance is shared by every item, so it is copied here and put back at the end for the
    // tests that follow.
    const auto saved = appearance;
    // Only the foreground colour is given for the normal state; the second field stays empty.
    appearance.titleTextAttributes[ControlState::normal] = { QColor(0x99, 0x99, 0x99), std::nullopt };
    BarButtonItem item(QStringLiteral("Edit"));
    EXPECT_EQ(item.titleTextAttributes(ControlState::normal).foregroundColor, QColor(0x99, 0x99, 0x99));
    // An item's own attributes win over the shared appearance for that state, while the disabled
    // state, set nowhere, has no colour at all.
    item.setTitleTextAttributes({ QColor(Qt::red), std::nullopt }, ControlState::normal);
    EXPECT_EQ(item.titleTextAttributes(ControlState::normal).foregroundColor, QColor(Qt::red));
    EXPECT_FALSE(item.titleTextAttributes(ControlState::disabled).foregroundColor.has_value());
    appearance = saved;
}

TEST_F(ContainerTest, TopBarHeightAndFormSheetSizeFollowTheBars)
{
    makeWindow(); // 375 x 667
    auto *inNav = new ViewController;
    auto *nav = new NavigationController(inNav);
    window->setRootViewController(nav);
    EXPECT_DOUBLE_EQ(inNav->topBarHeight(), 44.0);
    // With a 44 point bar the sheet is 345 by 603, that is 667 − 44 − 20.
    EXPECT_EQ(inNav->preferredFormSheetSize(), QSizeF(345, 667 - 44 - 20));

    auto *tabbed = new ViewController;
    auto *tabs = new TabBarController;
    tabs->setViewControllers({ new NavigationController(tabbed) });
    window->setRootViewController(tabs);
    // Inside a tab bar controller the height loses 49 and 60 more: 667 − 44 − 20 − 49 − 60 = 494.
    EXPECT_EQ(tabbed->preferredFormSheetSize(), QSizeF(345, 667 - 44 - 20 - 49 - 60));

    ViewController alone;
    EXPECT_DOUBLE_EQ(alone.topBarHeight(), 0.0);
    // A screen in no container has no top bar; under the pad override the sheet becomes 500 wide
    // and 1004 (1024 − 20) tall.
    DeviceProfile::setOverride(DeviceProfile::Override { UserInterfaceIdiom::pad, QSizeF(1024, 768) });
    EXPECT_EQ(alone.preferredFormSheetSize(), QSizeF(500, 1024 - 20));
}

namespace {
// Refuses only the controller stored in refused, allowing all while it is null, and logs every
// selection it is told of.
class RefusingDelegate : public TabBarControllerDelegate
{
public:
    ViewController *refused = nullptr;
    QList<ViewController *> selected;
    bool shouldSelect(TabBarController *, ViewController *vc) override { return vc != refused; }
    void didSelect(TabBarController *, ViewController *vc) override { selected.append(vc); }
};
} // namespace

TEST_F(ContainerTest, TabsSwitchOnTapUnlessTheDelegateRefuses)
{
    makeWindow();
    QStringList log;
    auto *a = new RecordingViewController(QStringLiteral("a"), &log);
    auto *b = new RecordingViewController(QStringLiteral("b"), &log);
    auto *c = new RecordingViewController(QStringLiteral("c"), &log);
    auto *tabs = new TabBarController;
    tabs->setViewControllers({ a, b, c });
    RefusingDelegate delegate;
    delegate.refused = c;
    tabs->setDelegate(&delegate);
    window->setRootViewController(tabs);
    EXPECT_EQ(tabs->selectedIndex(), 0);
    EXPECT_EQ(a->tabBarController(), tabs);
    log.clear();

    // A real click on the second item, through the window.
    const QPoint second = tabs->tabBar()->mapTo(window.get(), tabs->tabBar()->itemRect(1).center());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, second);
    EXPECT_EQ(tabs->selectedViewController(), b);
    EXPECT_EQ(log,
        (QStringList { QStringLiteral("a:willDisappear"), QStringLiteral("b:load"), QStringLiteral("b:willAppear"),
            QStringLiteral("a:didDisappear"), QStringLiteral("b:didAppear") }));
    // The selected screen fills the window above the tab bar: 375 wide and 667 − TabBar::kHeight
    // tall.
    EXPECT_EQ(b->view()->geometry(), QRect(0, 0, 375, 667 - TabBar::kHeight));
    // tapTab asks the delegate, which refuses c, so the index stays 1 and selected still holds
    // only b from the click.
    tabs->tapTab(2);
    EXPECT_EQ(tabs->selectedIndex(), 1);
    EXPECT_EQ(delegate.selected, QList<ViewController *> { b });
    // Code may select any tab without asking.
    tabs->setSelectedIndex(2);
    EXPECT_EQ(tabs->selectedViewController(), c);
    tabs->setSelectedIndex(7);
    EXPECT_EQ(tabs->selectedIndex(), 2);
}

TEST_F(ContainerTest, AViewSitsJustBelowTheTabBarInTheStack)
{
    makeWindow();
    auto *tabs = new TabBarController;
    tabs->setViewControllers({ new ViewController, new ViewController });
    window->setRootViewController(tabs);
    auto *mini = new QWidget;
    tabs->insertSubviewBelowTabBar(mini);
    const auto children = tabs->view()->children();
    const int miniIndex = int(children.indexOf(mini));
    const int barIndex = int(children.indexOf(tabs->tabBar()));
    // Siblings stack in children order, later ones drawn on top, so mini sitting just before the
    // bar puts it directly beneath it.
    EXPECT_EQ(miniIndex + 1, barIndex);
    tabs->setSelectedIndex(1); // switching tabs keeps it in place
    EXPECT_EQ(mini->parentWidget(), tabs->view());
}

TEST_F(ContainerTest, CenteredPopoverStaysCentredWhenTheWindowResizes)
{
    makeWindow(UserInterfaceIdiom::pad);
    auto *tabs = new TabBarController;
    tabs->setViewControllers({ new ViewController });
    window->setRootViewController(tabs);
    auto *content = new ViewController;
    content->setModalPresentationStyle(ModalPresentationStyle::popover);
    content->setPreferredContentSize(QSizeF(200, 100));
    tabs->presentCenteredPopover(content);
    settle();
    PopoverPresentationController *popover = content->popoverPresentationController();
    EXPECT_EQ(popover->delegate(), tabs);
    EXPECT_EQ(popover->sourceView(), tabs->view());
    // The source rect is an empty point at half the window's width and height, and no arrow
    // direction is allowed.
    EXPECT_EQ(popover->sourceRect(), QRectF(384, 512, 0, 0));
    EXPECT_EQ(popover->permittedArrowDirections, 0);
    // The 200 by 100 content centres on (384, 512), so its corner is (284, 462); after the resize
    // the centre moves to (512, 384) and the corner to (412, 334).
    EXPECT_EQ(content->view()->geometry(), QRect(284, 462, 200, 100));
    window->resize(1024, 768);
    EXPECT_EQ(popover->sourceRect(), QRectF(512, 384, 0, 0));
    EXPECT_EQ(content->view()->geometry(), QRect(412, 334, 200, 100));
}

TEST_F(ContainerTest, CustomViewsSurviveBarRebuildsAndGoWithTheirItems)
{
    makeWindow();
    auto *root = new ViewController;
    auto *nav = new NavigationController(root);
    window->setRootViewController(nav);
    QPointer<QWidget> custom = new QWidget;
    QPointer<QWidget> titleView = new QWidget;
    auto *item = BarButtonItem::withCustomView(custom);
    root->navigationItem()->setRightBarButtonItem(item);
    root->navigationItem()->setTitleView(titleView);
    // Flushing deferred deletes after the rebuild makes sure the bar's old widgets are really gone
    // before the custom view is checked to still exist and be shown in the bar.
    root->navigationItem()->setTitle(QStringLiteral("again")); // rebuilds the bar
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(custom.isNull());
    EXPECT_EQ(custom->parentWidget(), nav->navigationBar());
    EXPECT_TRUE(custom->isVisible());
    EXPECT_EQ(item->view(), custom.data());
    // The item is taken off the navigation item first; deleting it then also deletes its custom
    // view, as deleting a NavigationItem deletes its title view.
    root->navigationItem()->setRightBarButtonItem(nullptr);
    delete item;
    EXPECT_TRUE(custom.isNull());
    auto *standalone = new NavigationItem;
    QPointer<QWidget> owned = new QWidget;
    standalone->setTitleView(owned);
    delete standalone;
    EXPECT_TRUE(owned.isNull());
}

// The same title or buttons set again (a long folder sets them with every page of entries) keep
// the bar's buttons: made anew, they would be buttons gone and come to a screen reader each time.
TEST_F(ContainerTest, TheSameTitleAndButtonsSetAgainKeepTheBarsButtons)
{
    makeWindow();
    auto *root = new ViewController;
    auto *edit = new BarButtonItem(QStringLiteral("Edit"));
    root->navigationItem()->setTitle(QStringLiteral("Many"));
    root->navigationItem()->setRightBarButtonItem(edit);
    window->setRootViewController(new NavigationController(root));
    settle();
    const QPointer<QWidget> shown = edit->view();
    ASSERT_TRUE(shown);
    // Setting the same title, the same right item and an already empty left list again must not
    // rebuild the bar; after the flush the QPointer would be null had it done so.
    root->navigationItem()->setTitle(QStringLiteral("Many"));
    root->navigationItem()->setRightBarButtonItem(edit);
    root->navigationItem()->setLeftBarButtonItems({});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(edit->view(), shown.data());
    EXPECT_TRUE(shown && shown->isVisible());
    // Another title still lays the bar out anew.
    root->navigationItem()->setTitle(QStringLiteral("Other"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_NE(edit->view(), shown.data());
}

TEST_F(ContainerTest, BarButtonsFitTheirTitleWhenItChanges)
{
    makeWindow();
    auto *root = new ViewController;
    auto *edit = new BarButtonItem(QStringLiteral("Edit"));
    auto *remove = new BarButtonItem(QStringLiteral("Delete"));
    root->navigationItem()->setRightBarButtonItem(edit);
    root->setToolbarItems({ BarButtonItem::flexibleSpace(), remove });
    auto *nav = new NavigationController(root);
    window->setRootViewController(nav);
    // The toolbar is shown without animation so that remove has a laid-out button before the first
    // case.
    nav->setToolbarHidden(false, false);
    settle();
    struct Case
    {
        const char *what;
        BarButtonItem *item;
        QString title;
    };
    const Case cases[] = {
        { "toolbar, longer", remove, QStringLiteral("Delete All") },
        { "toolbar, shorter", remove, QStringLiteral("Del") },
        { "navigation bar, longer", edit, QStringLiteral("Done Editing") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The right edge is taken before the title changes. Afterwards the button must match its
        // new size hint, keep that edge within one point and stay inside its bar.
        const int right = c.item->view()->geometry().right();
        c.item->setTitle(c.title);
        settle();
        QWidget *button = c.item->view();
        EXPECT_EQ(button->width(), button->sizeHint().width());
        EXPECT_NEAR(button->geometry().right(), right, 1) << "it stays at the bar's right end";
        EXPECT_LE(button->geometry().right(), button->parentWidget()->width());
    }
}
