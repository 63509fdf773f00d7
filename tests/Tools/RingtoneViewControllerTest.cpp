/*
 * Tests the ringtone list screen against a catalogue property list and ringtone files in the
 * purchases folder. Each test starts with that folder empty and removes it afterwards. The fixture
 * writes a catalogue, shows the screen in a navigation controller and drives it as a person would:
 * selecting rows, answering alert actions, swiping, editing and pulling to refresh. Each test then
 * checks both the listed names and what the catalogue and the folder hold. Later tests feed it
 * hostile catalogues, paths and a linked folder, and check that nothing outside the purchases
 * folder changes and that unreadable catalogues show an empty list.
 */
#include "Tools/RingtoneViewController.h"

#include "App/Constants.h"
#include "App/Preferences.h"
#include "Controls/Loaders/RefresherState.h"
#include "Platform/Dispatch.h"
#include "Platform/PropertyList.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/BarButtonItem.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NavigationItem.h"
#include "Support/Decoy.h"
#include "Support/PropertyListTools.h"
#include "Support/UiTestSupport.h"
#include "Tools/RingtoneCatalogueFile.h"
#include "Tools/RingtoneCell.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace tarnik;
using namespace tarnik::test;

namespace {

// A catalogue entry with a fixed GUID and total time. An invalid name leaves out the Name key,
// while any valid value, string or not, is stored as given.
QVariantMap entry(const QVariant &name)
{
    QVariantMap fields { { QStringLiteral("GUID"), QStringLiteral("G") },
        { QStringLiteral("Total Time"), qint64(1234) } };
    if (name.isValid())
        fields.insert(QStringLiteral("Name"), name);
    return fields;
}

class RingtoneListTest : public ScreenTest
{
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // Removed and made again, so each test starts from an empty purchases folder whatever an
        // earlier test left there.
        QDir(Preferences::purchasesPath()).removeRecursively();
        QDir().mkpath(Preferences::purchasesPath());
        clock = std::make_unique<Dispatch::VirtualClock>();
    }
    void TearDown() override
    {
        ScreenTest::TearDown();
        clock.reset();
        QDir(Preferences::purchasesPath()).removeRecursively();
    }

