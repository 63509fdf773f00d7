/*
 * Lists the ringtones recorded in the purchases folder's catalogue and lets the user rename or
 * delete them. loadRingtones rebuilds the list from the catalogue file on each appearance, each
 * pull to refresh, and after each rename or deletion, and it leaves edit mode when it runs. In
 * edit mode a selection of Ringtone values is kept. The toolbar's delete button, the row's swipe
 * action and the edit-style commit all feed that selection into deleteSelectedRingtones. For each
 * ringtone it removes the entry from the catalogue, writes the catalogue, and only then removes
 * the file; a file that stays gets its entry back. Rows are positions in m_ringtones, so row
 * indexes are checked against its size first.
 */
#include "Tools/RingtoneViewController.h"

#include "App/Constants.h"
#include "App/Globals.h"
#include "App/Preferences.h"
#include "Controls/Loaders/Refresher.h"
#include "Platform/Dispatch.h"
#include "Platform/OwnFolder.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/BarButtonItem.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NavigationItem.h"
#include "Platform/UI/PopoverPresentationController.h"
#include "Platform/UI/TabBarController.h"
#include "Player/MiniPlayerHost.h"
#include "Tools/RingtoneCatalogueFile.h"
#include "Tools/RingtoneCell.h"
#include "Platform/UI/OneLineText.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace tarnik {

namespace {

bool fileIsPresent(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows a link, so a link whose target is gone reports false. isSymLink catches
    // that case, so such a link still counts as present and is removed like a file.
    return info.exists() || info.isSymLink();
}

// Removes the ringtone file `name` from the purchases folder, reached without following a link
// (see OwnFolder): a file or a link there goes (a link as a name), never what a link leads to,
// nor a folder. 0, or the reason it could not.
int removeRingtoneFile(const QString &name)
{
    // A folder that cannot be opened gives its own error code back.
    const OwnFolder::Opened folder = OwnFolder::openOwn(Preferences::purchasesPath(), OwnFolder::Making::existing);
    if (!folder.isOpen())
        return folder.error;
    const QByteArray entry = QFile::encodeName(name);
    const OwnFolder::Kind kind = OwnFolder::kindOf(folder.fd, entry);
    int error = 0;
    // A folder at that name is refused with EISDIR. unlinkat with flags 0 removes a non-folder
    // entry, and removes a link as the link itself.
    if (kind == OwnFolder::Kind::folder)
        error = EISDIR;
    else if (::unlinkat(folder.fd, entry.constData(), 0) != 0)
        error = errno;
    ::close(folder.fd);
    // The folder descriptor has been closed on every path that opened it.
    return error;
}

} // namespace

RingtoneViewController::RingtoneViewController(QObject *parent)
    : TableViewController(TableView::Style::plain, parent)
    , m_refresherStartTime(Dispatch::now())
{
    setTitle(_localizedString(QStringLiteral("Ringtones")));
}

QString RingtoneViewController::footerText()
{
    return _localizedString(QStringLiteral(
        "This is a list of the ringtones you've created.\nYou tap on a ringtone to change its name or use the `Edit` "
        "button to delete it so it is no longer listed within your ringtones under the `Sounds` section.\n\nPlease "
        "make sure you restart the `Settings` app for any changes to take effect."));
}

