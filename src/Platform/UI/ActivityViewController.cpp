/*
 * Builds a share sheet: an action sheet listing the activities that can act on the given items
 * (URLs, strings, view controllers), followed by Cancel. A Session takes ownership of the
 * activities and the completion handler, because a tapped activity may finish long after the sheet
 * is deleted. buildActions runs once and keeps each candidate that is not excluded and whose
 * canPerform accepts the items. A tap marks the session running, connects the activity's finished
 * signal to it, and then calls prepare and perform in that order. The session reports completion
 * once and then deletes itself.
 */
#include "Platform/UI/ActivityViewController.h"

#include "Platform/Bundle.h"
#include "Platform/DesktopApplications.h"
#include "Platform/Media/RegularFile.h"
#include "Platform/PartialFiles.h"
#include "Platform/UI/DocumentInteractionController.h"
#include "Platform/UI/OneLineText.h"
#include "Platform/UI/SvgIcon.h"
#include "Platform/UI/ViewController.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>

namespace tarnik {

// Holds the activities and the completion past the sheet's own life: the
// sheet is deleted after its dismissal, while a tapped activity may present
// its screen and report its end much later.
class ActivityViewController::Session : public QObject
{
public:
    // Gets the activity type and whether it completed; an empty type with false means Cancel, or a
    // sheet that went away with nothing tapped.
    CompletionWithItemsHandler completion;
    // Set once an activity is tapped, so the sheet's destruction leaves the report to that
    // activity's finished signal.
    bool running = false;
    // Cancel, the sheet's destruction and an activity's finish can each reach complete(); only the
    // first one reports.
    bool done = false;