    // A catalogue with two listed ringtones (files present), one entry without a
    // string name and an unknown root key.
    void writeCatalogue(PropertyList::Format format = PropertyList::Format::Xml)
    {
        // Three files on disk, but hidden.m4r has a number for its name, so only Alpha and Beta
        // are listed. Version is a root key that every write must keep.
        QVariantMap ringtones { { QStringLiteral("a.m4r"), entry(QStringLiteral("Alpha")) },
            { QStringLiteral("b.m4r"), entry(QStringLiteral("Beta")) },
            { QStringLiteral("hidden.m4r"), entry(qint64(7)) } };
        QVariantMap root { { QStringLiteral("Ringtones"), ringtones }, { QStringLiteral("Version"), qint64(3) } };
        // A failing ASSERT here returns only from this helper; the calling test goes on with the
        // failure recorded.
        ASSERT_TRUE(RingtoneCatalogueFile::write(catalogue(), { root, format }));
        for (const QString &name : { QStringLiteral("a.m4r"), QStringLiteral("b.m4r"), QStringLiteral("hidden.m4r") })
            touch(Preferences::purchasesPath() + QLatin1Char('/') + name);
    }
    static void touch(const QString &path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ring");
    }
    static QString catalogue() { return Preferences::ringtonesPlistPath(); }
    static QByteArray catalogueBytes()
    {
        QFile file(catalogue());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QVariantMap entries()
    {
        // Dereferences both optionals, so the catalogue must read and must hold a Ringtones map.
        return *RingtoneCatalogueFile::ringtones(RingtoneCatalogueFile::read(catalogue())->root);
    }

    // Makes a new window each time, so a test that resets window may call show() again, as the
    // format loop does.
    void show()
    {
        makeWindow();
        screen = new RingtoneViewController;
        navigation = new NavigationController(screen);
        window->setRootViewController(navigation);
        settle();
        // Laid out at once, so cellForRow finds cells without waiting for a paint.
        screen->tableView()->layoutIfNeeded();
    }
    QStringList names() const
    {
        QStringList result;
        for (const Ringtone &ringtone : screen->ringtones())
            result.append(ringtone.name());
        return result;
    }
    // Null when nothing is presented from the navigation controller, or when what is presented is
    // not an alert.
    AlertController *alert() const { return qobject_cast<AlertController *>(navigation->presentedViewController()); }
    // Taps the first action with that title and lets its work run; fails the test when no action
    // matches.
    void tap(const QString &title)
    {
        AlertController *shown = alert();
        ASSERT_TRUE(shown);
        for (AlertControllerAction *action : shown->actions()) {
            if (action->title() == title) {
                shown->tapAction(action);
                settle();
                return;
            }
        }
        FAIL() << "no action " << title.toStdString();
    }
    // Calls the screen's selection handler directly instead of clicking the table.
    void select(int row) { screen->didSelectRow(screen->tableView(), IndexPath(row, 0)); }

    std::unique_ptr<Dispatch::VirtualClock> clock;
    RingtoneViewController *screen = nullptr;
    NavigationController *navigation = nullptr;
};

TEST_F(RingtoneListTest, ListsNamedEntriesAndRenamesInTheCatalogueFormatKeepingEverythingElse)
{
    // Each format gets a fresh catalogue and screen, so a rename in the XML pass cannot carry into
    // the binary pass.
    for (PropertyList::Format format : { PropertyList::Format::Xml, PropertyList::Format::Binary }) {
        SCOPED_TRACE(int(format));
        writeCatalogue(format);
        show();
        EXPECT_EQ(names(), QStringList({ QStringLiteral("Alpha"), QStringLiteral("Beta") }));
        EXPECT_EQ(navigation->navigationItem() ? screen->navigationItem()->rightBarButtonItem() : nullptr,
            screen->editButton());
        // Row 1 is Beta, as rows follow the listed names in order.
        auto *cell = qobject_cast<RingtoneCell *>(screen->tableView()->cellForRow(IndexPath(1, 0)));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->title()->text(), QStringLiteral("Beta"));
        EXPECT_EQ(cell->accessibleName(), QStringLiteral("Beta"));
        // Each row is a list item to screen readers, named by the ringtone, and
        // pressing it renames, as a tap does.
        QAccessibleInterface *first
            = QAccessible::queryAccessibleInterface(screen->tableView()->cellForRow(IndexPath(0, 0)));
        ASSERT_TRUE(first && first->actionInterface());
        EXPECT_EQ(first->role(), QAccessible::ListItem);
        EXPECT_EQ(first->text(QAccessible::Name), QStringLiteral("Alpha"));

        // The accessibility press takes the same path as a tap and opens the rename alert with the
        // current name filled in.
        first->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        settle();
        ASSERT_TRUE(alert());
        EXPECT_EQ(alert()->alertTitle(), QStringLiteral("Rename"));
        ASSERT_EQ(alert()->textFields().size(), 1);
        EXPECT_EQ(alert()->textFields().first()->text(), QStringLiteral("Alpha"));
        EXPECT_EQ(alert()->textFields().first()->accessibleName(), QStringLiteral("Ringtone Name"));
        alert()->textFields().first()->setText(QStringLiteral("Aurora"));
        tap(QStringLiteral("Change"));

        EXPECT_EQ(names(), QStringList({ QStringLiteral("Aurora"), QStringLiteral("Beta") }));
        // A binary property list starts with bplist, so this shows the rename kept the catalogue's
        // format.
        EXPECT_EQ(catalogueBytes().startsWith("bplist"), format == PropertyList::Format::Binary);
        const QVariantMap stored = entries();
        // The renamed entry's other fields, the unnamed entry and the root's Version all survive
        // the write.
        EXPECT_EQ(stored.value(QStringLiteral("a.m4r")).toMap().value(QStringLiteral("Total Time")), qint64(1234));
        EXPECT_EQ(stored.value(QStringLiteral("hidden.m4r")).toMap().value(QStringLiteral("Name")), qint64(7));
        EXPECT_EQ(RingtoneCatalogueFile::read(catalogue())->root.value(QStringLiteral("Version")), qint64(3));
        // The window goes before the next pass, whose show() makes a new one.
        window.reset();
        settle();
    }
}

