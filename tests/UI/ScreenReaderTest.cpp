// What screen readers find in the platform's lists, tab bar and pager and in a notice: the row,
// tab or page the keyboard stands on is the focused child (each move sends the focus event that
// has it read; the screen-reader journey hears those), states follow the drawing, and a list
// holds only the rows that show. (Offscreen, Qt passes no accessibility events on.)
#include "Platform/UI/AccessibilityBusAnswers.h"
#include "Platform/UI/AccessibleValue.h"
#include "Platform/UI/NoticeBanner.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/Switch.h"
#include "Platform/UI/TabBar.h"
#include "Platform/UI/TabBarItem.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/TableViewCell.h"
#include "Platform/UI/TableViewController.h"
#include "Platform/UI/View.h"
#include "Support/UiTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace tarnik;

namespace {

class ScreenReaderTest : public test::ScreenTest
{
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        makeWindow();
        root = new test::RecordingViewController;
        window->setRootViewController(root);
        QApplication::setActiveWindow(window.get());
        settle();
        // Each test starts as after a click, whatever the test before it pressed last: a list that
        // takes the focus shows no place yet.
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(1, 1));
        settle();
    }
    void TearDown() override
    {
        // The next test starts as after a click: a list that takes the focus shows no place yet.
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(1, 1));
        ScreenTest::TearDown();
    }
    void press(int key, Qt::KeyboardModifiers modifiers = {})
    {
        QWidget *target = QApplication::focusWidget();
        QTest::keyClick(target ? target : window.get(), Qt::Key(key), modifiers);
        QCoreApplication::processEvents();
        settle();
    }
    // The name of what a screen reader finds focused under `iface` (its focus child), or none.
    static QString focusedName(QAccessibleInterface *iface)
    {
        QAccessibleInterface *child = iface ? iface->focusChild() : nullptr;
        return child && child->state().focused ? child->text(QAccessible::Name) : QString();
    }

    using Heard = QList<std::pair<QAccessible::Event, QObject *>>;
    // What screen readers are told of `event`: the app's filter of accessibility events passes it
    // on, tells it as another, or keeps it to itself.
    static Heard told(QAccessibleEvent &&event)
    {
        Heard heard;
        AccessibleValue::setDeliveryForTesting([&](QAccessibleEvent *e) { heard.append({ e->type(), e->object() }); });
        const QAccessible::UpdateHandler filter = QAccessible::installUpdateHandler(nullptr);
        QAccessible::installUpdateHandler(filter);
        if (filter)
            filter(&event);
        else
            ADD_FAILURE() << "no filter of accessibility events is installed";
        AccessibleValue::setDeliveryForTesting({});
        return heard;
    }

    ViewController *root = nullptr;
};

// Rows named "Song n"; in edit mode several are chosen.
class SongRows : public TableViewController
{
public:
    int count = 40;
    int numberOfSections(TableView *) override { return 1; }
    int numberOfRows(TableView *, int) override { return count; }
    TableViewCell *cellForRow(TableView *table, const IndexPath &ip) override
    {
        TableViewCell *cell = table->dequeueReusableCell(QStringLiteral("Song"), ip);
        cell->textLabel()->setText(QStringLiteral("Song %1").arg(ip.row()));
        return cell;
    }

protected:
    void viewDidLoad() override
    {
        TableViewController::viewDidLoad();
        tableView()->registerCellClass<TableViewCell>(QStringLiteral("Song"));
    }
};

TEST_F(ScreenReaderTest, TheRowTheKeyboardReachesIsTheFocusAndEachRowIsInTheListOnce)
{
    auto *rows = new SongRows;
    auto *other = new QPushButton(QStringLiteral("Other"), root->view());
    other->setFocusPolicy(Qt::StrongFocus);
    other->show();
    root->present(rows, false);
    settle();
    TableView *table = rows->tableView();
    ASSERT_TRUE(table->hasFocus());
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(table);
    ASSERT_EQ(list->role(), QAccessible::List);

    const struct
    {
        int key;
        const char *row;
    } walk[] = { { Qt::Key_Down, "Song 0" }, { Qt::Key_Down, "Song 1" }, { Qt::Key_Up, "Song 0" },
        { Qt::Key_End, "Song 39" } };
    for (const auto &step : walk) {
        press(step.key);
        EXPECT_EQ(focusedName(list), QString::fromLatin1(step.row)) << "key " << step.key;
    }
    // Far down the list the rows are reused: the list holds each row once, at its place, the rows
    // on screen as their cells and no spare copies.
    ASSERT_EQ(list->childCount(), 40);
    int shown = 0;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface *row = list->child(i);
        ASSERT_TRUE(row) << i;
        EXPECT_EQ(list->indexOfChild(row), i) << i;
        if (!row->state().invisible) {
            ++shown;
            EXPECT_EQ(row->object(), table->cellForRow({ i, 0 })) << i;
        }
    }
    EXPECT_EQ(shown, table->visibleCells().size());

    // Without the list's focus no row is focused; back, the row it stands on is.
    other->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(focusedName(list).isEmpty());
    table->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(focusedName(list), QStringLiteral("Song 39"));
}

