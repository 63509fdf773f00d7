/*
 * Tests an alert controller presented from a root ViewController in the test window, covering how
 * it is shown, tapped, dismissed, laid out on a pad and announced to accessibility. Each test
 * makes a window, sets a root ViewController, builds an AlertController, adds
 * AlertControllerAction entries with handlers and presents it. Checks on what a presentation or a
 * tap leads to come only after settle, or advance, from the fixture. Handlers run after the alert
 * has gone, taps while a sheet comes in choose nothing, and a tap outside a sheet goes to its
 * cancel action.
 */
#include "Platform/UI/AlertController.h"

#include "Platform/UI/PopoverPresentationController.h"
#include "Support/UiTestSupport.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

using namespace tarnik;

// Adds nothing to test::ScreenTest; window, makeWindow, settle and advance all come from it.
class AlertControllerTest : public test::ScreenTest
{
};

// present returns before anything has run. A tap on OK runs its handler only after settling, and
// by then the root has no presented controller, so the handler records "gone".
TEST_F(AlertControllerTest, PresentReturnsAtOnceAndATapDismissesBeforeTheHandler)
{
    makeWindow();
    auto *root = new ViewController;
    window->setRootViewController(root);
    auto *alert = new AlertController(
        QStringLiteral("Error Occurred"), QStringLiteral("Search term is empty."), AlertController::Style::alert);
    QStringList events;
    auto *ok = new AlertControllerAction(
        QStringLiteral("OK"), AlertControllerAction::Style::defaultStyle, [&](AlertControllerAction *a) {
            events << QStringLiteral("handler ") + a->title();
            events << (root->presentedViewController() ? QStringLiteral("still shown") : QStringLiteral("gone"));
        });
    alert->addAction(ok);
    root->present(alert, true);
    // Right after present the events list is still empty, so present did not wait for the alert to
    // show or for any tap.
    EXPECT_TRUE(events.isEmpty());
    settle();
    EXPECT_EQ(
        alert->view()->findChild<QLabel *>(QStringLiteral("AlertTitle"))->text(), QStringLiteral("Error Occurred"));
    QPushButton *button = alert->buttonFor(ok);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    button->click();
    button->click(); // a second tap while it closes does nothing more
    // Still empty after both clicks, because the handler waits until the dismissal has run. After
    // settle the list holds exactly two entries, so the second click added no second handler run.
    EXPECT_TRUE(events.isEmpty());
    settle();
    EXPECT_EQ(events, (QStringList { QStringLiteral("handler OK"), QStringLiteral("gone") }));
}