TEST_F(RingtoneListTest, RenamingToTheSameOrAnEmptyNameWritesNothing)
{
    writeCatalogue();
    show();
    // Equal inodes before and after mean the catalogue was not rewritten.
    const auto inode = [] {
        struct stat info
        {
        };
        ::stat(QFile::encodeName(catalogue()).constData(), &info);
        return info.st_ino; // an atomic write replaces the file, and with it the inode
    };
    const auto before = inode();
    // An unchanged name and an empty one both count as no rename.
    for (const QString &text : { QStringLiteral("Alpha"), QString() }) {
        select(0);
        settle();
        ASSERT_TRUE(alert());
        alert()->textFields().first()->setText(text);
        tap(QStringLiteral("Change"));
        EXPECT_EQ(inode(), before) << text.toStdString();
    }
    // Cancelling on another row also leaves the file untouched.
    select(1);
    settle();
    tap(QStringLiteral("Cancel"));
    EXPECT_EQ(inode(), before);
    EXPECT_EQ(names(), QStringList({ QStringLiteral("Alpha"), QStringLiteral("Beta") }));
}

TEST_F(RingtoneListTest, TheKeyboardStaysOnARenamedRow)
{
    writeCatalogue();
    show();
    QApplication::setActiveWindow(window.get());
    TableView *table = screen->tableView();
    table->setFocus(Qt::TabFocusReason);
    // End moves to the last row and Return opens its rename alert, as a tap on it does.
    QTest::keyClick(table, Qt::Key_End);
    QTest::keyClick(table, Qt::Key_Return);
    settle();
    ASSERT_TRUE(alert());
    alert()->textFields().first()->setText(QStringLiteral("Aurora"));
    tap(QStringLiteral("Change"));

    EXPECT_EQ(names(), QStringList({ QStringLiteral("Alpha"), QStringLiteral("Aurora") }));
    // After the rename reloads the table, the table keeps focus and its focused cell is the
    // renamed row, both for widgets and for accessibility.
    EXPECT_TRUE(table->hasFocus());
    QWidget *renamed = table->cellForRow(IndexPath(1, 0));
    ASSERT_TRUE(renamed);
    EXPECT_EQ(table->focusedCell(), renamed);
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(table);
    ASSERT_TRUE(list && list->focusChild());
    EXPECT_EQ(list->focusChild()->text(QAccessible::Name), QStringLiteral("Aurora"));
}

TEST_F(RingtoneListTest, SwipeDeletionRemovesFileAndEntryAndKeepsWhatCannotBeDeleted)
{
    writeCatalogue();
    // b.m4r is a non-empty folder, which removing a file cannot delete.
    const QString purchases = Preferences::purchasesPath();
    QFile::remove(purchases + QStringLiteral("/b.m4r"));
    QDir().mkpath(purchases + QStringLiteral("/b.m4r/inner"));
    show();
    // The swipe offers a single Delete action, and its handler deletes the row's file and
    // catalogue entry at once.
    const QList<TableViewRowAction> actions = screen->editActionsForRow(screen->tableView(), IndexPath(0, 0));
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions.first().title, QStringLiteral("Delete"));
    actions.first().handler(actions.first(), IndexPath(0, 0));
    EXPECT_FALSE(QFile::exists(purchases + QStringLiteral("/a.m4r")));
    EXPECT_FALSE(entries().contains(QStringLiteral("a.m4r")));
    // The unnamed hidden.m4r entry is never listed, yet it stays in the catalogue.
    EXPECT_TRUE(entries().contains(QStringLiteral("hidden.m4r")));
    EXPECT_EQ(names(), QStringList({ QStringLiteral("Beta") }));

    // The folder stays, and so do its entry and its row.
    screen->commitEditingStyle(screen->tableView(), TableViewCellEditingStyle::delete_, IndexPath(0, 0));
    EXPECT_TRUE(QFileInfo(purchases + QStringLiteral("/b.m4r/inner")).isDir());
    EXPECT_TRUE(entries().contains(QStringLiteral("b.m4r")));
    EXPECT_EQ(names(), QStringList({ QStringLiteral("Beta") }));

    // A file already missing is dropped from the catalogue; only the diagnostic hook hears of it.
    QDir(purchases + QStringLiteral("/b.m4r")).removeRecursively();
    // Static, so the captureless lambda below can reach it and still convert to a QtMessageHandler
    // function pointer.
    static QStringList diagnostics;
    diagnostics.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { diagnostics.append(message); });
    screen->commitEditingStyle(screen->tableView(), TableViewCellEditingStyle::delete_, IndexPath(0, 0));
    // The previous handler is restored before any assertion, so a failing check cannot leave the
    // capture installed.
    qInstallMessageHandler(previous);
