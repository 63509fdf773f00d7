/*
 * A table editor for one import item: the artwork row (section 0), the trim and volume tools
 * (section 1), the artwork sources (section 2, empty for ringtones) and the editable text fields
 * of the current kind (section 3). The title-bar button opens a menu of media kinds. A choice
 * replaces the item through setImportItem, and refreshContent coalesces the reloads that follow.
 * Duration reading, video-track probing, artwork decoding and PNG encoding run on worker queues
 * and return on the main thread, guarded by QPointer and by generation or request counters so that
 * stale results are dropped. Importing copies the item, folds in the typed values, trim range and
 * volume, hands it to UserManager, and then closes the editor in timed steps unless another screen
 * has been presented.
 */
#include "ImportEditor/ImportViewController.h"

#include "ImportEditor/ImageQueryController.h"
#include "Tools/TransparentNavigationController.h"
#include "Tools/TrimmerViewController.h"
#include "Tools/VolumeEditorViewController.h"
#include "App/Constants.h"
#include "App/Extensions.h"
#include "App/Globals.h"
#include "Import/Metadata.h"
#include "App/Preferences.h"
#include "Import/UserManager.h"
#include "Controls/DropdownMenu/DropdownMenu.h"
#include "Controls/ImageView.h"
#include "Entries/EntryImages.h"
#include "Entries/FileTypes.h"
#include "Entries/MediaProbe.h"
#include "Import/ImportObject.h"
#include "ImportEditor/ImportArtworkCell.h"
#include "ImportEditor/ImportDetailCell.h"
#include "ImportEditor/ImportEditableCell.h"
#include "ImportEditor/ImportHeaderView.h"
#include "Platform/Dispatch.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/OwnFolder.h"
#include "Platform/UI/BarButtonItem.h"
#include "Platform/UI/FatalError.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NavigationItem.h"
#include "Platform/UI/Storyboard.h"
#include "Platform/UI/View.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QInputMethod>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <cmath>
#include <utility>