// Cancel is added first, yet its button comes last. The destructive action is disabled before
// presenting, so tapping it adds nothing.
TEST_F(AlertControllerTest, CancelComesLastAndDisabledActionsDoNothing)
{
    makeWindow();
    auto *root = new ViewController;
    window->setRootViewController(root);
    auto *sheet
        = new AlertController(QStringLiteral("Choose an Import destination"), {}, AlertController::Style::actionSheet);
    // The handlers add different amounts (Song 1, Tone 10, Cancel 100), so the final total tells
    // which ran and how often. A total of 100 means cancel alone, once.
    int fired = 0;
    auto *cancel = new AlertControllerAction(
        QStringLiteral("Cancel"), AlertControllerAction::Style::cancel, [&](AlertControllerAction *) { fired += 100; });
    auto *song = new AlertControllerAction(
        QStringLiteral("Song"), AlertControllerAction::Style::defaultStyle, [&](AlertControllerAction *) { ++fired; });
    auto *off = new AlertControllerAction(QStringLiteral("Tone"), AlertControllerAction::Style::destructive,
        [&](AlertControllerAction *) { fired += 10; });
    sheet->addAction(cancel);
    sheet->addAction(song);
    sheet->addAction(off);
    off->setEnabled(false);
    // Presented without animation, so the three buttons can be found without settling first.
    root->present(sheet, false);
    const auto buttons = sheet->view()->findChildren<QPushButton *>();
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons.last()->text(), QStringLiteral("Cancel"));
    sheet->tapAction(off);
    settle();
    EXPECT_EQ(fired, 0);
    // On a phone the sheet sits at the bottom; a tap beside it is its cancel.
    EXPECT_EQ(sheet->modalPresentationStyle(), ModalPresentationStyle::overFullScreen);
    // The point 5,5 is in the sheet view's coordinates, away from the card at the bottom, so the
    // click falls beside the actions.
    QTest::mouseClick(sheet->view(), Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    EXPECT_EQ(fired, 100);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// A double click on a button that opens a sheet: its second click comes while the sheet is still
// coming in, on whatever action lies under the pointer then. It chooses nothing and does not
// close the sheet; a click once the sheet is in chooses as before.
TEST_F(AlertControllerTest, ASheetTakesNoPressUntilItHasAppeared)
{
    makeWindow();
    auto *root = new ViewController;
    window->setRootViewController(root);
    settle();
    auto *sheet
        = new AlertController(QStringLiteral("Choose an Import destination"), {}, AlertController::Style::actionSheet);
    QStringList chosen;
    for (const char *title : { "Song", "TV Episode" }) {
        sheet->addAction(new AlertControllerAction(QString::fromLatin1(title),
            AlertControllerAction::Style::defaultStyle, [&](AlertControllerAction *a) { chosen << a->title(); }));
    }
    sheet->addAction(new AlertControllerAction(
        QStringLiteral("Cancel"), AlertControllerAction::Style::cancel, [&](AlertControllerAction *a) { chosen << a->title(); }));
    // Presented with animation, so the clicks that follow land while the sheet is still coming in.
    root->present(sheet, true);
    // Laid out, as it is once its first frame shows.
    QCoreApplication::processEvents();
    advance(0.02);
    // actions() keeps the order of addAction, so index 1 is "TV Episode".
    QPushButton *episode = sheet->buttonFor(sheet->actions().at(1));
    ASSERT_NE(episode, nullptr);
    // Clicks go to the window handle, so they reach whatever widget lies under the point, as a
    // real pointer's would; processEvents delivers each one before the next.
    const auto clickAt = [this](const QPoint &inWindow) {
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, inWindow);
        QCoreApplication::processEvents();
    };
    const QPoint onEpisode = episode->mapTo(window.get(), episode->rect().center());
    // The button's centre must lie inside the window, or the click would land nowhere and prove
    // nothing.
    ASSERT_TRUE(window->rect().contains(onEpisode));
    clickAt(onEpisode);
    clickAt(QPoint(5, 5)); // beside the sheet
    settle();
    EXPECT_EQ(chosen, QStringList());
    ASSERT_EQ(root->presentedViewController(), sheet);

    // The point is mapped again after settling, because the sheet may have moved while it came in.
    clickAt(episode->mapTo(window.get(), episode->rect().center()));
    settle();
    EXPECT_EQ(chosen, QStringList { QStringLiteral("TV Episode") });
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(AlertControllerTest, ADisabledActionIsDrawnAndAnnouncedAsDisabled)
{
    makeWindow();
    auto *root = new ViewController;
    window->setRootViewController(root);
    auto *sheet = new AlertController(QStringLiteral("Tarnik"), {}, AlertController::Style::actionSheet);
    auto *guide = new AlertControllerAction(QStringLiteral("Guide"), AlertControllerAction::Style::defaultStyle);
    auto *tutorial
        = new AlertControllerAction(QStringLiteral("Video Tutorial"), AlertControllerAction::Style::defaultStyle);
    tutorial->setEnabled(false);
    sheet->addAction(guide);
    sheet->addAction(tutorial);
    root->present(sheet, false);
    settle();

    // The share of the button's pixels in the actions' blue.
    const auto blue = [](QPushButton *button) {
        const QImage picture = button->grab().toImage();
        int count = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                count += c.blue() - c.red() > 80 ? 1 : 0;
            }
        }
        return count;
    };
    QPushButton *enabled = sheet->buttonFor(guide);
    QPushButton *disabled = sheet->buttonFor(tutorial);
    ASSERT_TRUE(enabled && disabled);
    EXPECT_GT(blue(enabled), 20);
    EXPECT_EQ(blue(disabled), 0) << "the disabled action is drawn in the enabled actions' blue";
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(disabled);
    ASSERT_NE(spoken, nullptr);
    // The disabled state reaches the accessible interface of the button itself, not only its
    // drawing.
    EXPECT_TRUE(spoken->state().disabled);

    // Enabled later, it takes the blue.
    tutorial->setEnabled(true);
    // Re-enabled while shown, the button is drawn in blue once settled, so it follows the action's
    // enabled state after presentation too.
    settle();
    EXPECT_GT(blue(disabled), 20);
}