void RingtoneViewController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    setTitle(_localizedString(QStringLiteral("Ringtones")));
    TableView *table = tableView();
    table->allowsMultipleSelectionDuringEditing = true;
    table->rowHeight = 50.0;
    table->registerCellClass<RingtoneCell>(Constants::ringtoneCellIdentifier);
    table->registerCellClass<RingtoneFooterCell>(Constants::footerCellIdentifier);

    // Each tap flips edit mode through enterEditMode, which also retitles this button Done or
    // Edit.
    m_editButton = new BarButtonItem(
        _localizedString(QStringLiteral("Edit")), BarButtonItem::Style::done,
        [this](BarButtonItem *sender) { enterEditMode(sender); }, this);
    navigationItem()->setRightBarButtonItem(m_editButton);

    // The refresher may call back after this screen is gone, so it holds a guard instead of this.
    QPointer<RingtoneViewController> guard(this);
    m_refresher = new Refresher([guard] {
        if (guard)
            guard->refresherDidStartRefreshing();
    });
    addRefresher(this, m_refresher);

    m_deleteButton = new BarButtonItem(
        _localizedString(QStringLiteral("Delete")), BarButtonItem::Style::plain,
        [this](BarButtonItem *sender) { deleteButtonTapped(sender); }, this);
    setToolbarItems({ BarButtonItem::flexibleSpace(this), m_deleteButton });
    // Both buttons draw red when normal, and grey when disabled, highlighted or focused.
    for (BarButtonItem *item : { m_editButton.data(), m_deleteButton.data() }) {
        item->setTitleTextAttributes({ Common::redColor(), Common::defaultFont() }, ControlState::normal);
        for (ControlState state : { ControlState::disabled, ControlState::highlighted, ControlState::focused })
            item->setTitleTextAttributes({ Common::greyColor(), Common::defaultFont() }, state);
    }
    // The toolbar holding Delete shows only in edit mode; enterEditMode reveals it.
    if (NavigationController *navigation = navigationController())
        navigation->setToolbarHidden(true, false);

    // The footer text under the rows.
    m_footerView = new QWidget;
    m_footerView->setObjectName(QStringLiteral("RingtoneFooterView"));
    auto *layout = new QVBoxLayout(m_footerView);
    layout->setContentsMargins(16, 12, 16, 12);
    m_footerLabel = new QLabel(footerText(), m_footerView);
    m_footerLabel->setObjectName(QStringLiteral("footerLabel"));
    m_footerLabel->setWordWrap(true);
    m_footerLabel->setAlignment(Qt::AlignCenter);
    m_footerLabel->setStyleSheet(QStringLiteral("color: #999999;"));
    QFont font = Common::defaultFont();
    // The footer uses four fifths of the default size: a 17-point font becomes 13.6 points.
    font.setPointSizeF(font.pointSizeF() * 0.8);
    m_footerLabel->setFont(font);
    layout->addWidget(m_footerLabel);
    // A provisional height of 10; viewDidLayoutSubviews sets the real one once the table has its
    // width.
    m_footerView->resize(table->width(), 10);
    table->setTableFooterView(m_footerView);
}

void RingtoneViewController::viewWillAppear(bool animated)
{
    TableViewController::viewWillAppear(animated);
    // Rereads the catalogue each time the screen appears, so changes made while it was hidden
    // show.
    loadRingtones();
}

void RingtoneViewController::viewDidDisappear(bool animated)
{
    TableViewController::viewDidDisappear(animated);
    // enterEditMode toggles, so calling it while editing turns edit mode off, hides the toolbar
    // and clears the selection.
    if (isEditing())
        enterEditMode(m_editButton);
}

void RingtoneViewController::viewDidLayoutSubviews()
{
    TableViewController::viewDidLayoutSubviews();
    TableView *table = tableView();
    // The tab bar sits below this screen's area, so only the mini player,
    // which floats over the list's bottom, needs room.
    // The top is left to the refresher, whose band holds it open while it spins.
    EdgeInsets inset = table->contentInset();
    const MiniPlayerHost *host = MiniPlayerHost::of(this);
    // The bottom inset is miniPlayerHeight while a host shows its mini player, and 0 with no host
    // or a hidden player. It is written only when it changed.
    inset.bottom = host && host->isMiniPlayerUp() ? miniPlayerHeight : 0.0;
    if (inset.bottom != table->contentInset().bottom)
        table->setContentInset(inset);

    if (m_footerView) {
        const int width = table->width();
        // The label wraps, so the footer's height depends on its width. heightForWidth gives the
        // height when the layout supports it; otherwise the size hint does.
        const int height = m_footerView->layout()->hasHeightForWidth() ? m_footerView->layout()->heightForWidth(width)
                                                                       : m_footerView->sizeHint().height();
        if (m_footerView->height() != height || m_footerView->width() != width) {
            m_footerView->resize(width, height);
            // The footer is set again after a resize so the table lays out its new height. This
            // happens only when the width or the height changed.
            table->setTableFooterView(m_footerView);
            table->layoutIfNeeded();
        }
    }
}

int RingtoneViewController::numberOfRows(TableView *, int)
{
    return int(m_ringtones.size());
}

TableViewCell *RingtoneViewController::cellForRow(TableView *table, const IndexPath &indexPath)
{
    auto *cell = table->dequeueReusableCell<RingtoneCell>(Constants::ringtoneCellIdentifier, indexPath);
    // A row past the list's end shows an empty name rather than reading out of range.
    const QString name = indexPath.row() < m_ringtones.size() ? m_ringtones.at(indexPath.row()).name() : QString();
    cell->title()->setText(oneLineText(name));
    cell->setAccessibleName(oneLineText(name));
    return cell;
}