TEST_F(ScreenReaderTest, ARowChosenInEditModeIsCheckedAndSelected)
{
    auto *rows = new SongRows;
    rows->count = 3;
    root->present(rows, false);
    settle();
    TableView *table = rows->tableView();
    table->allowsMultipleSelectionDuringEditing = true;
    rows->setEditing(true, false);
    settle();
    press(Qt::Key_Down);
    const auto first = [&] { return QAccessible::queryAccessibleInterface(table->cellForRow(IndexPath(0, 0))); };
    // In edit mode a row is checked or not, as the circle drawn on it.
    EXPECT_TRUE(first()->state().checkable);
    EXPECT_FALSE(first()->state().selected || first()->state().checked);
    press(Qt::Key_Space);
    EXPECT_TRUE(first()->state().selected && first()->state().checked);
    EXPECT_TRUE(first()->state().focused);
    press(Qt::Key_Space);
    EXPECT_FALSE(first()->state().selected || first()->state().checked);
    // Out of edit mode a row is no check box.
    rows->setEditing(false, false);
    settle();
    EXPECT_FALSE(first()->state().checkable);
}

TEST_F(ScreenReaderTest, AnUnchosenRowInEditModeTellsTheBusItCanBeChecked)
{
    // The bridge leaves "checkable" out; without it screen readers say nothing of a row that is
    // not chosen.
    constexpr quint64 checkable = quint64(1) << 41;
    constexpr quint64 checked = quint64(1) << 4;
    auto *rows = new SongRows;
    rows->count = 3;
    root->present(rows, false);
    settle();
    TableView *table = rows->tableView();
    table->allowsMultipleSelectionDuringEditing = true;
    const auto first = [&] { return QAccessible::queryAccessibleInterface(table->cellForRow(IndexPath(0, 0))); };
    EXPECT_EQ(AccessibilityBusAnswers::checkableStates(first()), std::nullopt);
    rows->setEditing(true, false);
    settle();
    press(Qt::Key_Down);
    for (const bool chosen : { false, true, false }) {
        const quint64 states = AccessibilityBusAnswers::checkableStates(first()).value_or(0);
        EXPECT_TRUE(states & checkable) << chosen;
        EXPECT_EQ(bool(states & checked), chosen);
        press(Qt::Key_Space);
    }
}

// Rows that lay out a label and a text field of their own.
class FieldRows : public TableViewController
{
public:
    struct Field
    {
        QString text;
        QLineEdit::EchoMode echo = QLineEdit::Normal;
    };
    QList<Field> fields;
    int numberOfSections(TableView *) override { return 1; }
    int numberOfRows(TableView *, int) override { return int(fields.size()); }
    TableViewCell *cellForRow(TableView *table, const IndexPath &ip) override
    {
        TableViewCell *cell = table->dequeueReusableCell(QStringLiteral("Field"), ip);
        auto *label = cell->contentView()->findChild<QLabel *>(QStringLiteral("title"));
        auto *field = cell->contentView()->findChild<QLineEdit *>();
        if (!label) {
            label = new QLabel(QStringLiteral("Title"), cell->contentView());
            label->setObjectName(QStringLiteral("title"));
            field = new QLineEdit(cell->contentView());
            field->setAccessibleName(QStringLiteral("Title"));
            field->move(100, 0);
        }
        field->setText(fields.at(ip.row()).text);
        field->setEchoMode(fields.at(ip.row()).echo);
        return cell;
    }

protected:
    void viewDidLoad() override
    {
        TableViewController::viewDidLoad();
        tableView()->registerCell(
            QStringLiteral("Field"), [] { return new TableViewCell(TableViewCell::CellStyle::default_); });
    }
};

