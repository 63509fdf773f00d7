// The maintenance actions and the info sheet of the settings screen.

#include "App/Constants.h"
#include "App/Globals.h"
#include "App/Preferences.h"
#include "App/SaltrigUtils.h"
#include "App/UnusableFolder.h"
#include "Controls/Loaders/LoaderView.h"
#include "Controls/Loaders/SpinnerView.h"
#include "Platform/Dispatch.h"
#include "Platform/Messaging/SaltrigProtocol.h"
#include "Platform/Messaging/ServiceProcess.h"
#include "Platform/OwnFolder.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/BarButtonItem.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Storyboard.h"
#include "Platform/UrlOpener.h"
#include "Settings/PreferenceViewController.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace tarnik {

namespace {

QString appBundleName()
{
    return Common::bundleName().toString();
}

// The app's own folder at `path`, opened to be emptied: never reached through a link, so that
// nothing a link leads to is ever deleted (see OwnFolder). A folder that does not exist holds
// nothing to clean (no descriptor, no error); a link in its place, or on the way to it, gives way
// to a real folder, which then holds nothing. No value, with the reason, when it cannot be used;
// when a file or a FIFO is in its place, the person is also told once what to do.
std::optional<int> openToEmpty(const QString &path, bool makeMissing, QString *error)
{
    OwnFolder::Opened opened
        = OwnFolder::openOwn(path, makeMissing ? OwnFolder::Making::make : OwnFolder::Making::existing);
    // ELOOP means a link stands where the folder should be. The retry with make lets a real, empty
    // folder take its place even when makeMissing is false.
    if (!opened.isOpen() && opened.error == ELOOP)
        opened = OwnFolder::openOwn(path, OwnFolder::Making::make);
    if (opened.isOpen())
        return opened.fd;
    // -1 marks a missing folder: there is nothing to empty, and this is not an error. Callers must
    // test for it before using the value as a descriptor.
    if (opened.error == ENOENT)
        return -1;
    UnusableFolder::report(opened);
    *error = QStringLiteral("The folder \"%1\" cannot be listed.").arg(path);
    return std::nullopt;
}

// Empties the app's own folder at `path` of all but the names `keep` accepts; false with the reason.
bool emptyFolder(
    const QString &path, bool makeMissing, const std::function<bool(const QByteArray &)> &keep, QString *error)
{
    // Three outcomes: no value is a failure already described in error; -1 means there was nothing
    // to empty, which counts as success; any other value is a descriptor this function owns and
    // closes.
    const std::optional<int> folder = openToEmpty(path, makeMissing, error);
    if (!folder)
        return false;
    if (*folder < 0)
        return true;
    const bool emptied = OwnFolder::removeContents(*folder, keep);
    // errno is read right after removeContents reports failure, before close can change it.
    if (!emptied)
        *error = QStringLiteral("Could not remove everything in the folder \"%1\": %2")
                     .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    ::close(*folder);
    return emptied;
}

// The inbox starts empty again; it is made when missing.
void recreateInbox()
{
    QString error;
    // No keep filter is passed, the same as fixDownloads. makeMissing is true, so an absent inbox
    // is created.
    if (!emptyFolder(Preferences::inboxPath(), true, {}, &error))
        _print(QStringLiteral("Could not empty the inbox: ") + error);
}

} // namespace

void PreferenceViewController::didSelectRow(TableView *table, const IndexPath &indexPath)
{
    const std::optional<Item> item = itemAt(indexPath);
    // Switch rows and the version row do nothing when selected.
    if (!item || item->type != ItemType::button)
        return;
    switch (item->identifier) {
    case Identifier::reset:
        showResetConfirmation(indexPath);
        break;
    case Identifier::emptyCache:
        emptyCache();
        break;
    case Identifier::fixDownloads:
        fixDownloads();
        break;
    // Any other button identifier returns before the deselect.
    default:
        return;
    }
    table->deselectRow(indexPath, true);
}

void PreferenceViewController::showResetConfirmation(const IndexPath &indexPath)
{
    // The whole question, with the app's name inside it, is the localization key.
    auto *sheet = new AlertController(_localizedString(QStringLiteral("Are you sure you wish to reset ") + appBundleName()
                                          + QStringLiteral(" to its factory configuration?\nAn app shutdown and "
                                                           "relaunch is required afterwards.")),
        QString(), AlertController::Style::actionSheet);
    // Reset runs only if this controller still exists when the person confirms.
    QPointer<PreferenceViewController> guard(this);
    sheet->addAction(new AlertControllerAction(_localizedString(QStringLiteral("Reset")),
        AlertControllerAction::Style::destructive, [guard](AlertControllerAction *) {
            if (guard)
                guard->reset();
        }));
    sheet->addAction(
        new AlertControllerAction(_localizedString(QStringLiteral("Cancel")), AlertControllerAction::Style::cancel));
    // Where the sheet shows as a popover, it points at a 1×1 rect at the centre of the navigation
    // view, with arrow directions set to 0.
    if (PopoverPresentationController *popover = sheet->popoverPresentationController()) {
        popover->setDelegate(this);
        popover->permittedArrowDirections = 0;
        if (NavigationController *navigation = navigationController()) {
            QWidget *view = navigation->view();
            popover->setSourceView(view);
            popover->setSourceRect(QRectF(view->rect().center(), QSizeF(1, 1)));
        }
    }
    present(sheet, true);
    tableView()->deselectRow(indexPath, true);
}