void RingtoneViewController::loadRingtones()
{
    // The list is cleared first, so an unreadable catalogue, or one without a ringtones map,
    // leaves it empty.
    m_ringtones.clear();
    if (const auto document = RingtoneCatalogueFile::read(Preferences::ringtonesPlistPath())) {
        if (const auto ringtones = RingtoneCatalogueFile::ringtones(document->root)) {
            for (auto it = ringtones->cbegin(); it != ringtones->cend(); ++it) {
                // Entries that are not maps, or whose name is not a string, are skipped. The key
                // becomes the ringtone's identifier and the name its title: a key "a.m4r" with
                // name "Wake" gives a row titled Wake.
                if (it->typeId() != QMetaType::QVariantMap)
                    continue;
                const QVariant name = it->toMap().value(RingtoneCatalogueFile::kNameKey);
                if (name.typeId() == QMetaType::QString)
                    m_ringtones.append(Ringtone(it.key(), name.toString()));
            }
        }
    }
    // With no ringtones there is nothing to edit, so the Edit button leaves the bar.
    navigationItem()->setRightBarButtonItem(m_ringtones.isEmpty() ? nullptr : m_editButton.data());
    // The rows change under the selection: leave edit mode the whole way,
    // bar buttons, toolbar and mini player included.
    if (isEditing())
        enterEditMode(m_editButton);

    // With no refresh running, or no refresher, the table reloads at once.
    if (!m_refresher || m_refresher->state() == RefresherState::idle) {
        tableView()->reloadData();
        return;
    }
    // The refresh indicator stays at least refreshDuration after the pull began.
    const double delay = std::max(0.0, Constants::refreshDuration - (Dispatch::now() - m_refresherStartTime));
    endRefreshing(this, delay);
    QPointer<RingtoneViewController> guard(this);
    // The table reloads 0.1 s after the indicator ends, guarded in case the screen is destroyed
    // meanwhile.
    Dispatch::mainAfter(delay + 0.1, [guard] {
        if (guard)
            guard->tableView()->reloadData();
    });
}

void RingtoneViewController::enterEditMode(BarButtonItem *)
{
    // Each call flips edit mode, so callers that only mean to leave it check isEditing first.
    const bool editing = !isEditing();
    setEditing(editing, true);
    if (m_editButton)
        m_editButton->setTitle(_localizedString(editing ? QStringLiteral("Done") : QStringLiteral("Edit")));
    if (m_deleteButton)
        m_deleteButton->setTitle(_localizedString(QStringLiteral("Delete All")));
    if (NavigationController *navigation = navigationController())
        navigation->setToolbarHidden(!editing, true);
    if (MiniPlayerHost *host = MiniPlayerHost::of(this))
        host->updateMiniPlayer(editing);
    // Leaving edit mode forgets the selection.
    if (!editing)
        m_selectedRingtones.clear();
}

void RingtoneViewController::didSelectRow(TableView *table, const IndexPath &indexPath)
{
    if (indexPath.row() < 0 || indexPath.row() >= m_ringtones.size())
        return;
    if (!isEditing()) {
        Q_UNUSED(table);
        presentRename(indexPath);
        return;
    }
    const Ringtone &ringtone = m_ringtones.at(indexPath.row());
    // A ringtone already in the selection is not added again, however often its row is selected.
    if (!m_selectedRingtones.contains(ringtone))
        m_selectedRingtones.append(ringtone);
    updateDeleteButtonTitle();
}

void RingtoneViewController::didDeselectRow(TableView *, const IndexPath &indexPath)
{
    if (!isEditing() || indexPath.row() < 0 || indexPath.row() >= m_ringtones.size())
        return;
    m_selectedRingtones.removeOne(m_ringtones.at(indexPath.row()));
    updateDeleteButtonTitle();
}

void RingtoneViewController::updateDeleteButtonTitle()
{
    if (!m_deleteButton)
        return;
    // The title reads Delete All when nothing or every row is selected. With 3 rows, 1 selected
    // reads Delete and 3 selected read Delete All.
    const bool all = m_selectedRingtones.isEmpty() || m_selectedRingtones.size() == m_ringtones.size();
    m_deleteButton->setTitle(_localizedString(all ? QStringLiteral("Delete All") : QStringLiteral("Delete")));
}