#ifdef TARNIK_DEBUG_PRINT
    // The message is printed only in builds with TARNIK_DEBUG_PRINT; in other builds its check is
    // skipped.
    ASSERT_EQ(diagnostics.size(), 1);
    EXPECT_TRUE(diagnostics.first().contains(QStringLiteral("Failed to delete ringtone: ")));
    EXPECT_TRUE(diagnostics.first().contains(QStringLiteral("b.m4r")));
    EXPECT_TRUE(diagnostics.first().contains(QStringLiteral(".\nError: ")));
#endif
    EXPECT_TRUE(names().isEmpty());
    // With the list empty, the edit button leaves the navigation bar.
    EXPECT_EQ(screen->navigationItem()->rightBarButtonItem(), nullptr);
    EXPECT_EQ(entries().keys(), QStringList({ QStringLiteral("hidden.m4r") }));
    EXPECT_TRUE(QFile::exists(purchases + QStringLiteral("/hidden.m4r")));
}

TEST_F(RingtoneListTest, EditModeDeletesSomeAtOnceAndAllAfterConfirmation)
{
    writeCatalogue();
    show();
    // Entering edit mode shows the toolbar with the delete button.
    screen->enterEditMode(screen->editButton());
    EXPECT_EQ(screen->editButton()->title(), QStringLiteral("Done"));
    EXPECT_FALSE(navigation->isToolbarHidden());
    EXPECT_EQ(screen->deleteButton()->title(), QStringLiteral("Delete All"));

    // Every row selected, or none, reads "Delete All"; some read "Delete".
    select(0);
    EXPECT_EQ(screen->deleteButton()->title(), QStringLiteral("Delete"));
    select(1);
    EXPECT_EQ(screen->deleteButton()->title(), QStringLiteral("Delete All"));
    screen->didDeselectRow(screen->tableView(), IndexPath(1, 0));
    EXPECT_EQ(screen->deleteButton()->title(), QStringLiteral("Delete"));

    // Deleting a selection asks for nothing; only the delete-all case asks first.
    screen->deleteButtonTapped(screen->deleteButton());
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(names(), QStringList({ QStringLiteral("Beta") }));
    // Reloading left edit mode the whole way.
    EXPECT_EQ(screen->editButton()->title(), QStringLiteral("Edit"));
    EXPECT_TRUE(screen->selectedRingtones().isEmpty());

    screen->enterEditMode(screen->editButton());
    // With nothing selected the same button deletes all, and that asks for confirmation.
    screen->deleteButtonTapped(screen->deleteButton());
    settle();
    ASSERT_TRUE(alert());
    EXPECT_EQ(
        alert()->alertTitle(), QStringLiteral("Are you sure you wish to delete all the ringtones you've created?"));
    tap(QStringLiteral("Cancel"));
    EXPECT_EQ(names(), QStringList({ QStringLiteral("Beta") }));
    screen->deleteButtonTapped(screen->deleteButton());
    settle();
    // Confirming removes every listed ringtone's file, while the unlisted hidden.m4r entry stays.
    tap(QStringLiteral("Delete All"));
    EXPECT_TRUE(names().isEmpty());
    EXPECT_FALSE(QFile::exists(Preferences::purchasesPath() + QStringLiteral("/b.m4r")));
    EXPECT_TRUE(entries().contains(QStringLiteral("hidden.m4r")));
}