TEST_F(AlertControllerTest, OnPadsActionSheetsAreAnchoredPopovers)
{
    // On a pad, an action sheet has a popover presentation controller, anchored here to a 40-by-40
    // widget at 300,900.
    makeWindow(UserInterfaceIdiom::pad);
    auto *root = new ViewController;
    window->setRootViewController(root);
    auto *anchor = new QWidget(root->view());
    anchor->setGeometry(300, 900, 40, 40);
    auto *sheet = new AlertController({}, {}, AlertController::Style::actionSheet);
    int cancelled = 0;
    sheet->addAction(new AlertControllerAction(QStringLiteral("Song"), AlertControllerAction::Style::defaultStyle));
    sheet->addAction(new AlertControllerAction(
        QStringLiteral("Cancel"), AlertControllerAction::Style::cancel, [&](AlertControllerAction *) { ++cancelled; }));
    ASSERT_NE(sheet->popoverPresentationController(), nullptr);
    sheet->popoverPresentationController()->setSourceView(anchor);
    sheet->popoverPresentationController()->setSourceRect(QRectF(0, 0, 40, 40));
    root->present(sheet, true);
    settle();
    // Worked numbers: the frame is 320 wide, centred on the anchor's centre x, 300 + 40/2 = 320,
    // and it ends above y 900 because there is no room below the anchor.
    const QRect frame = sheet->view()->geometry();
    EXPECT_EQ(frame.width(), 320);
    EXPECT_LT(frame.bottom(), 900); // no room below the anchor, so above it
    EXPECT_NEAR(frame.center().x(), 320, 1);
    // A tap outside the popover cancels through the cancel action.
    auto *container = sheet->view()->parentWidget();
    QTest::mouseClick(container, Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(AlertControllerTest, AlertsAndSheetsAreAnnouncedByRoleAndTitleAndEveryButtonHasAName)
{
    struct Row
    {
        const char *what;
        QString title;
        QString message;
        AlertController::Style style;
        bool textField;
        QAccessible::Role role;
        QString name;
    };
    const Row rows[] = {
        { "an alert", QStringLiteral("Cannot Play"), QStringLiteral("\u201CSong\u201D cannot be played."),
            AlertController::Style::alert, false, QAccessible::AlertMessage, QStringLiteral("Cannot Play") },
        { "an alert with a field to fill", QStringLiteral("Rename"), QStringLiteral("Enter a new name"),
            AlertController::Style::alert, true, QAccessible::AlertMessage, QStringLiteral("Rename") },
        { "a sheet", QStringLiteral("Choose an Import destination"), {}, AlertController::Style::actionSheet, false,
            QAccessible::Dialog, QStringLiteral("Choose an Import destination") },
        { "an alert with only a message", {}, QStringLiteral("Saved."), AlertController::Style::alert, false,
            QAccessible::AlertMessage, QStringLiteral("Saved.") },
    };
    // Each row builds its own window and alert, and SCOPED_TRACE names the row in any failure.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        makeWindow();
        auto *root = new ViewController;
        window->setRootViewController(root);
        auto *alert = new AlertController(row.title, row.message, row.style);
        if (row.textField)
            alert->addTextField([](QLineEdit *field) { field->setClearButtonEnabled(true); });
        alert->addAction(new AlertControllerAction(QStringLiteral("OK"), AlertControllerAction::Style::defaultStyle));
        alert->addAction(new AlertControllerAction(QStringLiteral("Cancel"), AlertControllerAction::Style::cancel));
        root->present(alert, true);
        settle();

        // The card is the widget in the view whose accessible role matches the row's role. If
        // several match, the loop keeps the last one.
        QAccessibleInterface *card = nullptr;
        for (QWidget *w : alert->view()->findChildren<QWidget *>()) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w);
            if (face && face->role() == row.role)
                card = face;
        }
        ASSERT_NE(card, nullptr);
        // The card's name is the title, or the message when there is no title, as the "Saved." row
        // shows.
        EXPECT_EQ(card->text(QAccessible::Name), row.name);
        // The card holds what it shows: the title, the message and the buttons are inside it.
        QWidget *cardWidget = static_cast<QWidget *>(card->object());
        for (QPushButton *button : alert->view()->findChildren<QPushButton *>())
            EXPECT_TRUE(cardWidget->isAncestorOf(button));
        // QAbstractButton also catches buttons that are not QPushButtons, such as one a
        // clear-button-enabled field may add, and each of them must have a name too.
        for (QAbstractButton *button : alert->view()->findChildren<QAbstractButton *>()) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(button);
            ASSERT_NE(face, nullptr);
            EXPECT_FALSE(face->text(QAccessible::Name).isEmpty()) << button->metaObject()->className();
        }
        // The window is dropped at the end of each row, before the next row makes its own.
        window.reset();
    }
}