    void complete(const QString &type, bool completed)
    {
        if (done)
            return;
        done = true;
        if (completion)
            completion(type, completed);
        // Deferred, since complete() may run inside a signal sent by an activity that the session
        // owns and deletes with itself.
        deleteLater();
    }
};

ActivityViewController::ActivityViewController(
    const QVariantList &activityItems, const QList<Activity *> &applicationActivities, QObject *parent)
    : AlertController(QString(), QString(), Style::actionSheet, parent)
    , m_items(activityItems)
    , m_session(new Session)
{
    // Reparenting ties each activity's lifetime to the session rather than to the caller or the
    // sheet; null entries are skipped.
    for (Activity *activity : applicationActivities)
        if (activity)
            activity->setParent(m_session);
    // If the sheet is destroyed before any activity started, the completion hears a cancel; the
    // guard covers a session that has already deleted itself.
    QPointer<Session> session(m_session);
    connect(this, &QObject::destroyed, m_session, [session] {
        if (session && !session->running)
            session->complete(QString(), false);
    });
}

void ActivityViewController::setCompletionWithItemsHandler(CompletionWithItemsHandler handler)
{
    m_session->completion = std::move(handler);
}

// Builds the actions on demand, so the list can be read before the sheet is shown.
QList<Activity *> ActivityViewController::shownActivities()
{
    buildActions();
    return m_shown;
}

void ActivityViewController::loadView()
{
    // The actions must exist before the base loadView builds the card's buttons from them.
    buildActions();
    AlertController::loadView();
    // The sheet has no title to show; screen readers hear what it shares.
    QString name;
    // The first local file's name serves as the accessible name, for example "photo.jpg"; with
    // none, the card is named Share.
    for (const QVariant &item : std::as_const(m_items)) {
        if (item.metaType() == QMetaType::fromType<QUrl>() && item.toUrl().isLocalFile()) {
            name = oneLineText(QFileInfo(item.toUrl().toLocalFile()).fileName());
            break;
        }
    }
    card()->setAccessibleName(name.isEmpty() ? tr("Share") : name);
}

void ActivityViewController::buildActions()
{
    // Both shownActivities() and loadView() call this, and a second pass would add every action
    // twice.
    if (m_built)
        return;
    m_built = true;
    QList<Activity *> candidates;
    // Only the caller's activities are children here yet, so they come before the built-in ones
    // appended below.
    for (QObject *child : m_session->children())
        if (auto *activity = qobject_cast<Activity *>(child))
            candidates.append(activity);
    ViewController *presenter = nullptr;
    // The first view controller among the items presents the Open With menu; without one, Open
    // With declines.
    for (const QVariant &item : m_items)
        if (auto *vc = qobject_cast<ViewController *>(item.value<QObject *>()); vc && !presenter)
            presenter = vc;
    QWidget *anchor = popoverPresentationController() ? popoverPresentationController()->sourceView() : nullptr;
    candidates.append(new CopyActivity(m_session));
    candidates.append(new SaveImageActivity(m_session));
    candidates.append(new OpenWithActivity(presenter, anchor, m_session));

    // The handler captures the session and a copy of the items, not this, because it runs after
    // the sheet is dismissed.
    Session *session = m_session;
    const QVariantList items = m_items;
    for (Activity *activity : candidates) {
        // A skipped activity still belongs to the session and is deleted with it.
        if (m_excluded.contains(activity->activityType()) || !activity->canPerform(m_items))
            continue;
        m_shown.append(activity);
        QPointer<Activity> guard(activity);
        auto *action = new AlertControllerAction(activity->activityTitle(), AlertControllerAction::Style::defaultStyle,
            [session, guard, items](AlertControllerAction *) {
                if (!guard)
                    return;
                // Set before perform, so the sheet's later destruction does not report a cancel
                // over the running activity.
                session->running = true;
                const QString type = guard->activityType();
                // Connected before perform, because Copy calls activityDidFinish before perform
                // returns.
                QObject::connect(guard, &Activity::finished, session,
                    [session, type](bool completed) { session->complete(type, completed); });
                // Save Image and Open With take their file path in prepare, so it must come first.
                guard->prepare(items);
                guard->perform();
            });
        action->setImage(activity->activityImage());
        addAction(action);
    }
    addAction(new AlertControllerAction(tr("Cancel"), AlertControllerAction::Style::cancel,
        [session](AlertControllerAction *) { session->complete(QString(), false); }));
}

namespace {

// The desktop's own services draw their symbols in the style of the app's actions beside them,
// whatever icon theme the desktop has.
QIcon bundledSymbol(const QString &name)
{
    const std::optional<QString> path
        = Bundle::main().pathForResource(name, QStringLiteral("svg"), QStringLiteral("images"));
    return path ? svgIcon(*path) : QIcon();
}

} // namespace

// MARK: - Copy

QString CopyActivity::activityTitle() const
{
    return tr("Copy");
}

QIcon CopyActivity::activityImage() const
{
    return bundledSymbol(QStringLiteral("activityCopy"));
}

bool CopyActivity::canPerform(const QVariantList &items) const
{
    // A single URL or string among the items is enough.
    for (const QVariant &item : items)
        if (item.metaType() == QMetaType::fromType<QUrl>() || item.metaType() == QMetaType::fromType<QString>())
            return true;
    return false;
}

void CopyActivity::perform()
{
    QList<QUrl> urls;
    QStringList texts;
    for (const QVariant &item : m_items) {
        if (item.metaType() == QMetaType::fromType<QUrl>()) {
            const QUrl url = item.toUrl();
            urls.append(url);
            texts.append(url.isLocalFile() ? url.toLocalFile() : url.toString());
        }
    }
    // Without a URL the texts are what there is to copy.
    if (urls.isEmpty())
        for (const QVariant &item : m_items)
            if (item.metaType() == QMetaType::fromType<QString>())
                texts.append(item.toString());
    auto *data = new QMimeData;
    if (!urls.isEmpty())
        data->setUrls(urls);
    data->setText(texts.join(QLatin1Char('\n')));
    // The clipboard takes ownership of the mime data.
    QGuiApplication::clipboard()->setMimeData(data);
    activityDidFinish(true);
}

// MARK: - Save Image

QString SaveImageActivity::activityTitle() const
{
    return tr("Save Image");
}

QIcon SaveImageActivity::activityImage() const
{
    return bundledSymbol(QStringLiteral("activitySaveImage"));
}

bool SaveImageActivity::canPerform(const QVariantList &items) const
{
    const QString path = firstReadableFile(items);
    return !path.isEmpty() && QMimeDatabase().mimeTypeForFile(path).name().startsWith(QLatin1String("image/"));
}

void SaveImageActivity::prepare(const QVariantList &items)
{
    m_path = firstReadableFile(items);
}

// With photo.jpg and "photo 2.jpg" already in the folder, this returns "photo 3.jpg"; "a.tar.gz"
// yields "a.tar 2.gz", since the base is everything before the last dot.
QString SaveImageActivity::freeDestination(const QString &folder, const QString &source)
{
    const QFileInfo info(source);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QDir dir(folder);
    QString candidate = dir.filePath(base + suffix);
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = dir.filePath(QStringLiteral("%1 %2%3").arg(base).arg(n).arg(suffix));
    return candidate;
}

void SaveImageActivity::perform()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Fails when there is no file, no Pictures location, or the folder cannot be made.
    if (m_path.isEmpty() || folder.isEmpty() || !QDir().mkpath(folder)) {
        activityDidFinish(false);
        return;
    }
    // Read through a descriptor known to be a regular file (a FIFO put in its place never blocks
    // the window), written under a partial name and named only once whole, never over a picture
    // already there: a name taken in the meantime makes the next free name be tried.
    const RegularFile source(m_path);
    std::optional<PartialFiles::PartialFile> copy;
    if (source.isOpen())
        copy = PartialFiles::create(freeDestination(folder, m_path));
    if (!copy || !copy->copyContentsOf(source.descriptor()) || !copy->takePermissionsOf(source.permissions())) {
        activityDidFinish(false);
        return;
    }
    // Each attempt recomputes the free name; only an existing name (EEXIST) retries, up to 100
    // times, and any other error stops.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (copy->moveTo(freeDestination(folder, m_path), PartialFiles::PartialFile::Existing::keep)) {
            activityDidFinish(true);
            return;
        }
        if (errno != EEXIST)
            break;
    }
    activityDidFinish(false);
}