TEST_F(ScreenReaderTest, ARowWithATextFieldReadsItsLabelAndWhatTheFieldHolds)
{
    auto *rows = new FieldRows;
    rows->fields
        = { { QStringLiteral("Long Road") }, { QString() }, { QStringLiteral("secret"), QLineEdit::Password } };
    root->present(rows, false);
    settle();
    const QString expected[] = { QStringLiteral("Title, Long Road"), QStringLiteral("Title"), QStringLiteral("Title") };
    for (int row = 0; row < 3; ++row) {
        QAccessibleInterface *item
            = QAccessible::queryAccessibleInterface(rows->tableView()->cellForRow(IndexPath(row, 0)));
        ASSERT_TRUE(item) << row;
        EXPECT_EQ(item->text(QAccessible::Name), expected[row]) << row;
    }
}

// What reaches screen readers as the keyboard moves between fields and onto a settings-like row's
// switch. Qt tells of a focus after the widget handled its focus-in: a field that selects its
// text as it comes in, or drops its selection as it leaves, changes it before the screen reader
// has heard of the move. Those changes are not told (the field is read with its selection as it
// comes in); a change while the field has the told focus is. A switch that a row stands for is
// told as the row, which then reads as focused.
TEST_F(ScreenReaderTest, WhatIsToldAsTheFocusMoves)
{
    auto *first = new QLineEdit(QStringLiteral("Long Road"), root->view());
    auto *second = new QLineEdit(QStringLiteral("Mira Vale"), root->view());
    auto *row = new TableViewCell(TableViewCell::CellStyle::default_, QStringLiteral("Switch"), root->view());
    auto *toggle = new Switch(row->contentView());
    row->setRowToggle(toggle);
    for (QWidget *w : std::initializer_list<QWidget *> { first, second, row, toggle })
        w->show();
    settle();

    const auto selection = [](QLineEdit *field) { return QAccessibleTextSelectionEvent(field, 0, 3); };

    first->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(told(selection(first)), Heard {}) << "selected as it came in, before its focus was told";
    EXPECT_EQ(told(QAccessibleEvent(first, QAccessible::Focus)), (Heard { { QAccessible::Focus, first } }));
    EXPECT_EQ(told(selection(first)), (Heard { { QAccessible::TextSelectionChanged, first } }));
    second->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(told(selection(first)), Heard {}) << "the selection of a field left";
    EXPECT_EQ(told(QAccessibleTextCursorEvent(first, 0)), Heard {}) << "the cursor of a field left";
    EXPECT_EQ(told(QAccessibleTextRemoveEvent(first, 0, QStringLiteral("Long"))), Heard {})
        << "the text of a field left, put back";
    EXPECT_EQ(told(QAccessibleEvent(second, QAccessible::Focus)), (Heard { { QAccessible::Focus, second } }));
    EXPECT_EQ(told(selection(first)), Heard {}) << "the selection of a field left, after the next focus was told";
    EXPECT_EQ(told(QAccessibleTextCursorEvent(first, 0)), Heard {})
        << "the cursor of a field left, after the next focus was told";

    toggle->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(told(QAccessibleEvent(toggle, QAccessible::Focus)), (Heard { { QAccessible::Focus, row } }));
    QAccessibleInterface *rowReads = QAccessible::queryAccessibleInterface(row);
    ASSERT_TRUE(rowReads);
    EXPECT_EQ(rowReads->role(), QAccessible::CheckBox);
    EXPECT_TRUE(rowReads->state().focused);
    second->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(rowReads->state().focused);
}

// A running clock renames its label every second. Screen readers hear it while it can be read, and
// not while it is hidden or a screen presented over the window covers it: each change would be work
// for them, behind which the person's keys wait on a slow machine.
TEST_F(ScreenReaderTest, AClockNobodyCanReadRenamesItsLabelInSilence)
{
    auto *clock = new QLabel(QStringLiteral("0:06"), root->view());
    clock->show();
    settle();
    const auto tick = [&](const QString &time) {
        clock->setText(time);
        return told(QAccessibleEvent(clock, QAccessible::NameChanged)).size();
    };

    EXPECT_EQ(tick(QStringLiteral("0:07")), 1) << "a clock on screen";
    auto *over = new ViewController;
    root->present(over, false);
    settle();
    EXPECT_EQ(tick(QStringLiteral("0:08")), 0) << "under a presented screen";
    over->dismiss(false);
    settle();
    EXPECT_EQ(tick(QStringLiteral("0:09")), 1) << "on screen again";
    clock->hide();
    EXPECT_EQ(tick(QStringLiteral("0:10")), 0) << "hidden";
}

