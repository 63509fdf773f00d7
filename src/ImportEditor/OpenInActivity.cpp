/*
 * Offers the "Open In..." action for one file. prepare first lets the base class take the items,
 * then wraps the URL in a document interaction controller, tags it with the local file's MIME type
 * and, on pads, makes a centred anchor. perform opens the menu from that anchor, or else from the
 * source view; if no menu opens, it shows an alert and reports failure. When the menu is
 * dismissed, finish removes the anchor and reports success.
 */
#include "ImportEditor/OpenInActivity.h"

#include "App/Globals.h"
#include "Entries/EntryImages.h"
#include "Platform/UI/DeviceProfile.h"
#include "Platform/UI/DocumentInteractionController.h"
#include "Platform/UI/PopoverPresentationController.h"

#include <QMimeDatabase>
#include <QPixmap>
#include <QWidget>

namespace tarnik {

OpenInActivity::OpenInActivity(
    QWidget *sourceView, ViewController *presentingViewController, QWidget *anchorView, QObject *parent)
    : BaseActivity(presentingViewController, parent)
    , m_sourceView(sourceView ? sourceView : (presentingViewController ? presentingViewController->view() : nullptr))
    , m_anchorView(anchorView)
{
}

QString OpenInActivity::activityTitle() const
{
    return _localizedString(QStringLiteral("Open In..."));
}

QIcon OpenInActivity::activityImage() const
{
    return QIcon(QPixmap::fromImage(EntryImages::named(QStringLiteral("activityOpenIn"), 60)));
}

void OpenInActivity::prepare(const QVariantList &items)
{
    BaseActivity::prepare(items);
    // Built even without a URL, using an empty QUrl, so perform always has a controller to ask.
    m_documentInteractionController = new DocumentInteractionController(m_url.value_or(QUrl()), this);
    QPointer<OpenInActivity> self(this);
    // Held weakly: a dismissal after the activity is deleted does nothing.
    m_documentInteractionController->didDismissOpenInMenu = [self] {
        if (self)
            self->finish();
    };
    if (m_url && m_url->isLocalFile()) {
        const QMimeType type = QMimeDatabase().mimeTypeForFile(m_url->toLocalFile());
        // Only local files are typed; an unknown type gives an empty string.
        m_documentInteractionController->setUti(type.isValid() ? type.name() : QString());
    }
    if (DeviceProfile::isPad() && m_anchorView)
        m_popoverSourceView = makeCentreAnchor(m_anchorView);
}

void OpenInActivity::perform()
{
    QWidget *anchor = m_popoverSourceView ? m_popoverSourceView.data() : m_sourceView.data();
    if (m_documentInteractionController
        && m_documentInteractionController->presentOpenInMenu(anchor, m_presentingViewController, true))
        return;
    // The menu could not be shown, so the activity ends unsuccessfully before the alert explains
    // why.
    activityDidFinish(false);
    _showTarnikDefaultAlert(_localizedString(QStringLiteral("No suitable Apps installed")),
        _localizedString(QStringLiteral("Your ") + DeviceProfile::localizedModel()
            + QStringLiteral(" doesn't seem to have any other Apps installed that can open this document.")),
        {}, m_presentingViewController);
}

void OpenInActivity::finish()
{
    if (m_popoverSourceView) {
        // Detached at once so it leaves the view tree, and deleted on a later event-loop pass.
        m_popoverSourceView->setParent(nullptr);
        m_popoverSourceView->deleteLater();
        m_popoverSourceView = nullptr;
    }
    activityDidFinish(true);
}

} // namespace tarnik