// Keeps the popover anchored at the navigation view's centre whenever it is asked to reposition.
void PreferenceViewController::popoverPresentationControllerWillReposition(
    PopoverPresentationController *, QRectF &rect, QWidget *&)
{
    if (NavigationController *navigation = navigationController()) {
        if (QWidget *view = navigation->view())
            rect = QRectF(view->rect().center(), QSizeF(1, 1));
    }
}

void PreferenceViewController::reset()
{
    // Only the settings file goes, from the app's own folder: a link in its place goes as a name,
    // and a link in the folder's place gives way to an empty folder.
    const QFileInfo settings(Preferences::preferencesFilePath());
    // A change still waiting for the file would otherwise bring its key back after the reset.
    Preferences::discardUnwrittenChanges();
    QString error;
    // The folder is not made when missing. A missing folder gives -1, so nothing is unlinked, and
    // a failed unlinkat is ignored.
    if (const std::optional<int> folder = openToEmpty(settings.path(), false, &error); folder && *folder >= 0) {
        ::unlinkat(*folder, QFile::encodeName(settings.fileName()).constData(), 0);
        ::close(*folder);
    }
    // After the settings file goes, the inbox is emptied too. reloadData then refills every switch
    // from Preferences, now that the file has been removed.
    recreateInbox();
    tableView()->reloadData();
}

void PreferenceViewController::emptyCache()
{
    // The overlay goes up first and stays its fixed time; the cleaning below runs straight after,
    // on the same thread.
    showHUD(QStringLiteral("Cleaning..."));
    recreateInbox();
    QString error;
    const auto keepDatabase
        = [](const QByteArray &name) { return QFile::decodeName(name).contains(Constants::downloadsDatabaseFragment); };
    // The downloads folder is not made when missing; a missing folder counts as already empty.
    if (!emptyFolder(Preferences::downloadsPath(), false, keepDatabase, &error))
        _print(QStringLiteral("An error occurred while emptying ") + appBundleName()
            + QStringLiteral("'s cache.\nError: ") + error);
}

void PreferenceViewController::fixDownloads()
{
    showHUD(QStringLiteral("Restoring..."));
    QString error;
    // Unlike emptyCache, this keeps nothing, database files included. Both this failure and the
    // restart's failure are only logged.
    if (!emptyFolder(Preferences::downloadsPath(), false, {}, &error))
        _print(QStringLiteral("Error Occurred while fixing downloads.28.* files.\nError: ") + error);
    // The companion owns the downloads here: its process ends, and the bus starts it
    // afresh, with the cleared folder, on the app's next call.
    if (const std::optional<QString> failure = ServiceProcess::shared().endOwner(SaltrigProtocol::serviceName))
        _print(QStringLiteral("Failed to restart the companion service.\nError: ") + *failure);
}

void PreferenceViewController::showHUD(const QString &message)
{
    NavigationController *navigation = navigationController();
    // Without a navigation controller and its view, no overlay is shown; the caller's work still
    // runs.
    if (!navigation || !navigation->view())
        return;
    auto *loader = new LoaderView;
    loader->setHideContentView(false);
    loader->spinnerViewSize = QSizeF(35, 35);
    loader->animateAppearance = true;
    loader->show(navigation->view(), LoaderView::Position::center, _localizedString(message), std::nullopt, this);
    // The overlay lives a fixed time from its request, not until the work ends.
    QPointer<LoaderView> guard(loader);
    // If the loader was already destroyed, the guard makes the timer do nothing; otherwise the
    // loader is hidden and deleted.
    Dispatch::mainAfter(Constants::hudDuration, [guard] {
        if (guard) {
            guard->hide();
            guard->deleteLater();
        }
    });
}

void PreferenceViewController::infoButtonTapped(BarButtonItem *sender)
{
    auto *sheet = new AlertController(QString(), QString(), AlertController::Style::actionSheet);
    QPointer<PreferenceViewController> guard(this);
    auto *tutorial = new AlertControllerAction(_localizedString(QStringLiteral("Video Tutorial")),
        AlertControllerAction::Style::defaultStyle, [](AlertControllerAction *) { viewVideoTutorial(); });
    // Disabled rather than removed when no tutorial address parses, so the sheet always lists the
    // same actions.
    tutorial->setEnabled(Constants::hasTutorialPage());
    sheet->addAction(tutorial);
    sheet->addAction(new AlertControllerAction(_localizedString(QStringLiteral("How To Guide")),
        AlertControllerAction::Style::defaultStyle, [guard](AlertControllerAction *) {
            if (guard)
                viewInstructions(guard);
        }));
    sheet->addAction(new AlertControllerAction(_localizedString(QStringLiteral("Contact Developer")),
        AlertControllerAction::Style::defaultStyle, [guard](AlertControllerAction *) {
            if (guard)
                sendMail(guard);
        }));
    sheet->addAction(
        new AlertControllerAction(_localizedString(QStringLiteral("Cancel")), AlertControllerAction::Style::cancel));
    // Where the sheet is a popover, it is anchored to the bar item that was tapped.
    if (PopoverPresentationController *popover = sheet->popoverPresentationController())
        popover->setBarButtonItem(sender);
    present(sheet, true);
}