TEST_F(RingtoneListTest, EditAndDeleteAreRedAndGreyWhenNotPlainlyUsable)
{
    writeCatalogue();
    show();
    const struct
    {
        ControlState state;
        QColor color;
    } cases[] = {
        { ControlState::normal, Common::redColor() },
        { ControlState::disabled, Common::greyColor() },
        { ControlState::highlighted, Common::greyColor() },
        { ControlState::focused, Common::greyColor() },
    };
    for (BarButtonItem *item : { screen->editButton(), screen->deleteButton() }) {
        for (const auto &c : cases) {
            // The trace names the button and the state's number, so a failure points at its pair.
            SCOPED_TRACE(item->title().toStdString() + " state " + std::to_string(int(c.state)));
            EXPECT_EQ(item->titleTextAttributes(c.state).foregroundColor, c.color);
            EXPECT_EQ(item->titleTextAttributes(c.state).font, Common::defaultFont());
        }
    }
}

TEST_F(RingtoneListTest, LeavingWhileEditingEndsEditMode)
{
    writeCatalogue();
    show();
    screen->enterEditMode(screen->editButton());
    select(0);
    // Pushing another screen over the list ends edit mode and clears the selection.
    navigation->pushViewController(new ViewController, false);
    settle();
    EXPECT_FALSE(screen->isEditing());
    EXPECT_TRUE(screen->selectedRingtones().isEmpty());
    EXPECT_EQ(screen->editButton()->title(), QStringLiteral("Edit"));
}

