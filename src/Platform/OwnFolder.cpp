#include "Platform/OwnFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnik::OwnFolder {

namespace {

Q_LOGGING_CATEGORY(lcOwnFolder, "tarnik.ownfolder")

// Folders inside folders beyond this depth are left where they are: each level holds a descriptor
// open while the ones inside it go.
constexpr int kMaximumRemovalDepth = 64;

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

bool removeAt(int folderFd, const QByteArray &name, int depth)
{
    if (::unlinkat(folderFd, name.constData(), 0) == 0 || errno == ENOENT)
        return true;
    if (errno != EISDIR && errno != EPERM)
        return false;
    if (depth >= kMaximumRemovalDepth)
        return false;
    const int fd = ::openat(folderFd, name.constData(), kFolderFlags);
    if (fd < 0)
        return errno == ENOENT;
    for (const QByteArray &inner : names(fd))
        removeAt(fd, inner, depth + 1);
    ::close(fd);
    return ::unlinkat(folderFd, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

// The folders the user set up and the app's own folders lie in: opened as they are (a user may
// well keep a cache on another disk through a link), everything below them without following one.
QString baseOf(const QString &path)
{
    QString best;
    const QString candidates[] = {
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation),
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
        QStringLiteral("/var/mobile"),
    };
    for (const QString &candidate : candidates) {
        const QString base = QDir::cleanPath(candidate);
        if (base.size() > 1 && base.size() > best.size() && (path == base || path.startsWith(base + QLatin1Char('/'))))
            best = base;
    }
    if (best.isEmpty())
        best = QFileInfo(path).path();
    return best;
}

// Walks `parts` down from `startFd` (kept open by the caller), making what is missing and
// replacing a link when asked; `replaceAnyLast` lets the last part's place go whatever is there.
Opened walk(
    int startFd, QString pathSoFar, const QStringList &parts, Making making, mode_t lastMode, bool replaceAnyLast)
{
    Opened result;
    int current = ::fcntl(startFd, F_DUPFD_CLOEXEC, 0);
    if (current < 0) {
        result.error = errno;
        return result;
    }
    for (qsizetype index = 0; index < parts.size(); ++index) {
        const QString &part = parts.at(index);
        const bool last = index == parts.size() - 1;
        if (part == QStringLiteral("..")) {
            ::close(current);
            result.error = EINVAL;
            return result;
        }
        pathSoFar += QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(part);
        int fd = -1;
        int error = 0;
        // Another process may be making or replacing the folder at the same time: a few rounds settle it.
        for (int attempt = 0; attempt < 8; ++attempt) {
            fd = ::openat(current, name.constData(), kFolderFlags);
            error = errno;
            if (fd >= 0)
                break;
            if (error == ENOENT) {
                if (making == Making::existing)
                    break;
                if (::mkdirat(current, name.constData(), last ? lastMode : 0777) != 0 && errno != EEXIST) {
                    error = errno;
                    break;
                }
                continue;
            }
            if (error != ELOOP && error != ENOTDIR)
                break;
            const Kind kind = kindOf(current, name);
            if (kind == Kind::folder || kind == Kind::missing)
                continue;
            if (kind == Kind::link || (replaceAnyLast && last && kind != Kind::failed)) {
                if (making == Making::existing) {
                    error = ELOOP;
                    break;
                }
                // Its name goes, and what a link names stays as it is. Nothing in it was ever
                // written by us.
                qCWarning(lcOwnFolder).noquote()
                    << pathSoFar << "is no folder of ours (a link): its name removed, a folder made there";
                if (::unlinkat(current, name.constData(), 0) != 0 && errno != ENOENT) {
                    error = errno;
                    break;
                }
                continue;
            }
            // A file or a FIFO may be someone's: it stays, and the folder cannot be used.
            error = ENOTDIR;
            result.blocked = pathSoFar;
            result.blockedKind
                = kind == Kind::regular ? QStringLiteral("a file") : QStringLiteral("a FIFO, a socket or a device");
            break;
        }
        ::close(current);
        if (fd < 0) {
            result.error = error;
            return result;
        }
        current = fd;
    }
    result.fd = current;
    return result;
}

Opened openBelowBase(const QString &path, Making making, mode_t mode, bool replaceAnyLast)
{
    Opened result;
    const QString clean = QDir::cleanPath(path);
    if (!QDir::isAbsolutePath(clean) || clean == QStringLiteral("/")) {
        result.error = EINVAL;
        return result;
    }
    const QString base = baseOf(clean);
    if (making == Making::make && !QDir().mkpath(base)) {
        // The base itself may be blocked: say what is in the way.
        result.error = ENOTDIR;
        QString probe = base;
        while (!probe.isEmpty() && probe != QStringLiteral("/")) {
            const QFileInfo info(probe);
            if (info.exists() && !info.isDir()) {
                result.blocked = probe;
                result.blockedKind
                    = info.isFile() ? QStringLiteral("a file") : QStringLiteral("a FIFO, a socket or a device");
                break;
            }
            probe = info.path();
        }
        return result;
    }
    const int baseFd = ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (baseFd < 0) {
        result.error = errno;
        if (errno == ENOTDIR) {
            result.blocked = base;
            result.blockedKind = QStringLiteral("a file");
        }
        return result;
    }
    const QStringList parts
        = clean == base ? QStringList() : clean.mid(base.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    result = walk(baseFd, base, parts, making, mode, replaceAnyLast);
    ::close(baseFd);
    return result;
}

} // namespace

int open(const QString &path, mode_t mode)
{
    const Opened opened = openBelowBase(path, Making::make, mode, true);
    if (opened.fd < 0)
        errno = opened.error;
    return opened.fd;
}

Opened openOwn(const QString &path, Making making, mode_t mode)
{
    return openBelowBase(path, making, mode, false);
}

Opened openOwnBelow(const QString &ancestor, const QString &path, Making making, mode_t mode)
{
    const QString top = QDir::cleanPath(ancestor);
    const QString clean = QDir::cleanPath(path);
    if (ancestor.isEmpty() || clean == top || !clean.startsWith(top + QLatin1Char('/')))
        return openOwn(path, making, mode);
    const Opened root = openOwn(top, making, mode);
    if (!root.isOpen())
        return root;
    const Opened opened = openOwnAt(root.fd, top, clean.mid(top.size() + 1), making, mode);
    ::close(root.fd);
    return opened;
}

Opened openOwnAt(int baseFd, const QString &basePath, const QString &relative, Making making, mode_t mode)
{
    return walk(baseFd, basePath, relative.split(QLatin1Char('/'), Qt::SkipEmptyParts), making, mode, false);
}

bool writeFile(int folderFd, const QString &name, const QByteArray &bytes)
{
    const QByteArray target = QFile::encodeName(name);
    if (target.isEmpty() || target == "." || target == ".." || target.contains('/')) {
        errno = EINVAL;
        return false;
    }
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = target + '.';
        for (int i = 0; i < 6; ++i)
            temporary += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
        fd = ::openat(
            folderFd, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    struct stat existing = {};
    if (::fstatat(folderFd, target.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fd, existing.st_mode & 07777);
    bool written = true;
    for (qsizetype done = 0; written && done < bytes.size();) {
        const ssize_t count = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        written = count > 0;
        done += written ? count : 0;
    }
    // The rename must not reach the disk before the content does.
    written = written && ::fsync(fd) == 0;
    int error = errno;
    ::close(fd);
    if (written && ::renameat(folderFd, temporary.constData(), folderFd, target.constData()) == 0)
        return true;
    error = written ? errno : error;
    ::unlinkat(folderFd, temporary.constData(), 0);
    errno = error;
    return false;
}

namespace {

// The folder holding `path`, reached from `folder` without following a link, and the name `path`
// has in it; EINVAL when `path` does not lie inside `folder` (or climbs out with "..").
Opened openHolderInside(const QString &folder, const QString &path, QByteArray &name)
{
    const QString base = QDir::cleanPath(folder);
    const QString clean = QDir::cleanPath(path);
    if (path.split(QLatin1Char('/')).contains(QStringLiteral("..")) || base.isEmpty()
        || !clean.startsWith(base + QLatin1Char('/'))) {
        Opened refused;
        refused.error = EINVAL;
        return refused;
    }
    const QFileInfo item(clean);
    const QString relative = item.path() == base ? QString() : item.path().mid(base.size() + 1);
    name = QFile::encodeName(item.fileName());
    const Opened root = openOwn(base, Making::existing);
    if (!root.isOpen())
        return root;
    const Opened parent = openOwnAt(root.fd, base, relative, Making::existing);
    ::close(root.fd);
    return parent;
}

} // namespace

bool removeInside(const QString &folder, const QString &path)
{
    QByteArray name;
    const Opened parent = openHolderInside(folder, path, name);
    if (!parent.isOpen())
        return parent.error == ENOENT;
    const bool removed = remove(parent.fd, name);
    ::close(parent.fd);
    return removed;
}

Opened removeFolderInside(const QString &folder, const QString &path)
{
    Opened result;
    QByteArray name;
    Opened parent = openHolderInside(folder, path, name);
    if (!parent.isOpen()) {
        // Nothing of ours above it: nothing to remove. A link on the way removes nothing either.
        if (parent.error == ENOENT)
            parent.error = 0;
        return parent;
    }
    const Kind kind = kindOf(parent.fd, name);
    if (kind == Kind::regular || kind == Kind::other) {
        result.error = ENOTDIR;
        result.blocked = QDir::cleanPath(path);
        result.blockedKind
            = kind == Kind::regular ? QStringLiteral("a file") : QStringLiteral("a FIFO, a socket or a device");
    } else if (kind == Kind::link) {
        if (::unlinkat(parent.fd, name.constData(), 0) != 0 && errno != ENOENT)
            result.error = errno;
    } else if (kind == Kind::folder) {
        // Emptied through its own descriptor, then removed as a folder: a file that took its
        // place meanwhile is never removed instead.
        const int fd = ::openat(parent.fd, name.constData(), kFolderFlags);
        if (fd >= 0) {
            removeContents(fd);
            ::close(fd);
            if (::unlinkat(parent.fd, name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT)
                result.error = errno;
        } else if (errno != ENOENT) {
            result.error = errno;
        }
    } else if (kind == Kind::failed) {
        result.error = errno;
    }
    ::close(parent.fd);
    return result;
}

bool removeContents(int folderFd, const std::function<bool(const QByteArray &name)> &keep)
{
    bool removedAll = true;
    int firstError = 0;
    for (const QByteArray &name : names(folderFd)) {
        if (keep && keep(name))
            continue;
        if (!remove(folderFd, name)) {
            if (removedAll)
                firstError = errno;
            removedAll = false;
        }
    }
    if (!removedAll)
        errno = firstError;
    return removedAll;
}

int openExisting(const QString &path)
{
    const Opened opened = openOwn(path, Making::existing);
    if (!opened.isOpen())
        errno = opened.error;
    return opened.fd;
}

QByteArrayList names(int folderFd)
{
    QByteArrayList found;
    // A descriptor of its own, so that listing moves no position the caller's descriptor has.
    const int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return found;
    DIR *folder = ::fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return found;
    }
    while (const dirent *entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            found.append(name);
    }
    ::closedir(folder);
    return found;
}

Kind kindOf(int folderFd, const QByteArray &name)
{
    struct stat info = {};
    if (::fstatat(folderFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Kind::missing : Kind::failed;
    if (S_ISREG(info.st_mode))
        return Kind::regular;
    if (S_ISLNK(info.st_mode))
        return Kind::link;
    if (S_ISDIR(info.st_mode))
        return Kind::folder;
    return Kind::other;
}

bool remove(int folderFd, const QByteArray &name)
{
    if (name.isEmpty() || name == "." || name == ".." || name.contains('/'))
        return false;
    return removeAt(folderFd, name, 0);
}

Reading read(int folderFd, const QByteArray &name, qint64 maximumBytes, QByteArray &bytes)
{
    // Looked at first: opening a device can itself have effects.
    switch (kindOf(folderFd, name)) {
    case Kind::missing:
        return Reading::missing;
    case Kind::link:
        return Reading::link;
    case Kind::folder:
    case Kind::other:
        return Reading::notRegular;
    case Kind::failed:
        return Reading::failed;
    case Kind::regular:
        break;
    }
    // Whatever replaced the file since is still neither followed nor waited on.
    const int fd = ::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? Reading::missing
            : errno == ELOOP   ? Reading::link
            : errno == ENXIO   ? Reading::notRegular
                               : Reading::failed;
    struct stat info = {};
    Reading result = Reading::failed;
    if (::fstat(fd, &info) == 0 && !S_ISREG(info.st_mode)) {
        result = Reading::notRegular;
    } else if (S_ISREG(info.st_mode)) {
        // The size is only a hint: at most one byte past the limit is ever read.
        const qint64 limit = maximumBytes + 1;
        bytes.clear();
        bytes.reserve(qsizetype(qBound<qint64>(0, qint64(info.st_size) + 1, limit)));
        char buffer[65536];
        for (;;) {
            const ssize_t count = ::read(fd, buffer, size_t(qMin<qint64>(qint64(sizeof buffer), limit - bytes.size())));
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                break;
            bytes.append(buffer, qsizetype(count));
            if (bytes.size() > maximumBytes)
                break;
            if (count == 0) {
                result = Reading::read;
                break;
            }
        }
    }
    ::close(fd);
    return result;
}

} // namespace tarnik::OwnFolder