void RingtoneViewController::presentRename(const IndexPath &indexPath)
{
    // Copied, because the Change action runs after loadRingtones may have rebuilt m_ringtones.
    const Ringtone ringtone = m_ringtones.at(indexPath.row());
    auto *alert = new AlertController(_localizedString(QStringLiteral("Rename")),
        _localizedString(QStringLiteral("Change the name of the ringtone")), AlertController::Style::alert);
    QLineEdit *field = alert->addTextField([&ringtone](QLineEdit *textField) {
        textField->setText(ringtone.name());
        // Screen readers say what the field holds, not its place among the alert's fields.
        textField->setAccessibleName(_localizedString(QStringLiteral("Ringtone Name")));
        textField->setClearButtonEnabled(true);
        textField->setStyleSheet(
            QStringLiteral("QLineEdit { color: rgba(0, 0, 0, 102); background: transparent; border: 1px solid "
                           "#d0d0d0; border-radius: 4px; padding: 4px; }"));
    });
    // The actions may run after the field or this screen is gone, so both are reached through
    // guards.
    QPointer<QLineEdit> fieldGuard(field);
    QPointer<RingtoneViewController> guard(this);
    alert->addAction(new AlertControllerAction(_localizedString(QStringLiteral("Cancel")),
        AlertControllerAction::Style::defaultStyle, [guard, indexPath](AlertControllerAction *) {
            if (guard)
                guard->tableView()->deselectRow(indexPath, true);
        }));
    alert->addAction(new AlertControllerAction(_localizedString(QStringLiteral("Change")),
        AlertControllerAction::Style::destructive, [guard, fieldGuard, indexPath, ringtone](AlertControllerAction *) {
            if (!guard)
                return;
            const QString text = fieldGuard ? fieldGuard->text() : QString();
            // An empty or unchanged name only drops the row's selection.
            if (!text.isEmpty() && text != ringtone.name()) {
                Ringtone renamed = ringtone;
                renamed.setName(text);
                guard->loadRingtones();
                // The keyboard stays on the renamed row, wherever it now stands.
                const auto &ringtones = guard->m_ringtones;
                // The row is found again by identifier, since the reload may have moved or dropped
                // it. When it was dropped, the keyboard does not move.
                const auto found = std::find_if(ringtones.cbegin(), ringtones.cend(),
                    [&ringtone](const Ringtone &r) { return r.identifier() == ringtone.identifier(); });
                if (found != ringtones.cend())
                    guard->tableView()->moveKeyboardTo(IndexPath { int(found - ringtones.cbegin()), 0 });
            } else {
                guard->tableView()->deselectRow(indexPath, true);
            }
        }));
    // Presented from the navigation controller when there is one, else from this screen.
    ViewController *presenter = navigationController() ? static_cast<ViewController *>(navigationController()) : this;
    presenter->present(alert, true);
}

void RingtoneViewController::commitEditingStyle(
    TableView *, TableViewCellEditingStyle style, const IndexPath &indexPath)
{
    // Only a deletion of a row within the list is acted on.
    if (style != TableViewCellEditingStyle::delete_ || indexPath.row() < 0 || indexPath.row() >= m_ringtones.size())
        return;
    // The swiped row joins any existing selection, and deleteSelectedRingtones deletes everything
    // selected.
    m_selectedRingtones.append(m_ringtones.at(indexPath.row()));
    deleteSelectedRingtones();
}

QList<TableViewRowAction> RingtoneViewController::editActionsForRow(TableView *, const IndexPath &)
{
    TableViewRowAction action;
    action.style = TableViewRowAction::Style::default_;
    action.title = _localizedString(QStringLiteral("Delete"));
    action.backgroundColor = Common::redColor();
    QPointer<RingtoneViewController> guard(this);
    // The row comes from the handler's argument, not from this call, and goes through
    // commitEditingStyle like a swipe deletion.
    action.handler = [guard](const TableViewRowAction &, const IndexPath &indexPath) {
        if (guard)
            guard->commitEditingStyle(guard->tableView(), TableViewCellEditingStyle::delete_, indexPath);
    };
    return { action };
}

void RingtoneViewController::deleteButtonTapped(BarButtonItem *sender)
{
    // The button's title decides. Anything but Delete All deletes the selection at once, while
    // Delete All asks first; a null sender also deletes the selection at once.
    if (!sender || sender->title() != _localizedString(QStringLiteral("Delete All"))) {
        deleteSelectedRingtones();
        return;
    }
    auto *sheet = new AlertController(
        _localizedString(QStringLiteral("Are you sure you wish to delete all the ringtones you've created?")),
        QString(), AlertController::Style::actionSheet);
    QPointer<RingtoneViewController> guard(this);
    sheet->addAction(new AlertControllerAction(_localizedString(QStringLiteral("Delete All")),
        AlertControllerAction::Style::destructive, [guard](AlertControllerAction *) {
            if (!guard)
                return;
            // Once confirmed, every listed ringtone becomes selected before deletion.
            guard->m_selectedRingtones = guard->m_ringtones;
            guard->deleteSelectedRingtones();
        }));
    sheet->addAction(
        new AlertControllerAction(_localizedString(QStringLiteral("Cancel")), AlertControllerAction::Style::cancel));
    // Where the sheet shows as a popover, it points at the Delete button.
    if (PopoverPresentationController *popover = sheet->popoverPresentationController())
        popover->setBarButtonItem(sender);
    ViewController *presenter = navigationController() ? static_cast<ViewController *>(navigationController()) : this;
    presenter->present(sheet, true);
}

