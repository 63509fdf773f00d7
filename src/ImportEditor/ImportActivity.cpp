/*
 * An activity that gathers import items from the shared items and, when performed, presents the
 * storyboard's import editor in a form sheet for the first one it gathered. canPerform and prepare
 * look for an ImportItem among the items, and otherwise fall back to the base class, whose URL
 * (m_url) becomes a song item. perform needs at least one item, a presenting controller and the
 * editor in the storyboard, and it reports success only once the presentation has completed. The
 * subclasses change only the title and the icon, and the audio one also stamps its own media kind
 * on every item it adds.
 */
#include "ImportEditor/ImportActivity.h"

#include "ImportEditor/ImportViewController.h"
#include "App/Globals.h"
#include "Entries/EntryImages.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/PopoverPresentationController.h"
#include "Platform/UI/Storyboard.h"

#include <QPixmap>

namespace tarnik {

ImportActivity::ImportActivity(ViewController *presentingViewController, QObject *parent)
    : BaseActivity(presentingViewController, parent)
{
}

QIcon ImportActivity::bundleIcon(const QString &name)
{
    // The bundle picture is requested at size 60 and then wrapped as an icon.
    return QIcon(QPixmap::fromImage(EntryImages::named(name, 60)));
}

void ImportActivity::add(const ImportItem &item)
{
    // Items pile up in order, and only the first is ever handed to the editor.
    m_importItems.append(item);
}

QString ImportActivity::activityTitle() const
{
    return _localizedString(QStringLiteral("Import"));
}

QIcon ImportActivity::activityImage() const
{
    return bundleIcon(QStringLiteral("activityAudio"));
}

bool ImportActivity::canPerform(const QVariantList &items) const
{
    // Without the editor in the storyboard there is nothing to present, so the activity is never
    // offered.
    if (!Storyboard(MainStoryboard::kName).contains(editorIdentifier))
        return false;
    if (BaseActivity::canPerform(items))
        return true;
    // Only the first ImportItem found decides the answer; any later ones are never looked at.
    for (const QVariant &item : items)
        if (item.metaType() == QMetaType::fromType<ImportItem>())
            return static_cast<const ImportItem *>(item.constData())->isExportable();
    return false;
}

void ImportActivity::prepare(const QVariantList &items)
{
    // The first exportable ImportItem is the only one kept, and it ends preparation at once. Items
    // that cannot be exported are skipped.
    for (const QVariant &item : items) {
        if (item.metaType() != QMetaType::fromType<ImportItem>())
            continue;
        const ImportItem &importItem = *static_cast<const ImportItem *>(item.constData());
        if (importItem.isExportable()) {
            add(importItem);
            return;
        }
    }
    // With no exportable item, the base preparation runs, and a URL it leaves behind becomes a
    // song item from its local file.
    BaseActivity::prepare(items);
    if (m_url)
        add(ImportItem(MediaKind::song, m_url->toLocalFile()));
}

void ImportActivity::perform()
{
    const Storyboard storyboard(MainStoryboard::kName);
    // Any missing prerequisite ends the activity as failed rather than presenting nothing.
    if (m_importItems.isEmpty() || !m_presentingViewController || !storyboard.contains(editorIdentifier)) {
        activityDidFinish(false);
        return;
    }
    auto *editor = qobject_cast<ImportViewController *>(storyboard.instantiateViewController(editorIdentifier));
    if (!editor) {
        activityDidFinish(false);
        return;
    }
    // The editor works on one item only: the first one gathered.
    editor->setImportItem(m_importItems.first());
    auto *navigation = new NavigationController(editor);
    navigation->setModalPresentationStyle(ModalPresentationStyle::formSheet);
    navigation->setPreferredContentSize(m_presentingViewController->preferredFormSheetSize());
    // The source view is set only when the presentation style provides a popover controller.
    if (PopoverPresentationController *popover = navigation->popoverPresentationController())
        popover->setSourceView(m_presentingViewController->view());
    // A weak pointer, so a completion that arrives after the activity is deleted does nothing.
    QPointer<ImportActivity> self(this);
    m_presentingViewController->present(navigation, true, [self] {
        if (self)
            self->activityDidFinish(true);
    });
}

void ImportiTunesAudioActivity::add(const ImportItem &item)
{
    // The item is copied so that only the stored copy carries this activity's media kind.
    ImportItem stamped = item;
    stamped.mediaKind = mediaKind();
    ImportActivity::add(stamped);
}

QString ImportiTunesAudioActivity::activityTitle() const
{
    return _localizedString(QStringLiteral("Import to Music"));
}

QString ImportiTunesVideoActivity::activityTitle() const
{
    return _localizedString(QStringLiteral("Import to Videos"));
}

QIcon ImportiTunesVideoActivity::activityImage() const
{
    return bundleIcon(QStringLiteral("activityMusicVideo"));
}

QString ImportiTunesMusicVideoActivity::activityTitle() const
{
    return _localizedString(QStringLiteral("Import as Music Video"));
}

QIcon ImportiTunesMusicVideoActivity::activityImage() const
{
    return bundleIcon(QStringLiteral("activityMusicVideo"));
}

QString ImportiTunesMovieActivity::activityTitle() const
{
    return _localizedString(QStringLiteral("Import as Movie"));
}

QIcon ImportiTunesMovieActivity::activityImage() const
{
    return bundleIcon(QStringLiteral("activityMovie"));
}

QString ImportiTunesPodcastActivity::activityTitle() const
{
    return _localizedString(QStringLiteral("Import as Podcast"));
}

QIcon ImportiTunesPodcastActivity::activityImage() const
{
    return bundleIcon(QStringLiteral("activityPodcast"));
}

QString ImportiTunesRingtoneActivity::activityTitle() const
{
    return _localizedString(QStringLiteral("Import as Ringtone"));
}

QIcon ImportiTunesRingtoneActivity::activityImage() const
{
    return bundleIcon(QStringLiteral("activityRingtone"));
}

QString ImportiTunesTVShowActivity::activityTitle() const
{
    return _localizedString(QStringLiteral("Import as TV Show"));
}

QIcon ImportiTunesTVShowActivity::activityImage() const
{
    return bundleIcon(QStringLiteral("activityTVShow"));
}

} // namespace tarnik
