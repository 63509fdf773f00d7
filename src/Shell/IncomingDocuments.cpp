#include "Shell/IncomingDocuments.h"

#include "App/Globals.h"
#include "App/Preferences.h"
#include "App/UnusableFolder.h"
#include "Platform/Media/RegularFile.h"
#include "Platform/OwnFolder.h"
#include "Platform/PartialFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnik::IncomingDocuments {

namespace {

bool looksLikeUrl(const QString &argument)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    return scheme.match(argument).hasMatch();
}

} // namespace

bool isFileArgument(const QString &argument)
{
    return !argument.isEmpty() && (!looksLikeUrl(argument) || QUrl(argument).isLocalFile());
}

std::optional<QString> copyIntoInbox(const QString &path, const QString &inbox)
{
    // Through a descriptor that is known to be a regular file: a FIFO or a device never blocks.
    const RegularFile source(path);
    if (!source.isOpen())
        return std::nullopt;
    // The inbox is the app's own: made when missing and never reached through a link, so the
    // copy never lands where a link leads.
    const OwnFolder::Opened folder = OwnFolder::openOwn(inbox, OwnFolder::Making::make);
    if (!folder.isOpen()) {
        UnusableFolder::report(folder);
        errno = folder.error;
        return std::nullopt;
    }
    // The copy is made under a hidden name and named only once whole, so a failed or
    // interrupted copy never looks like the document.
    std::optional<PartialFiles::PartialFile> copy
        = PartialFiles::create(inbox + QLatin1Char('/') + QFileInfo(path).fileName(), folder.fd);
    ::close(folder.fd);
    if (!copy)
        return std::nullopt;
    if (!copy->copyContentsOf(source.descriptor())) {
        // The caller tells a disk too full from other failures by errno, which removing the
        // partial copy may change.
        const int error = errno;
        copy.reset();
        errno = error;
        return std::nullopt;
    }

    const QFileInfo info(path);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString target = inbox + QLatin1Char('/') + info.fileName();
    for (int n = 1; n <= 10000; ++n) {
        // Never replaces: a name that is taken gets a number.
        if (copy->moveTo(target, PartialFiles::PartialFile::Existing::keep))
            return target;
        if (errno != EEXIST)
            break;
        target = inbox + QLatin1Char('/') + base + QLatin1Char('-') + QString::number(n) + suffix;
    }
    return std::nullopt;
}

std::optional<QString> urlForArgument(const QString &argument, const QString &workingDirectory)
{
    if (argument.isEmpty())
        return std::nullopt;
    QString path;
    if (looksLikeUrl(argument)) {
        const QUrl url(argument);
        if (!url.isLocalFile())
            return argument;
        path = url.toLocalFile();
    } else {
        path = QDir(workingDirectory).absoluteFilePath(argument);
    }
    const std::optional<QString> copy = copyIntoInbox(path, Preferences::inboxPath());
    if (!copy) {
        // The one failure the user can mend; any other leaves nothing to open, as a missing file does.
        if (errno == ENOSPC || errno == EDQUOT)
            _showTarnikDefaultAlert(_localizedString(QStringLiteral("Error Occurred")),
                _localizedString(QStringLiteral("\u201C%1\u201D is larger than the free space on the disk. "
                                                "Free some space and try again."))
                    .arg(QFileInfo(path).fileName()));
        return std::nullopt;
    }
    return QUrl::fromLocalFile(*copy).toString(QUrl::FullyEncoded);
}

QStringList absoluteArguments(const QStringList &arguments, const QString &workingDirectory)
{
    QStringList out;
    for (const QString &argument : arguments) {
        if (argument.isEmpty() || looksLikeUrl(argument))
            out.append(argument);
        else
            out.append(QDir(workingDirectory).absoluteFilePath(argument));
    }
    return out;
}

} // namespace tarnik::IncomingDocuments