void RingtoneViewController::deleteSelectedRingtones()
{
    const QString cataloguePath = Preferences::ringtonesPlistPath();
    std::optional<RingtoneCatalogueFile::Document> document = RingtoneCatalogueFile::read(cataloguePath);
    // An unreadable catalogue, or one without a ringtones map, deletes nothing and shows nothing.
    if (!document)
        return;
    std::optional<QVariantMap> entries = RingtoneCatalogueFile::ringtones(document->root);
    if (!entries)
        return;
    // Writes the whole document with the current entries put back under the ringtones key. The
    // result is whether the write succeeded.
    const auto save = [&] {
        document->root.insert(RingtoneCatalogueFile::kRingtonesKey, *entries);
        return RingtoneCatalogueFile::write(cataloguePath, *document);
    };

    // Iterates over a copy, because the loop removes ringtones from m_selectedRingtones as it
    // goes.
    const QList<Ringtone> chosen = m_selectedRingtones;
    for (const Ringtone &ringtone : chosen) {
        const QString key = ringtone.identifier();
        if (!entries->contains(key)) {
            // Gone from the catalogue meanwhile: nothing of ours refers to a file.
            m_selectedRingtones.removeOne(ringtone);
            continue;
        }
        // The entry leaves the catalogue before the file goes, so a failed
        // write never leaves an entry pointing at a missing file.
        const QVariant entry = entries->take(key);
        if (!save()) {
            // The entry goes back into the map, the alert is shown, and the loop stops, leaving
            // this ringtone and every later one undeleted.
            entries->insert(key, entry);
            _print(QStringLiteral("Failed to update the ringtone catalogue while deleting: ") + ringtone.description());
            _showTarnikDefaultAlert(_localizedString(QStringLiteral("Error Occurred")),
                _localizedString(QStringLiteral("Failed to update the list of ringtones. Nothing more was deleted.")),
                {}, this);
            break;
        }
        // A key that is not a plain file name names no file of the purchases
        // folder: its entry goes, and nothing else is touched.
        if (RingtoneCatalogueFile::isPlainFileName(key)) {
            const QString path = Preferences::purchasesPath() + QLatin1Char('/') + key;
            // A file already missing is a failed removal too: the diagnostic records it, and
            // the entry goes all the same below.
            if (!fileIsPresent(path)) {
                _print(QStringLiteral("Failed to delete ringtone: ") + ringtone.description()
                    + QStringLiteral(".\nError: ") + QString::fromLocal8Bit(std::strerror(ENOENT)));
            } else if (const int error = removeRingtoneFile(key); error != 0) {
                _print(QStringLiteral("Failed to delete ringtone: ") + ringtone.description()
                    + QStringLiteral(".\nError: ") + QString::fromLocal8Bit(std::strerror(error)));
            }
            // Only the file's presence now decides what happens. A failed removal leaves the file,
            // so its entry is written back; a missing file lets the entry stay gone.
            if (fileIsPresent(path)) {
                // The file stays, and so do its entry and its selection.
                entries->insert(key, entry);
                // A failed restore is only recorded; the entry stays in the in-memory map.
                if (!save())
                    _print(QStringLiteral("Failed to restore the catalogue entry of ") + ringtone.description());
                continue;
            }
        }
        // Reached when the entry is gone and no file stays, or the key names no file: the ringtone
        // leaves the selection.
        m_selectedRingtones.removeOne(ringtone);
    }
    // The list is rebuilt from the catalogue as written, and edit mode ends if it was on.
    loadRingtones();
}

void RingtoneViewController::scrollViewDidScroll(ScrollView *scrollView)
{
    // Scrolling is handed to the shared free function of the same name, qualified so that this
    // method does not call itself.
    tarnik::scrollViewDidScroll(this, scrollView);
}

void RingtoneViewController::refresherDidStartRefreshing()
{
    // loadRingtones measures the refresh's minimum duration from this new start time.
    m_refresherStartTime = Dispatch::now();
    loadRingtones();
}

} // namespace tarnik