TEST_F(ScreenReaderTest, TheTabBarsFocusIsItsSelectedTab)
{
    TabBar bar(root->view());
    QList<TabBarItem *> items;
    for (const char *title : { "Home", "Files", "Ringtones", "Settings" })
        items.append(new TabBarItem(QString::fromLatin1(title), {}, 0, &bar));
    bar.setItems(items);
    bar.setGeometry(0, 600, 375, TabBar::kHeight);
    bar.setSelectedIndex(1);
    bar.show();
    // As the tab bar controller does: a tab asked for is chosen.
    QObject::connect(&bar, &TabBar::itemTapped, &bar, &TabBar::setSelectedIndex);
    auto *other = new QPushButton(QStringLiteral("Other"), root->view());
    other->show();
    other->setFocus();

    QAccessibleInterface *tabs = QAccessible::queryAccessibleInterface(&bar);
    ASSERT_EQ(tabs->role(), QAccessible::PageTabList);
    ASSERT_EQ(tabs->childCount(), 4);
    EXPECT_EQ(tabs->child(2)->role(), QAccessible::PageTab);
    EXPECT_EQ(tabs->child(2)->text(QAccessible::Name), QStringLiteral("Ringtones"));
    EXPECT_TRUE(focusedName(tabs).isEmpty());
    bar.setFocus(Qt::TabFocusReason);
    EXPECT_EQ(focusedName(tabs), QStringLiteral("Files"));
    press(Qt::Key_Right);
    EXPECT_EQ(focusedName(tabs), QStringLiteral("Ringtones"));
    EXPECT_TRUE(tabs->child(2)->state().selected);
    EXPECT_FALSE(tabs->child(1)->state().focused || tabs->child(1)->state().selected);
}

TEST_F(ScreenReaderTest, APagersFocusIsThePageInView)
{
    auto *pager = new ScrollView(root->view());
    pager->setAccessibleName(QStringLiteral("Guide"));
    pager->setPagingEnabled(true);
    pager->setGeometry(0, 0, 300, 400);
    pager->setContentSize(QSizeF(900, 400));
    QList<QWidget *> pages;
    for (int page = 0; page < 3; ++page) {
        auto *slide = new QWidget(pager);
        View::setAccessibleRole(slide, QAccessible::Pane);
        slide->setAccessibleName(QStringLiteral("Page title %1").arg(page));
        pager->setContentFrame(slide, QRectF(300.0 * page, 0, 300, 400));
        slide->show();
        pages.append(slide);
    }
    pager->show();
    auto *other = new QPushButton(QStringLiteral("Other"), root->view());
    other->show();
    other->setFocus();
    settle();
    const auto page = [&](int i) { return QAccessible::queryAccessibleInterface(pages.at(i)); };
    EXPECT_EQ(page(0)->role(), QAccessible::Pane);
    EXPECT_EQ(pager->focusedPage(), nullptr);
    EXPECT_FALSE(page(0)->state().focused);

    pager->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(pager->focusedPage(), pages.at(0));
    EXPECT_TRUE(page(0)->state().focused);
    press(Qt::Key_Right);
    EXPECT_EQ(pager->focusedPage(), pages.at(1));
    EXPECT_TRUE(page(1)->state().focused);
    EXPECT_FALSE(page(0)->state().focused);
}

TEST_F(ScreenReaderTest, ANoticeIsANotificationNamedByItsText)
{
    NoticeBanner *banner = NoticeBanner::show(window.get(), QStringLiteral("Cannot Play"));
    QAccessibleInterface *notice = QAccessible::queryAccessibleInterface(banner);
    EXPECT_EQ(notice->role(), QAccessible::Notification);
    EXPECT_EQ(notice->text(QAccessible::Name), QStringLiteral("Cannot Play"));
    NoticeBanner::show(window.get(), QStringLiteral("Output Paused"));
    EXPECT_EQ(notice->text(QAccessible::Name), QStringLiteral("Output Paused"));

    // Any view can hold such a notice, a notification named by the text it is given, shown; a
    // new text is a new notification.
    auto *loader = new QWidget(root->view());
    loader->show();
    const auto notifications = [loader] {
        QStringList names;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(loader);
        for (int i = 0; i < iface->childCount(); ++i) {
            QAccessibleInterface *child = iface->child(i);
            if (child->role() == QAccessible::Notification && !child->state().invisible)
                names.append(child->text(QAccessible::Name));
        }
        return names;
    };
    View::announce(loader, QStringLiteral("Cleaning..."));
    EXPECT_EQ(notifications(), QStringList { QStringLiteral("Cleaning...") });
    View::announce(loader, QStringLiteral("Restoring..."));
    EXPECT_EQ(notifications(), QStringList { QStringLiteral("Restoring...") });
}

} // namespace