TEST_F(RingtoneListTest, PullToRefreshHoldsTheIndicatorAndReloadsAfterIt)
{
    writeCatalogue();
    show();
    // A third ringtone is added on disk and in the catalogue after the screen loaded, so only a
    // refresh can show it.
    touch(Preferences::purchasesPath() + QStringLiteral("/c.m4r"));
    QVariantMap root = RingtoneCatalogueFile::read(catalogue())->root;
    QVariantMap ringtones = root.value(QStringLiteral("Ringtones")).toMap();
    ringtones.insert(QStringLiteral("c.m4r"), entry(QStringLiteral("Gamma")));
    root.insert(QStringLiteral("Ringtones"), ringtones);
    ASSERT_TRUE(RingtoneCatalogueFile::write(catalogue(), { root, PropertyList::Format::Xml }));

    clock->advance(5.0);
    // A real pull past the threshold, let go.
    TableView *table = screen->tableView();
    // Sets an offset that many points above the top inset and reports it as a scroll would. For
    // example, distance 100 with a top inset of 20 gives y = -120.
    const auto pullTo = [&](double distance) {
        table->setContentOffset(QPointF(0, -distance - table->contentInset().top));
        screen->scrollViewDidScroll(table);
    };
    // The pull is reported twice while the button is held and twice after the release, so the
    // refresher sees it both during the drag and after it ends.
    QTest::mousePress(table, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(table, QPoint(100, 130));
    pullTo(100);
    pullTo(100);
    QTest::mouseRelease(table, Qt::LeftButton, {}, QPoint(100, 130));
    pullTo(100);
    pullTo(100);
    ASSERT_NE(screen->refresher()->state(), RefresherState::idle);
    // The screen's list already holds the new entry; the table shows it only once the indicator
    // ends.
    EXPECT_EQ(screen->ringtones().size(), 3);
    // Moves the virtual clock and the test's animation time in 10 ms steps. The 1e-9 margin keeps
    // float error from adding a step, so 0.38 runs 38 steps.
    const auto tick = [&](double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 0.01) {
            clock->advance(0.01);
            advance(0.01);
        }
    };
    // 0.38 s and then 0.04 s more bracket the 0.4 s hold: the refresher is still pausing just
    // before it and returning just after it.
    tick(0.38);
    EXPECT_EQ(screen->refresher()->state(), RefresherState::pausing); // at least 0.4 s after the pull
    tick(0.04);
    EXPECT_EQ(screen->refresher()->state(), RefresherState::returning);
    tick(0.1); // the table reloads 0.1 s after the indicator ends
    screen->tableView()->layoutIfNeeded();
    // Row 2 is Gamma, the third name in order.
    auto *cell = qobject_cast<RingtoneCell *>(screen->tableView()->cellForRow(IndexPath(2, 0)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->title()->text(), QStringLiteral("Gamma"));
}

TEST_F(RingtoneListTest, FooterTellsWhatTheListIs)
{
    // No catalogue is written, so the list is empty and the footer is all the table shows.
    show();
    ASSERT_TRUE(screen->footerLabel());
    EXPECT_EQ(screen->footerLabel()->text(), RingtoneViewController::footerText());
    EXPECT_TRUE(
        screen->footerLabel()->text().startsWith(QStringLiteral("This is a list of the ringtones you've created.\n")));
    EXPECT_TRUE(names().isEmpty());
    EXPECT_EQ(screen->navigationItem()->rightBarButtonItem(), nullptr);
    EXPECT_GT(screen->tableView()->tableFooterView()->height(), 40);
}

// Hostile catalogues: nothing outside the purchases folder is touched, and
// files that are not catalogues read as empty.
TEST_F(RingtoneListTest, HostileCataloguesTouchNothingOutsideThePurchasesFolder)
{
    // A file outside the purchases folder and one in its parent, both named by catalogue keys that
    // climb out; neither may be deleted.
    QTemporaryDir outside;
    const QString sentinel = outside.filePath(QStringLiteral("sentinel"));
    touch(sentinel);
    const QString parentSentinel = Preferences::purchasesPath() + QStringLiteral("/../x");
    touch(parentSentinel);
    // The parent step, the absolute path, the empty name and the dot all have string names, so
    // four rows are listed. n.m4r has a list for a name and is not listed.
    QVariantMap ringtones { { QStringLiteral("../x"), entry(QStringLiteral("Up")) },
        { sentinel, entry(QStringLiteral("Absolute")) }, { QString(), entry(QStringLiteral("Empty")) },
        { QStringLiteral("."), entry(QStringLiteral("Dot")) },
        { QStringLiteral("n.m4r"), entry(QVariantList { QStringLiteral("x") }) } };
    ASSERT_TRUE(RingtoneCatalogueFile::write(catalogue(), { { { QStringLiteral("Ringtones"), ringtones } } }));
    show();
    EXPECT_EQ(names().size(), 4);
    screen->enterEditMode(screen->editButton());
    screen->deleteButtonTapped(screen->deleteButton());
    settle();
    // Delete All drops the four listed entries without touching the files they point at, and keeps
    // the unlisted n.m4r.
    tap(QStringLiteral("Delete All"));
    EXPECT_TRUE(QFile::exists(sentinel));
    EXPECT_TRUE(QFile::exists(parentSentinel));
    EXPECT_TRUE(QFileInfo(Preferences::purchasesPath()).isDir());
    EXPECT_EQ(entries().keys(), QStringList({ QStringLiteral("n.m4r") }));
    // The parent sentinel lies outside every folder that is cleaned up, so the test removes it
    // itself.
    QFile::remove(parentSentinel);
    window.reset();

    // Not catalogues: truncated, too large, too deep.
    const QByteArray valid = *PropertyList::toBytes(QVariantMap {
        { QStringLiteral("Ringtones"), QVariantMap { { QStringLiteral("a.m4r"), entry(QStringLiteral("Alpha")) } } } });
    // 10,000 nested arrays, too deep to read.
    QByteArray deepXml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < 10000; ++i)
        deepXml += "<array>";
    for (int i = 0; i < 10000; ++i)
        deepXml += "</array>";
    deepXml += "</plist>";
    QByteArray large = valid;
    // 50 MiB of spaces inside the dict keep the file well formed but make it too large.
    large.insert(valid.indexOf("<dict>") + 6, QByteArray(50 * 1024 * 1024, ' '));
    // Each bad file must fail to read, and a rename through it must fail as well.
    for (const QByteArray &bytes : { valid.left(valid.size() / 2), deepXml, large }) {
        QFile file(catalogue());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        EXPECT_FALSE(RingtoneCatalogueFile::read(catalogue()));
        Ringtone ringtone(QStringLiteral("a.m4r"), QStringLiteral("Alpha"));
        EXPECT_FALSE(ringtone.setName(QStringLiteral("New"), catalogue()));
    }
}

