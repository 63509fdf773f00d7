/*
 * Checks how a screen reader sees a Switch placed in a window's root view: a checkbox role with
 * its accessible name, a rectangle at its on-screen place, a checked state that follows the toggle
 * action, and no toggle offered or honoured while the switch is disabled.
 */
#include "Platform/UI/Switch.h"

#include "Support/UiTestSupport.h"

#include <QAccessible>

using namespace tarnik;

class SwitchTest : public test::ScreenTest
{
};

TEST_F(SwitchTest, ScreenReadersFindTheSwitchWhereItIsDrawnWithItsStateAndToggleIt)
{
    makeWindow();
    auto *root = new ViewController;
    window->setRootViewController(root);
    // Placed as a settings row places it: at the right end of its row.
    auto *control = new Switch(root->view());
    control->setAccessibleName(QStringLiteral("Show Hidden Files"));
    control->move(300, 200);
    control->show();
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(control);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::CheckBox);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Show Hidden Files"));
    // The rectangle is in global coordinates, so the switch moved to (300, 200) inside the root
    // view must be reported where mapToGlobal puts its corner.
    EXPECT_EQ(face->rect(), QRect(control->mapToGlobal(QPoint(0, 0)), control->size()));
    EXPECT_TRUE(face->state().checkable);
    EXPECT_FALSE(face->state().checked);

    QAccessibleActionInterface *actions = face->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(control->isOn());
    EXPECT_TRUE(face->state().checked);

    // Disabled, it offers nothing to do and does nothing.
    control->setEnabled(false);
    EXPECT_FALSE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    // The action is still called; isOn staying true from the earlier toggle shows the disabled
    // switch ignored it.
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(control->isOn());
}