// The reply body must be valid UTF-8 and, once trimmed, a strictly parsed http or https URL with a
// host. A body padded with spaces and a trailing newline still passes. A body with an ftp scheme,
// or a bare path with no host, gives no value.
std::optional<QUrl> PreferenceViewController::tutorialVideoUrl(const QByteArray &replyBody)
{
    // Stateless, so one decode call judges the whole body, and hasError() covers every byte.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(replyBody);
    if (decoder.hasError())
        return std::nullopt;
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}

void PreferenceViewController::viewVideoTutorial()
{
    const std::optional<QUrl> page = UrlOpener::webAddress(Constants::tutorialPageAddress());
    if (!page)
        return;
    // The manager has no parent. The finished handler, which runs once, deletes both the manager
    // and the reply later. A body that is not a usable URL is dropped without a log.
    auto *manager = new QNetworkAccessManager;
    QNetworkReply *reply = manager->get(QNetworkRequest(*page));
    // The manager is the connection's context, so the handler is dropped if the manager goes
    // first.
    QObject::connect(reply, &QNetworkReply::finished, manager, [manager, reply] {
        manager->deleteLater();
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            _print(QStringLiteral("Failed to open `Video Tutorial`.\nError: ") + reply->errorString());
            return;
        }
        const QByteArray body = reply->readAll();
        if (body.isEmpty()) {
            _print(QStringLiteral("Failed to open `Video Tutorial`. No data found."));
            return;
        }
        if (const std::optional<QUrl> video = tutorialVideoUrl(body))
            UrlOpener::shared().openUrl(*video);
    });
}

// A null presenter does nothing. Otherwise the storyboard's guide is presented inside a new
// navigation controller.
void PreferenceViewController::viewInstructions(ViewController *from)
{
    if (!from)
        return;
    ViewController *guide
        = Storyboard(MainStoryboard::kName).instantiateViewController(Constants::guideViewControllerIdentifier);
    from->present(new NavigationController(guide), true);
}

QUrl PreferenceViewController::supportMailUrl(const QString &deviceIdentifier)
{
    // The body leaves blank lines for the message, then lists the app, its version and the device
    // identifier.
    const QString body = QStringLiteral("Hello,\n\n\n\nApp: ") + appBundleName() + QStringLiteral("\nVersion: ")
        + Constants::appVersion() + QStringLiteral("\nUDID: ") + deviceIdentifier + QLatin1Char('\n');
    // Every character outside the unreserved set and keep is percent-encoded; for example, a space
    // becomes %20 and a newline %0A.
    const auto encoded = [](const QString &text, const QByteArray &keep = {}) {
        return QString::fromLatin1(QUrl::toPercentEncoding(text, keep));
    };
    // Only the address keeps '@' unencoded; the subject and body are fully encoded.
    const QUrl url(QStringLiteral("mailto:") + encoded(Constants::supportAddress(), "@") + QStringLiteral("?subject=")
            + encoded(appBundleName() + QStringLiteral(" App Query")) + QStringLiteral("&body=") + encoded(body),
        QUrl::StrictMode);
    return url;
}

void PreferenceViewController::sendMail(ViewController *from)
{
    if (!from)
        return;
    const auto alert = [](ViewController *presenter, const QString &title, const QString &message) {
        auto *controller = new AlertController(title, message, AlertController::Style::alert);
        controller->addAction(new AlertControllerAction(
            _localizedString(QStringLiteral("OK")), AlertControllerAction::Style::defaultStyle));
        presenter->present(controller, true);
    };
    // Without a mail handler there is no point in asking the companion.
    if (!UrlOpener::shared().canOpenScheme(QStringLiteral("mailto"))) {
        alert(from, _localizedString(QStringLiteral("Message Failure")),
            _localizedString(QStringLiteral(
                "Your device doesn't support the composer sheet. Please use `Twitter` to contact the developer.")));
        return;
    }
    // The identifier arrives later through a callback. The guard stops both the alert and the mail
    // if the presenter has gone by then.
    QPointer<ViewController> guard(from);
    SaltrigUtils::deviceIdentifier([guard, alert](const std::optional<QString> &identifier) {
        if (!guard)
            return;
        if (!identifier) {
            alert(guard, _localizedString(QStringLiteral("Error Occurred")),
                _localizedString(QStringLiteral("Unable to read your device's UDID. Please try again.\nIf this error "
                                                "is persistent, please contact the developer.")));
            return;
        }
        // Opens the mail handler with the address, subject and body filled in.
        UrlOpener::shared().openUrl(supportMailUrl(*identifier));
    });
}

} // namespace tarnik
