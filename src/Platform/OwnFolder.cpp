#include "Platform/OwnFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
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

} // namespace

int open(const QString &path, mode_t mode)
{
    const QFileInfo info(path);
    if (info.fileName().isEmpty() || !QDir().mkpath(info.path()))
        return -1;
    const int parent = ::open(QFile::encodeName(info.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return -1;
    const QByteArray name = QFile::encodeName(info.fileName());
    int fd = -1;
    int error = 0;
    // Another process may be making or replacing the folder at the same time: a few rounds settle it.
    for (int attempt = 0; attempt < 8; ++attempt) {
        fd = ::openat(parent, name.constData(), kFolderFlags);
        error = errno;
        if (fd >= 0)
            break;
        if (error == ENOENT) {
            if (::mkdirat(parent, name.constData(), mode) != 0 && errno != EEXIST) {
                error = errno;
                break;
            }
            continue;
        }
        if (error != ELOOP && error != ENOTDIR)
            break;
        // A link, a file or a FIFO where the folder belongs: its name goes, and what a link names
        // stays as it is. Nothing in it was ever written by us.
        qCWarning(lcOwnFolder).noquote() << path << "is no folder (a link or a file): removed, a folder made there";
        if (::unlinkat(parent, name.constData(), 0) != 0 && errno != ENOENT) {
            error = errno;
            break;
        }
    }
    ::close(parent);
    if (fd < 0)
        errno = error;
    return fd;
}

int openExisting(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), kFolderFlags);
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