namespace tarnik {

namespace {

// The delay Dispatch::mainAfter waits between the tap on Import (which scrolls to the artwork) and
// startImport.
constexpr double kImportDelay = 0.3;
// Used twice after an import: once before the loader is hidden and again before the editor is
// dismissed.
constexpr double kCloseStep = 1.0;

// Parses the whole text in base 10. "12" gives 12, while "" or "12a" gives nullopt, which clears
// that number in startImport.
std::optional<qint64> integerOf(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Absolute paths are compared with a trailing slash, so "/in/a" counts as inside "/in" but
// "/inbox/a" does not, and the folder is never inside itself.
bool isInsideFolder(const QString &path, const QString &folder)
{
    const QString file = QFileInfo(path).absoluteFilePath();
    const QString root = QDir(folder).absolutePath();
    return file.startsWith(root + QLatin1Char('/'));
}

} // namespace

ImportViewController::ImportViewController(QObject *parent)
    : ViewController(parent)
{
    navigationItem()->setLeftBarButtonItem(new BarButtonItem(
        _localizedString(QStringLiteral("Cancel")), BarButtonItem::Style::plain, [this](BarButtonItem *) { cancelButtonTapped(); }));
    navigationItem()->setRightBarButtonItem(new BarButtonItem(
        _localizedString(QStringLiteral("Import")), BarButtonItem::Style::plain, [this](BarButtonItem *) { importButtonTapped(); }));
}

ImportViewController::~ImportViewController()
{
    // m_loaderView is a weak pointer: data() is null once the loader is gone, and deleting null
    // does nothing.
    delete m_loaderView.data();
}

// A storyboard that does not yield this class is fatal, so the function never returns null.
ImportViewController *ImportViewController::initialize(const ImportItem &item)
{
    auto *editor = Storyboard(MainStoryboard::kName).instantiate<ImportViewController>(QStringLiteral("ImportViewController"));
    if (!editor)
        fatalError(wrongTypeMessage(QStringLiteral("ImportViewController"), QStringLiteral("ImportViewController")));
    editor->setImportItem(item);
    return editor;
}

void ImportViewController::setImportItem(const ImportItem &item)
{
    // Switching to another file while a duration read is pending bumps the generation, so the
    // result in flight is ignored. It also clears the pending flag and any queued continuation.
    if (m_importItem && m_importItem->path != item.path && m_durationRead.pending)
        m_durationRead = { false, m_durationRead.generation + 1, nullptr };
    m_importItem = item;
    refreshContent();
}

void ImportViewController::refreshContent()
{
    // Any number of calls made before the main queue runs produce a single update. The flag is
    // cleared inside the task, so later calls queue again.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QPointer<ImportViewController> guard(this);
    Dispatch::main([guard] {
        if (!guard)
            return;
        guard->m_refreshQueued = false;
        if (guard->m_dropdownMenuButton && guard->m_importItem) {
            guard->m_dropdownMenuButton->setText(guard->m_importItem->mediaKind.title());
            guard->m_dropdownMenuButton->adjustSize();
        }
        if (guard->m_tableView)
            guard->m_tableView->reloadData();
    });
}

void ImportViewController::loadView()
{
    auto *table = new TableView(TableView::Style::grouped);
    table->setObjectName(QStringLiteral("ImportTable"));
    table->setDataSource(this);
    table->setDelegate(this);
    // These identifiers must match the ones dequeued in cellForRow and viewForHeader.
    // "ImportSelectCell" names the detail cell.
    table->registerCellClass<ImportDetailCell>(QStringLiteral("ImportSelectCell"));
    table->registerCellClass<ImportArtworkCell>(QStringLiteral("ImportArtworkCell"));
    table->registerCellClass<ImportEditableCell>(QStringLiteral("ImportEditableCell"));
    table->registerCellClass<ImportHeaderView>(QStringLiteral("HeaderView"));
    m_tableView = table;
    setView(table);
}

// An item must be set before the view loads, because the title button and every field take their
// values from it.
void ImportViewController::viewDidLoad()
{
    if (!m_importItem)
        fatalError(QStringLiteral("The import editor has no item"));
    auto *button = new QToolButton;
    button->setObjectName(QStringLiteral("ImportKindButton"));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setLayoutDirection(Qt::RightToLeft); // the arrow after the title
    const QImage arrow = EntryImages::named(QStringLiteral("arrowDown"), 16);
    button->setIcon(QIcon(QPixmap::fromImage(arrow)));
    button->setText(m_importItem->mediaKind.title());
    button->setFont(Common::defaultFont());
    button->setStyleSheet(QStringLiteral("QToolButton { color: #000000; border: none; }"));
    button->adjustSize();
    connect(button, &QToolButton::clicked, this, [this] { presentDropdownMenu(); });
    m_dropdownMenuButton = button;
    navigationItem()->setTitleView(button);

    // Editable cells are built once for each kind, parented to the table and kept hidden.
    // cellForRow hands them out directly rather than dequeuing them, so typed text survives a
    // switch of kind and back.
    for (MediaKind kind : EditableCell::kindsWithFields()) {
        QList<ImportEditableCell *> cells;
        const QList<EditableCellIdentifier> fields = EditableCell::fields(kind).value_or(QList<EditableCellIdentifier>());
        for (EditableCellIdentifier field : fields) {
            auto *cell = new ImportEditableCell;
            cell->setParent(m_tableView);
            cell->hide();
            cell->identifier = field;
            cell->titleLabel()->setText(EditableCell::label(field));
            cell->textField()->setPlaceholderText(EditableCell::placeholder(field));
            cell->textField()->setAccessibleName(EditableCell::label(field));
            if (EditableCell::keyboardType(field) == EditableCell::KeyboardType::numbersAndPunctuation)
                cell->textField()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            // Fields are filled from the item only here; later calls to setImportItem reload the
            // table but never rewrite a field's text.
            cell->textField()->setText(currentValue(field));
            QLineEdit *edit = cell->textField();
            // textEdited fires for typing only, not for setText, so textFieldDidChange records
            // real user edits.
            connect(edit, &QLineEdit::textEdited, this, [this, edit] {
                textFieldDidChange = true;
                m_currentTextField = edit;
            });
            // Return moves focus to the next field of the same kind, wrapping around (see
            // focusNextField).
            connect(edit, &QLineEdit::returnPressed, this, [this, edit] { focusNextField(edit); });
            connect(cell, &ImportEditableCell::textFieldDidBeginEditing, this,
                [this](QLineEdit *textField) { m_currentTextField = textField; });
            connect(cell, &ImportEditableCell::textFieldDidEndEditing, this,
                [this](QLineEdit *textField) { m_currentTextField = textField; });
            cells.append(cell);
        }
        m_editableCells.insert(kind.value(), cells);
    }

    m_tableView->reloadData();
}

QString ImportViewController::currentValue(EditableCellIdentifier field) const
{
    if (field == EditableCellIdentifier::extendedTitle)
        return extendedTitle();
    if (!m_importItem || !m_importItem->metadata)
        return {};
    // The field's raw key is looked up in the metadata's dictionary form. A missing record,
    // dictionary or key gives an empty string.
    const std::optional<QVariantMap> dictionary = m_importItem->metadata->dictionaryRepresentation();
    if (!dictionary)
        return {};
    const QVariant value = dictionary->value(EditableCell::rawValue(field));
    return value.isValid() ? value.toString() : QString();
}

QString ImportViewController::extendedTitle() const
{
    if (!m_importItem)
        fatalError(QStringLiteral("The import editor has no item"));
    // Artist "A" with title "T" gives "A - T", and a title with no artist gives "T". With no
    // title, the text is the file name after FileTypes removes the supported path extension.
    if (const auto &m = m_importItem->metadata; m && m->title && !m->title->isEmpty()) {
        if (m->artist && !m->artist->isEmpty())
            return *m->artist + QStringLiteral(" - ") + *m->title;
        return *m->title;
    }
    return QFileInfo(FileTypes::deletingSupportedPathExtension(m_importItem->path)).fileName();
}

bool ImportViewController::isTrimmable() const
{
    if (!m_importItem)
        fatalError(QStringLiteral("The import editor has no item"));
    // Only songs and ringtones get the trim and volume tools, and only they are trimmed on import.
    return m_importItem->mediaKind == MediaKind::song || m_importItem->mediaKind == MediaKind::ringtone;
}

MediaTime ImportViewController::duration()
{
    // The metadata duration is in milliseconds: 215000 becomes 215 s at a timescale of 1000000.
    // Without it, the file is read on a worker, m_duration stays empty and zero is returned until
    // the worker answers.
    if (!m_duration) {
        if (m_importItem && m_importItem->metadata && m_importItem->metadata->duration)
            m_duration = MediaTime::fromSeconds(*m_importItem->metadata->duration / 1000.0, 1000000);
        else if (!m_importItem)
            m_duration = MediaTime::fromSeconds(0.0, 1000000);
        else
            readDuration();
    }
    return m_duration.value_or(MediaTime::fromSeconds(0.0, 1000000));
}

void ImportViewController::readDuration()
{
    // At most one read runs at a time. Later callers rely on the continuation slot or on the
    // refresh that follows.
    if (m_durationRead.pending)
        return;
    // Reading a duration from the file can mean parsing a huge tag: a worker does it, and the
    // rows show it once it is back.
    m_durationRead.pending = true;
    QPointer<ImportViewController> guard(this);
    // The path and generation travel with the task so the answer can be matched to the request on
    // return.
    Dispatch::global([guard, path = m_importItem->path, generation = m_durationRead.generation] {
        // A duration that cannot be read counts as 0 s, so waiting callers still proceed.
        const double seconds = MediaAsset::durationOfFile(path).value_or(0.0);
        Dispatch::main([guard, path, generation, seconds] {
            // A generation mismatch means the file changed and a newer read may be pending, so
            // this answer leaves the pending flag alone.
            if (!guard || guard->m_durationRead.generation != generation)
                return;
            guard->m_durationRead.pending = false;
            // The item now names another file, whose duration this is not.
            if (!guard->m_importItem || guard->m_importItem->path != path)
                return;
            guard->m_duration = MediaTime::fromSeconds(seconds, 1000000);
            guard->refreshContent();
            // The continuation is taken out before it runs, so it can queue a new one
            // (startImport's rerun does this).
            if (std::function<void()> then = std::exchange(guard->m_durationRead.then, nullptr))
                then();
        });
    });
}

// Runs then at once if the duration is known. Otherwise it is stored in the single continuation
// slot that startImport also uses, and the latest assignment wins.
void ImportViewController::afterDuration(std::function<void()> then)
{
    duration();
    if (m_duration)
        then();
    else
        m_durationRead.then = std::move(then);
}

MediaTime ImportViewController::endTime()
{
    // The end is cached only once a real duration is known. Until then the provisional zero is
    // returned without being stored.
    if (m_endTime)
        return *m_endTime;
    const MediaTime whole = duration();
    // Until the file's duration is back the end is not settled.
    if (m_duration)
        m_endTime = whole;
    return whole;
}

QString ImportViewController::trimRangeText()
{
    return timeString(startTime) + QStringLiteral(" - ") + timeString(endTime());
}

// Full volume shows no text. 0.756 is cut to 0.75, which is 25 percent, shown as "-25%". Above
// full, 1.5 gives -50 percent, shown as "50%".
QString ImportViewController::volumeText() const
{
    if (volumeLevel == 1.0f)
        return {};
    const double cut = std::floor(double(volumeLevel) * 100.0) / 100.0;
    const int percent = int((1.0 - cut) * 100.0);
    return QString::number(-percent) + QLatin1Char('%');
}

QString ImportViewController::searchText() const
{
    QString text;
    if (!m_importItem || !m_importItem->metadata)
        return text;
    const Metadata &m = *m_importItem->metadata;
    // An empty title leaves just the artist; an empty or missing artist leaves just the title,
    // with no dash.
    if (m.artist)
        text += *m.artist;
    if (m.title && !m.title->isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral(" - ");
        text += *m.title;
    }
    return text;
}

DropdownMenuItems ImportViewController::dropdownMenuItems(bool hasVideoTrack) const
{
    if (!m_importItem)
        fatalError(QStringLiteral("The import editor has no item"));
    // The three audio kinds are always offered; the three video kinds only when the file has a
    // video track.
    QList<MediaKind> kinds { MediaKind::song, MediaKind::ringtone, MediaKind::podcast };
    if (hasVideoTrack)
        kinds += { MediaKind::musicVideo, MediaKind::featureMovie, MediaKind::tvEpisode };
    DropdownMenuItems items;
    // The const_cast only builds the weak pointer the choices need in order to call setImportItem
    // later.
    QPointer<ImportViewController> guard(const_cast<ImportViewController *>(this));
    for (MediaKind kind : kinds) {
        items.append(std::make_shared<DropdownMenuItem>(kind.title(), EntryImages::named(kind.iconName(), 22), [guard, kind] {
            if (!guard || !guard->m_importItem)
                return;
            // A choice copies the current item, changes only its kind and stores it, which updates
            // the title button and reloads the table.
            ImportItem item = *guard->m_importItem;
            item.mediaKind = kind;
            guard->setImportItem(item);
        }));
        // The kind the import has now stands out, so the menu shows what a choice would change.
        if (kind == m_importItem->mediaKind) {
            QFont bold = Common::defaultFont();
            bold.setBold(true);
            items.last()->attributedText = AttributedText { kind.title(), std::nullopt, bold };
            // The plain text is cleared so that the bold attributed title is what remains for this
            // entry.
            items.last()->text.reset();
        }
    }
    return items;
}

void ImportViewController::presentDropdownMenu()
{
    if (!m_importItem)
        return;
    // The shared probe, which the listing or the hand-over has usually made already; when it has
    // not (or was emptied), FFmpeg reads the file, on a worker. The menu opens once the answer is
    // back, for the file and the press it was asked for.
    const quint64 request = ++m_menuRequest;
    QPointer<ImportViewController> guard(this);
    Dispatch::global([guard, path = m_importItem->path, request] {
        const bool hasVideoTrack = MediaProbe::of(path).hasVideoTrack();
        Dispatch::main([guard, path, request, hasVideoTrack] {
            if (!guard || guard->m_menuRequest != request || !guard->m_importItem || guard->m_importItem->path != path)
                return;
            DropdownMenu::present(guard.data(), guard->dropdownMenuItems(hasVideoTrack),
                DropdownMenuCellAlignment::center(true), DropdownMenuStyle::translucentSmoke,
                EntryImages::named(QStringLiteral("arrowDown"), 20));
        });
    });
}

// An empty title means viewForHeader returns no header view. That covers section 0 and, for
// ringtones, section 2.
QString ImportViewController::sectionTitle(int section) const
{
    switch (section) {
    case 1:
        return _localizedString(QStringLiteral("Edit Audio Track")).toUpper();
    case 2:
        return m_importItem && m_importItem->mediaKind == MediaKind::ringtone
            ? QString()
            : _localizedString(QStringLiteral("Change Artwork")).toUpper();
    case 3:
        return _localizedString(QStringLiteral("Details")).toUpper();
    default:
        return {};
    }
}

int ImportViewController::numberOfRows(TableView *, int section)
{
    switch (section) {
    case 0:
        return 1;
    case 1:
        return 2;
    case 2:
        return m_importItem && m_importItem->mediaKind == MediaKind::ringtone ? 0 : 2;
    case 3:
        // The row count is the number of cells prebuilt for the current kind; a kind without
        // fields gives an empty list and 0 rows.
        return m_importItem ? int(m_editableCells.value(m_importItem->mediaKind.value()).size()) : 0;
    default:
        return 0;
    }
}

double ImportViewController::toolRowHeight() const
{
    if (Device::isPad())
        return 54.0;
    // Phones whose longest side is at most 568 get 44; larger phones get 46.
    return Device::maxLength() <= 568 ? 44.0 : 46.0;
}

std::optional<double> ImportViewController::heightForRow(TableView *table, const IndexPath &indexPath)
{
    switch (indexPath.section) {
    case 0:
        // The artwork row is square, with a side equal to the smaller of the table's width and
        // height.
        return double(std::min(table->width(), table->height()));
    case 1:
    case 2:
        return toolRowHeight();
    default:
        return Device::isPad() ? 50.0 : 44.0;
    }
}

std::optional<double> ImportViewController::heightForHeader(TableView *, int section)
{
    // Sections without a title get a header only 0.1 high, which collapses the gap.
    if (section == 0 || (section == 2 && m_importItem && m_importItem->mediaKind == MediaKind::ringtone))
        return 0.1;
    return 30.0;
}

std::optional<double> ImportViewController::heightForFooter(TableView *, int section)
{
    return section == 3 ? 40.0 : 10.0;
}

QWidget *ImportViewController::viewForHeader(TableView *table, int section)
{
    const QString title = sectionTitle(section);
    if (title.isEmpty())
        return nullptr;
    // Headers come from the same pool as cells under "HeaderView". The tap action is set again
    // each time because headers are reused.
    auto *header = qobject_cast<ImportHeaderView *>(table->dequeueReusableCell(QStringLiteral("HeaderView")));
    if (!header)
        return nullptr;
    QPointer<ImportViewController> guard(this);
    header->setTapAction([guard] {
        if (guard)
            guard->dismissKeyboard();
    });
    header->titleLabel()->setText(title);
    header->titleLabel()->setAccessibleName(title);
    return header;
}

TableViewCell *ImportViewController::cellForRow(TableView *table, const IndexPath &indexPath)
{
    if (!m_importItem)
        fatalError(QStringLiteral("The import editor has no item"));
    if (indexPath.section == 0) {
        auto *cell = table->dequeueReusableCell<ImportArtworkCell>(QStringLiteral("ImportArtworkCell"), indexPath);
        QPointer<ImportViewController> guard(this);
        cell->setGestureAction([guard] {
            if (guard)
                guard->dismissKeyboard();
        });
        cell->imgView()->setImage(artworkPicture());
        return cell;
    }
    if (indexPath.section == 3) {
        const QList<ImportEditableCell *> cells = m_editableCells.value(m_importItem->mediaKind.value());
        // An index past the prebuilt cells falls through and is given a detail cell instead.
        if (indexPath.row() < cells.size())
            return cells.at(indexPath.row());
    }
    auto *cell = table->dequeueReusableCell<ImportDetailCell>(QStringLiteral("ImportSelectCell"), indexPath);
    // The detail text is cleared first, so a reused cell never keeps an audio row's text in an
    // artwork row.
    cell->setExtraText(QString());
    struct Row
    {
        const char *title;
        const char *icon;
    };
    static const Row rows[2][2] = { { { "Trim Audio", "scisors" }, { "Volume Adjust", "equalizer" } },
        { { "Search For Album Artwork", "magnifier" }, { "Search Photo Library", "camera" } } };
    // The clamps keep the index inside the two-by-two table: section 1 takes the first pair and
    // section 2 the second.
    const Row &row = rows[std::clamp(indexPath.section - 1, 0, 1)][std::clamp(indexPath.row(), 0, 1)];
    cell->titleLabel()->setText(_localizedString(QString::fromLatin1(row.title)));
    cell->imgView()->setImage(EntryImages::named(QString::fromLatin1(row.icon), 44));
    // Detail cells are shared by both sections through the pool: every row sets its enabled look,
    // or a cell dimmed as an audio row under one kind would come back dimmed as an artwork row.
    const bool enabled = indexPath.section != 1 || isTrimmable();
    cell->setEnabled(enabled);
    cell->titleLabel()->setEnabled(enabled);
    View::setAlpha(cell->imgView(), enabled ? 1.0 : 0.5);
    cell->imgView()->setTintColor(enabled ? Common::blackColor() : Common::greyColor());
    // Only the audio rows show detail text: the trim range on row 0 and the volume on row 1.
    if (indexPath.section == 1)
        cell->setExtraText(indexPath.row() == 0 ? trimRangeText() : volumeText());
    return cell;
}

void ImportViewController::didSelectRow(TableView *table, const IndexPath &indexPath)
{
    const Storyboard storyboard(MainStoryboard::kName);
    // When the kind is not trimmable, a tap on an audio row does nothing except deselect the row.
    if (indexPath.section == 1 && isTrimmable()) {
        if (indexPath.row() == 0) {
            // The trimmer starts from the end chosen so far, which needs the file's duration.
            afterDuration([this] {
                if (ViewController *tool
                    = TrimmerViewController::initialize(m_importItem->path, startTime, endTime(), this))
                    present(new TransparentNavigationController(tool), true);
            });
        } else if (ViewController *tool
            = VolumeEditorViewController::initialize(m_importItem->path, volumeLevel, this)) {
            present(new TransparentNavigationController(tool), true);
        }
    } else if (indexPath.section == 2 && indexPath.row() == 0) {
        auto *search = storyboard.contains(QStringLiteral("ImageQueryController"))
            ? qobject_cast<ImageQueryController *>(storyboard.instantiateViewController(QStringLiteral("ImageQueryController")))
            : nullptr;
        if (search) {
            search->setDelegate(this);
            search->setSearchTerm(searchText());
            present(new NavigationController(search), true);
        }
    } else if (indexPath.section == 2 && indexPath.row() == 1) {
        // One picker is created on first use and reused for every later pick.
        if (!m_photoPicker)
            m_photoPicker = PhotoPicker::fileDialog();
        QPointer<ImportViewController> guard(this);
        m_photoPicker->pick(view(), [guard](std::optional<QImage> picture) {
            if (!guard)
                return;
            if (picture)
                guard->didChooseArtwork(*picture);
            // The table scrolls back to the artwork even when the pick was cancelled.
            guard->scrollToArtworkRow();
        });
    }
    table->deselectRow(indexPath, true);
}

void ImportViewController::focusNextField(QLineEdit *field)
{
    if (!m_importItem)
        return;
    const QList<ImportEditableCell *> cells = m_editableCells.value(m_importItem->mediaKind.value());
    for (int i = 0; i < cells.size(); ++i) {
        if (cells.at(i)->textField() == field) {
            // Focus wraps around: with three fields, Return on the third (index 2) moves to (2 +
            // 1) % 3 = 0, the first.
            cells.at((i + 1) % cells.size())->textField()->setFocus();
            m_currentTextField = cells.at((i + 1) % cells.size())->textField();
            return;
        }
    }
}

void ImportViewController::viewWillAppear(bool)
{
    QInputMethod *input = QGuiApplication::inputMethod();
    // The old connection is dropped first, so appearing twice never installs two handlers.
    QObject::disconnect(m_keyboardWatch);
    m_keyboardWatch = connect(input, &QInputMethod::keyboardRectangleChanged, this, [this, input] {
        // A visible keyboard with a non-empty rectangle makes room at the bottom; anything else
        // removes that room.
        if (input->isVisible() && !input->keyboardRectangle().isEmpty())
            keyboardWillShowForResizing(input->keyboardRectangle());
        else
            keyboardWillHideForResizing();
    });
}

void ImportViewController::viewWillDisappear(bool)
{
    QObject::disconnect(m_keyboardWatch);
}

void ImportViewController::keyboardWillShowForResizing(const QRectF &frame)
{
    if (!m_tableView || frame.isEmpty())
        return;
    // Extra space on top of the keyboard height: 20 on phones, 5 on an iPad in portrait and -60 on
    // an iPad in landscape.
    double adjustment = 20.0;
    if (Device::isPad())
        adjustment = Device::isPortrait() ? 5.0 : -60.0;
    const EdgeInsets insets { 0, 0, frame.height() + adjustment, 0 };
    m_tableView->setContentInset(insets);
    m_tableView->setScrollIndicatorInsets(insets);
}

void ImportViewController::keyboardWillHideForResizing()
{
    if (!m_tableView)
        return;
    m_tableView->setContentInset({});
    m_tableView->setScrollIndicatorInsets({});
}

bool ImportViewController::accessibilityPerformEscape()
{
    // Escape goes first to a presented screen, then to a focused field, and otherwise cancels; it
    // always reports that it was handled.
    if (ViewController *top = presentedViewController())
        return top->accessibilityPerformEscape();
    if (m_currentTextField && m_currentTextField->hasFocus()) {
        // The keyboard goes back to the field's row, which screen readers read; a field merely
        // left would leave the keyboard on nothing, and say nothing.
        std::optional<IndexPath> row;
        // Every kind's cells are searched, and a match is recorded only while the table exists.
        for (const QList<ImportEditableCell *> &cells : std::as_const(m_editableCells))
            for (ImportEditableCell *cell : cells)
                if (cell->textField() == m_currentTextField && m_tableView)
                    row = m_tableView->indexPathForCell(cell);
        dismissKeyboard();
        if (row) {
            m_tableView->moveKeyboardTo(*row);
            m_tableView->setFocus(Qt::OtherFocusReason);
        }
        return true;
    }
    cancelButtonTapped();
    return true;
}

void ImportViewController::dismissKeyboard()
{
    if (m_currentTextField)
        m_currentTextField->clearFocus();
    m_currentTextField = nullptr;
}

void ImportViewController::scrollToArtworkRow()
{
    if (m_tableView)
        m_tableView->scrollToRow(IndexPath { 0, 0 }, TableView::ScrollPosition::top, true);
}

void ImportViewController::trimmerViewControllerDidFinish(const MediaTime &start, const MediaTime &end)
{
    startTime = start;
    // A trim chosen in the trimmer is stored even before the duration was known, so endTime
    // returns it from then on.
    m_endTime = end;
    // Only the visible trim row (row 0 of section 1) is updated in place; otherwise cellForRow
    // shows the new text when that row comes on screen.
    if (auto *cell = m_tableView ? qobject_cast<ImportDetailCell *>(m_tableView->cellForRow(IndexPath { 0, 1 })) : nullptr)
        cell->setExtraText(trimRangeText());
}

void ImportViewController::volumeEditorViewControllerDidFinish(float volume)
{
    volumeLevel = volume;
    // As with trimming, this is the volume row, row 1 of section 1.
    if (auto *cell = m_tableView ? qobject_cast<ImportDetailCell *>(m_tableView->cellForRow(IndexPath { 1, 1 })) : nullptr)
        cell->setExtraText(volumeText());
}

void ImportViewController::imageQueryControllerDidCancel(ImageQueryController *)
{
    if (presentedViewController())
        presentedViewController()->dismiss(true);
}

void ImportViewController::imageQueryController(ImageQueryController *, const QImage &image)
{
    // The artwork is stored before the search screen is dismissed; the scroll waits for the
    // dismissal to finish.
    didChooseArtwork(image);
    QPointer<ImportViewController> guard(this);
    if (ViewController *search = presentedViewController()) {
        search->dismiss(true, [guard] {
            if (guard)
                guard->scrollToArtworkRow();
        });
    }
}

void ImportViewController::didChooseArtwork(const QImage &image)
{
    // Any earlier loader is removed, so overlapping picks show a single loader.
    delete m_loaderView.data();
    m_loaderView = new LoaderView;
    m_loaderView->contentViewTheme = Theme::light;
    m_loaderView->show(view());
    QPointer<ImportViewController> guard(this);
    Dispatch::global([guard, image] {
        QByteArray png;
        QBuffer buffer(&png);
        // A null picture, or one that fails to encode, leaves the item unchanged; the loader still
        // goes away.
        const bool encoded = !image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG");
        // The item is the GUI thread's: the bytes go there, and the loader
        // comes down whether or not the picture could be encoded.
        Dispatch::main([guard, png, encoded, image] {
            if (!guard)
                return;
            if (encoded && guard->m_importItem) {
                ImportItem item = *guard->m_importItem;
                // An item without metadata gets an empty record to carry the artwork.
                if (!item.metadata)
                    item.metadata = Metadata();
                item.metadata->artwork = png;
                guard->setImportItem(item);
                // The picture chosen is the picture shown: nothing to decode.
                guard->m_artwork = { png, image, true, guard->m_artwork.generation + 1 };
            }
            if (guard->m_loaderView)
                guard->m_loaderView->hide();
        });
    });
}

// The decoded picture is cached together with the bytes it came from. The request is new only when
// the item's artwork bytes differ from the cached ones: one present and the other absent, or
// different content.
QImage ImportViewController::artworkPicture()
{
    const std::optional<QByteArray> wanted
        = m_importItem && m_importItem->metadata ? m_importItem->metadata->artwork : std::nullopt;
    // isSharedWith is a quick check for the same buffer before the full byte comparison. Both
    // absent also counts as the same.
    const bool same = wanted.has_value() == m_artwork.bytes.has_value()
        && (!wanted || wanted->isSharedWith(*m_artwork.bytes) || *wanted == *m_artwork.bytes);
    if (m_artwork.requested && same)
        return m_artwork.image;
    // A cover can be tens of megabytes: it is decoded on a worker, and the row shows it once it is
    // ready (nothing meanwhile). A later picture makes an earlier decoding's result stale.
    m_artwork = { wanted, QImage(), true, m_artwork.generation + 1 };
    QPointer<ImportViewController> guard(this);
    Dispatch::global([guard, wanted, generation = m_artwork.generation] {
        Metadata picture;
        picture.artwork = wanted;
        QImage image = picture.artworkImage();
        // Artwork bytes that are no picture show as no artwork at all: the placeholder, not a
        // blank square.
        if (image.isNull())
            image = Metadata().artworkImage();
        Dispatch::main([guard, image, generation] {
            if (!guard || guard->m_artwork.generation != generation)
                return;
            guard->m_artwork.image = image;
            guard->refreshContent();
        });
    });
    // The first call for new bytes returns nothing. The refresh after decoding calls cellForRow
    // again, and the cached image is then returned.
    return QImage();
}

void ImportViewController::cancelButtonTapped()
{
    // Only the app's own copy of a file handed over by another program goes.
    if (m_importItem && m_importItem->isOpenIn && isInsideFolder(m_importItem->path, Preferences::inboxPath()))
        OwnFolder::removeInside(Preferences::inboxPath(), m_importItem->path);
    // When embedded, the whole navigation stack is dismissed rather than only this screen.
    ViewController *presented = navigationController() ? static_cast<ViewController *>(navigationController()) : this;
    presented->dismiss(true);
}

void ImportViewController::importButtonTapped()
{
    // m_isImporting blocks repeated taps until dismissAfterImport clears it or startImport finds
    // no item.
    if (m_isImporting)
        return;
    m_isImporting = true;
    dismissKeyboard();
    QPointer<ImportViewController> guard(this);
    // The scroll to the artwork is queued first, and the import starts only after kImportDelay.
    Dispatch::main([guard] {
        if (guard)
            guard->scrollToArtworkRow();
    });
    Dispatch::mainAfter(kImportDelay, [guard] {
        if (guard)
            guard->startImport();
    });
}

void ImportViewController::startImport()
{
    if (!m_importItem) {
        m_isImporting = false;
        return;
    }
    // A rerun of startImport from the duration continuation replaces the loader it showed the
    // first time.
    delete m_loaderView.data();
    m_loaderView = new LoaderView;
    m_loaderView->setHideContentView(false);
    m_loaderView->contentViewTheme = Theme::light;
    m_loaderView->spinnerViewSize = QSizeF(35, 35);
    m_loaderView->animateAppearance = true;
    m_loaderView->show(view(), LoaderView::Position::center, backgroundImportMessage(), std::nullopt, this);
    // Whether the song is trimmed is known only against the file's whole duration.
    if (isTrimmable()) {
        // Without a known duration, whether the song is trimmed cannot be told, so the import
        // waits. A file whose duration reads as nothing still sets 0 s, and the import proceeds.
        duration(); // from the record, or the worker starts reading the file
        if (!m_duration) {
            // The whole import reruns once the duration arrives. If the item's file has changed by
            // then, the continuation is not called.
            m_durationRead.then = [this] { startImport(); };
            return;
        }
    }

    ImportItem item = *m_importItem;
    std::optional<Metadata> metadata = item.metadata;
    // Typed edits need a record to go into.
    if (textFieldDidChange && !metadata)
        metadata = Metadata();
    // Only the current kind's fields are read. Once any field has been typed in, every one of
    // those fields is written, including the ones left untouched.
    if (textFieldDidChange && metadata) {
        for (ImportEditableCell *cell : m_editableCells.value(item.mediaKind.value())) {
            if (!cell->identifier)
                continue;
            const QString text = cell->textField()->text();
            using E = EditableCellIdentifier;
            switch (*cell->identifier) {
            case E::title:
                metadata->title = text;
                break;
            case E::artist:
                // An MP3's lead-performer frame fills both the artist and the author, and readers
                // show the author as the artist as well: a copy of the old artist follows the edit.
                if (metadata->author && metadata->author == metadata->artist)
                    metadata->author = text;
                metadata->artist = text;
                break;
            case E::albumName:
                metadata->albumName = text;
                break;
            case E::genre:
                metadata->genre = text;
                break;
            case E::podcastName:
                metadata->podcastName = text;
                break;
            case E::podcastUrl:
                metadata->podcastUrl = text;
                break;
            case E::seriesName:
                metadata->seriesName = text;
                break;
            case E::trackNumber:
                // Empty or non-numeric text clears the number rather than keeping the old one.
                metadata->trackNumber = integerOf(text);
                break;
            case E::year:
                metadata->year = integerOf(text);
                break;
            case E::episodeNumber:
                metadata->episodeNumber = integerOf(text);
                break;
            case E::seasonNumber:
                metadata->seasonNumber = integerOf(text);
                break;
            case E::extendedTitle:
                // The extended title becomes the title for only these four kinds, and only when it
                // is not empty; other kinds ignore it.
                if (!text.isEmpty()
                    && (item.mediaKind == MediaKind::ringtone || item.mediaKind == MediaKind::podcast
                        || item.mediaKind == MediaKind::featureMovie || item.mediaKind == MediaKind::tvEpisode))
                    metadata->title = text;
                break;
            }
        }
    }
    if (metadata && metadata->artwork)
        metadata->artwork = artworkData(*metadata->artwork, item.mediaKind, true);
    if (isTrimmable()) {
        // With a 200 s file, start 0 and end 150 give a range of 0 to 150 and a metadata duration
        // of 150000 ms. Start 0 and end 200 leave the item untrimmed.
        if (MediaTime::compare(startTime, MediaTime::zero()) > 0 || MediaTime::compare(endTime(), duration()) < 0) {
            item.timeRange = MediaTimeRange::fromTimeToTime(startTime, endTime());
            if (metadata)
                metadata->duration = (endTime().seconds() - startTime.seconds()) * 1000.0;
        }
        // The volume is set for every trimmable item, even when it is left at 1.0.
        item.volume = volumeLevel;
    }
    item.metadata = metadata;
    item.isUpdatedByUser = true;
    // The edited item is stored back, so an editor kept open after a failure still holds the
    // edits.
    setImportItem(item);
    QPointer<ImportViewController> guard(this);
    UserManager::shared()->importMedia({ item }, [guard] {
        // The completion is moved onto the main thread before finishImport runs.
        Dispatch::main([guard] {
            if (guard)
                guard->finishImport();
        });
    });
}

void ImportViewController::finishImport()
{
    QPointer<ImportViewController> guard(this);
    // Together with dismissAfterImport, this hides the loader after one kCloseStep and checks for
    // dismissal after a second.
    Dispatch::mainAfter(kCloseStep, [guard] {
        if (guard)
            guard->dismissAfterImport();
    });
}

void ImportViewController::dismissAfterImport()
{
    if (m_loaderView)
        m_loaderView->hide();
    QPointer<ImportViewController> guard(this);
    Dispatch::mainAfter(kCloseStep, [guard] {
        if (!guard)
            return;
        ViewController *presented = guard->navigationController()
            ? static_cast<ViewController *>(guard->navigationController())
            : guard.data();
        // A screen presented meanwhile (the failure alert) keeps the editor open, for another try.
        if (presented->presentedViewController() || guard->presentedViewController()) {
            // Clearing the flag allows another tap on Import while the editor stays open.
            guard->m_isImporting = false;
            return;
        }
        presented->dismiss(true);
    });
}

} // namespace tarnik