// MARK: - Open With

OpenWithActivity::OpenWithActivity(ViewController *presenter, QWidget *sourceView, QObject *parent)
    : Activity(parent)
    , m_presenter(presenter)
    , m_sourceView(sourceView)
{
}

QString OpenWithActivity::activityTitle() const
{
    return tr("Open With");
}

QIcon OpenWithActivity::activityImage() const
{
    return bundledSymbol(QStringLiteral("activityOpenWith"));
}

bool OpenWithActivity::canPerform(const QVariantList &items) const
{
    const QString path = firstReadableFile(items);
    // Needs a presenter, a readable file and at least one desktop application for it.
    return m_presenter && !path.isEmpty() && !DesktopApplications::applicationsForFile(path).isEmpty();
}

void OpenWithActivity::prepare(const QVariantList &items)
{
    m_path = firstReadableFile(items);
}

void OpenWithActivity::perform()
{
    // Parented to the activity, so it is deleted with it.
    auto *controller = new DocumentInteractionController(QUrl::fromLocalFile(m_path), this);
    QPointer<OpenWithActivity> self(this);
    // Dismissing the menu counts as completed, whatever was chosen.
    controller->didDismissOpenInMenu = [self] {
        if (self)
            self->activityDidFinish(true);
    };
    // A menu that cannot be shown fails at once.
    if (!controller->presentOpenInMenu(m_sourceView, m_presenter, true))
        activityDidFinish(false);
}

} // namespace tarnik