TEST_F(RingtoneListTest, APurchasesFolderBehindALinkIsNeitherListedNorChanged)
{
    // The person's own folder behind a link in the purchases folder's place, with a catalogue and
    // ringtone files in it: none of it is the app's to show, rename or delete.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString purchases = Preferences::purchasesPath();
    writeCatalogue();
    const QString folder = elsewhere.filePath(QStringLiteral("decoy"));
    // The filled folder is moved away, and the purchases path becomes a link to it.
    ASSERT_TRUE(QDir().rename(purchases, folder));
    const test::Decoy decoy(folder);
    ASSERT_TRUE(decoy.isMade());
    ASSERT_TRUE(decoy.linkFrom(purchases));

    show();
    EXPECT_TRUE(names().isEmpty());
    Ringtone ringtone(QStringLiteral("a.m4r"), QStringLiteral("Alpha"));
    EXPECT_FALSE(ringtone.setName(QStringLiteral("New"), catalogue()));
    EXPECT_EQ(decoy.contents(), decoy.original());
    // The link is removed before TearDown, which removes the purchases path recursively.
    ASSERT_TRUE(QFile::remove(purchases));
}

TEST_F(RingtoneListTest, HostileCataloguesShowAnEmptyList)
{
    // Each once crashed or froze the tab on every visit.
    const struct
    {
        const char *what;
        QByteArray bytes;
    } rows[] = {
        { "200,000 arrays, closing tags in processing instructions",
            nestedXml(200000, HiddenClosers::processingInstruction) },
        { "48 levels, each array holding the next twice", chainOfArrays(48, 2) },
        { "an array holding itself", chainOfArrays(1, 1, true) },
    };
    for (const auto &row : rows) {
        QFile file(catalogue());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(row.bytes);
        file.close();
        // Each file must fail to read, and the screen must still open and list nothing; the row's
        // text is printed with any failure.
        EXPECT_FALSE(RingtoneCatalogueFile::read(catalogue())) << row.what;
        show();
        EXPECT_TRUE(names().isEmpty()) << row.what;
        // The window is dropped after each row, so the next row's show() makes a fresh screen.
        window.reset();
    }
}

TEST(RingtoneCatalogueFileTest, PlainFileNamesAndDeepBinaryCatalogues)
{
    // Empty, dot, dot-dot, a parent step, an absolute path and a name with a slash are all
    // refused; a name with two dots in a row is still plain.
    for (const QString &bad : { QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../x"),
             QStringLiteral("/etc/passwd"), QStringLiteral("a/b") })
        EXPECT_FALSE(RingtoneCatalogueFile::isPlainFileName(bad)) << bad.toStdString();
    EXPECT_TRUE(RingtoneCatalogueFile::isPlainFileName(QStringLiteral("My Tone..m4r")));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("deep.plist"));
    // 200 lists, each the only element of the next, written in binary: the write succeeds but the
    // read refuses the depth. An empty Ringtones map at the same path reads.
    QVariant deep = QVariantList();
    for (int i = 0; i < 200; ++i)
        deep = QVariantList { deep };
    ASSERT_TRUE(RingtoneCatalogueFile::write(
        path, { { { QStringLiteral("Ringtones"), deep } }, PropertyList::Format::Binary }));
    EXPECT_FALSE(RingtoneCatalogueFile::read(path));
    ASSERT_TRUE(RingtoneCatalogueFile::write(
        path, { { { QStringLiteral("Ringtones"), QVariantMap() } }, PropertyList::Format::Binary }));
    EXPECT_TRUE(RingtoneCatalogueFile::read(path));
}

} // namespace
