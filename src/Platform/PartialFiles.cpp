#include "Platform/PartialFiles.h"

#include "Platform/OwnFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <limits>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tarnik::PartialFiles {

namespace {

constexpr QLatin1StringView kMarker(".tarnik-partial-");
// 36^13 exceeds 2^64, so every random value has a name of its own.
constexpr int kRandomLength = 13;
// A record holds a process number and a path; anything longer is no record of ours.
constexpr qint64 kMaximumRecordBytes = 16 * 1024;

const QRegularExpression &namePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\.(.+)\\.tarnik-partial-[0-9a-z]{13}(?:\\.([A-Za-z0-9]{1,8}))?$"),
        QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

Q_LOGGING_CATEGORY(lcPartialFiles, "tarnik.partialfiles")

// One record per partial file, named after its path, so that forgetting one needs no shared state.
QByteArray recordName(const QString &path)
{
    return QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex();
}

// The records folder, never reached through a link (see OwnFolder): nobody else's records are
// read, nor anything outside it removed. The records name the user's files: the folder is theirs
// alone.
int openRecordsFolder()
{
    return OwnFolder::open(recordsFolder(), 0700);
}

// Forgets the record of the partial file at `path`.
void forgetRecord(const QString &path)
{
    const int records = OwnFolder::openExisting(recordsFolder());
    if (records < 0)
        return;
    ::unlinkat(records, recordName(path).constData(), 0);
    ::close(records);
}

// Writes the record `name` whole, or nothing: a record is given its name only once it holds its
// content, so a clean-up running at the same time (the companion's start, the app's) never finds
// it empty. Never through a link, never over anything that has the name.
bool writeRecord(int records, const QByteArray &name, const QByteArray &content)
{
    const auto writeAll = [&content](int fd) {
        for (qsizetype done = 0; done < content.size();) {
            const ssize_t count = ::write(fd, content.constData() + done, size_t(content.size() - done));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return false;
            done += count;
        }
        return true;
    };
    int fd = ::openat(records, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const bool written = writeAll(fd)
            && ::linkat(AT_FDCWD, QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), records,
                   name.constData(), AT_SYMLINK_FOLLOW)
                == 0;
        const int error = errno;
        ::close(fd);
        errno = error;
        return written;
    }
    // A file system without unnamed files: the record is made under its name and filled at once.
    fd = ::openat(records, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd);
    const int error = errno;
    ::close(fd);
    if (!written)
        ::unlinkat(records, name.constData(), 0);
    errno = error;
    return written;
}

bool hasEnded(qint64 pid)
{
    // This process's own files are in use; a process number that no process has is ended. A
    // number reused by a new process keeps the file until that one ends too.
    if (pid <= 0 || pid == qint64(::getpid()))
        return false;
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// The folder a partial file is made in, opened once for every later step. A descriptor for
// looking up names only: a folder the user may write to but not list works as well.
int openFolder(const QString &folder)
{
    return ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

enum class Removal { removed, nothingThere, failed };

// Removes `name` from `folder` when it is a plain file (never what a link points to), looked at
// and removed through one descriptor of the folder.
Removal removeRegularFile(const QString &folder, const QString &name)
{
    const int folderFd = openFolder(folder);
    if (folderFd < 0)
        return errno == ENOENT || errno == ENOTDIR ? Removal::nothingThere : Removal::failed;
    const QByteArray entry = QFile::encodeName(name);
    struct stat info = {};
    Removal result = Removal::nothingThere;
    if (::fstatat(folderFd, entry.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
        result = ::unlinkat(folderFd, entry.constData(), 0) == 0 ? Removal::removed
            : errno == ENOENT                                   ? Removal::nothingThere
                                                                : Removal::failed;
    ::close(folderFd);
    return result;
}

// Writes `length` bytes of `source` from `offset` at the same offset of `target`; false on an
// error, true also when the source ends sooner.
bool copyByReading(int source, int target, off_t offset, off_t length)
{
    std::vector<char> buffer(size_t(std::min<off_t>(length, off_t(1) << 20)));
    while (length > 0) {
        const ssize_t count
            = ::pread(source, buffer.data(), size_t(std::min<off_t>(length, off_t(buffer.size()))), offset);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        if (count == 0)
            return true;
        for (ssize_t done = 0; done < count;) {
            const ssize_t written = ::pwrite(target, buffer.data() + done, size_t(count - done), offset + done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            done += written;
        }
        offset += count;
        length -= count;
    }
    return true;
}

} // namespace

QString recordsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Partial files");
}

bool isPartialName(const QString &fileName)
{
    return namePattern().match(fileName).hasMatch();
}

PartialFile::PartialFile(int folderFd, int fd, QString path)
    : m_folderFd(folderFd)
    , m_fd(fd)
    , m_path(std::move(path))
    , m_name(QFile::encodeName(QFileInfo(m_path).fileName()))
{
}

PartialFile::PartialFile(PartialFile &&other) noexcept
    : m_folderFd(std::exchange(other.m_folderFd, -1))
    , m_fd(std::exchange(other.m_fd, -1))
    , m_refusedForRoom(other.m_refusedForRoom)
    , m_path(std::move(other.m_path))
    , m_name(std::move(other.m_name))
{
}

PartialFile &PartialFile::operator=(PartialFile &&other) noexcept
{
    if (this != &other) {
        discard();
        m_folderFd = std::exchange(other.m_folderFd, -1);
        m_fd = std::exchange(other.m_fd, -1);
        m_refusedForRoom = other.m_refusedForRoom;
        m_path = std::move(other.m_path);
        m_name = std::move(other.m_name);
    }
    return *this;
}

PartialFile::~PartialFile()
{
    discard();
}

QString PartialFile::descriptorPath() const
{
    return QStringLiteral("/proc/self/fd/") + QString::number(m_fd);
}

bool PartialFile::isOnFullDisk() const
{
    if (m_refusedForRoom)
        return true;
    // Less than a megabyte left for the user: no export or copy of any size fits there.
    struct statvfs info = {};
    return m_fd >= 0 && ::fstatvfs(m_fd, &info) == 0
        && (std::uint64_t(info.f_bavail) * info.f_frsize < (std::uint64_t(1) << 20) || info.f_favail == 0);
}

bool PartialFile::setPermissions(mode_t mode)
{
    return m_fd >= 0 && ::fchmod(m_fd, mode & ~currentUmask() & 07777) == 0;
}

bool PartialFile::copyContentsOf(int source)
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    if (::ioctl(m_fd, FICLONE, source) == 0)
        return true;
    struct stat info = {};
    if (::fstat(source, &info) != 0)
        return false;
    const off_t size = info.st_size;
    // The copy takes as many blocks as the source has, fewer than its size when it is sparse. What
    // cannot fit is refused now rather than after filling the disk.
    const std::uint64_t needed = std::min(std::uint64_t(size), std::uint64_t(info.st_blocks) * 512);
    struct statvfs room = {};
    if (::fstatvfs(m_fd, &room) == 0 && needed > std::uint64_t(room.f_bavail) * room.f_frsize) {
        m_refusedForRoom = true;
        errno = ENOSPC;
        return false;
    }

    // A copy inside the kernel where the file systems allow one; it writes holes as data, so it
    // is given only the data.
    bool inKernel = true;
    const auto copyRange = [this, source, &inKernel](off_t offset, off_t length) {
        constexpr off_t kChunk = off_t(1) << 30;
        while (inKernel && length > 0) {
            loff_t from = offset;
            loff_t to = offset;
            const ssize_t count
                = ::copy_file_range(source, &from, m_fd, &to, size_t(std::min(length, kChunk)), 0);
            if (count == 0)
                return true;
            if (count > 0) {
                offset += count;
                length -= count;
                continue;
            }
            if (errno == EINTR)
                continue;
            // Kernels and file systems without it (or across some mounts) refuse before copying.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
                return false;
            inKernel = false;
        }
        return length <= 0 || copyByReading(source, m_fd, offset, length);
    };

    // The data regions one by one: what lies between them stays a hole. Seeking for them moves
    // the source's file position, which its owner may rely on.
    const off_t position = ::lseek(source, 0, SEEK_CUR);
    bool ok = true;
    for (off_t offset = 0; ok && offset < size;) {
        off_t data = ::lseek(source, offset, SEEK_DATA);
        off_t hole = size;
        if (data < 0 && errno == ENXIO)
            break; // a hole up to the end
        if (data < 0)
            data = offset; // no way to tell the holes: all of it is data
        else if (const off_t next = ::lseek(source, data, SEEK_HOLE); next >= 0)
            hole = std::min(next, size);
        if (data >= size)
            break;
        ok = copyRange(data, hole - data);
        offset = hole;
    }
    if (position >= 0)
        ::lseek(source, position, SEEK_SET);
    // The size gives the trailing hole; anything the size did not show (a file still growing, a
    // kernel file that tells no size) is read to its end.
    return ok && ::ftruncate(m_fd, size) == 0 && copyRange(size, std::numeric_limits<off_t>::max() - size);
}

bool PartialFile::takePermissionsOf(unsigned sourcePermissions)
{
    return setPermissions(mode_t(sourcePermissions & 0666) | S_IRUSR | S_IWUSR);
}

bool PartialFile::nameStillHoldsFile() const
{
    struct stat named = {};
    struct stat open = {};
    return m_fd >= 0 && ::fstatat(m_folderFd, m_name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && ::fstat(m_fd, &open) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

bool PartialFile::removePartialName() const
{
    // Only our own file: in a shared folder the name may belong to someone else's by now.
    if (!nameStillHoldsFile())
        return true;
    return ::unlinkat(m_folderFd, m_name.constData(), 0) == 0 || errno == ENOENT;
}

void PartialFile::close()
{
    ::close(m_fd);
    ::close(m_folderFd);
    m_fd = -1;
    m_folderFd = -1;
}

void PartialFile::discard()
{
    if (m_fd < 0)
        return;
    // A file that cannot be removed now keeps its record, so that a later start sweeps it.
    if (removePartialName())
        forgetRecord(m_path);
    close();
}

bool PartialFile::moveTo(const QString &destination, Existing existing)
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    // The destination is a name in the folder opened at creation. Looking its folder up by path
    // again would follow whatever has been put in the folder's place since.
    const QFileInfo target(destination);
    if (QDir::cleanPath(target.absolutePath()) != QDir::cleanPath(QFileInfo(m_path).absolutePath())) {
        errno = EXDEV;
        return false;
    }
    const QByteArray name = QFile::encodeName(target.fileName());
    if (name.isEmpty() || name == "." || name == "..") {
        errno = EINVAL;
        return false;
    }
    const auto moved = [this] {
        // The record stays while a name of ours is left in the folder, so a later start drops it.
        if (removePartialName())
            forgetRecord(m_path);
        close();
        return true;
    };
    // A link made from the descriptor gives the name to this very file and to nothing else, and a
    // link never replaces a name nor follows one.
    if (::linkat(AT_FDCWD, QFile::encodeName(descriptorPath()).constData(), m_folderFd, name.constData(),
            AT_SYMLINK_FOLLOW)
        == 0)
        return moved();
    if (errno == EEXIST && existing == Existing::keep)
        return false;
    // A name to replace, or a file system without hard links: the partial name moves, if it still
    // names our file.
    // Between this look and the rename, only someone who may rename our file could swap it: in a
    // sticky folder nobody else can, and in any other folder they could put anything they like
    // at the final name anyway. What they can never do is have us write into a file of theirs.
    if (!nameStillHoldsFile()) {
        errno = ESTALE;
        return false;
    }
    if (::renameat2(m_folderFd, m_name.constData(), m_folderFd, name.constData(),
            existing == Existing::keep ? RENAME_NOREPLACE : 0)
        != 0)
        return false;
    return moved();
}

std::optional<PartialFile> create(const QString &target)
{
    return create(target, -1);
}

std::optional<PartialFile> create(const QString &target, int folderOfTarget)
{
    const QFileInfo info(target);
    QString base = info.completeBaseName();
    QString suffix = info.suffix();
    if (const QRegularExpressionMatch match = namePattern().match(info.fileName()); match.hasMatch()) {
        base = match.captured(1);
        suffix = match.captured(2);
    }
    const int records = openRecordsFolder();
    if (records < 0)
        return std::nullopt;
    const int folderFd
        = folderOfTarget >= 0 ? ::fcntl(folderOfTarget, F_DUPFD_CLOEXEC, 0) : openFolder(info.absolutePath());
    if (folderFd < 0) {
        const int error = errno;
        ::close(records);
        errno = error;
        return std::nullopt;
    }
    const auto fail = [records, folderFd](int error) {
        ::close(records);
        ::close(folderFd);
        errno = error;
        return std::nullopt;
    };
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString random
            = QString::number(QRandomGenerator::global()->generate64(), 36).rightJustified(kRandomLength, u'0');
        const QString candidate = info.absolutePath() + QStringLiteral("/.") + base + kMarker + random
            + (suffix.isEmpty() ? QString() : QString(QLatin1Char('.') + suffix));
        // The record comes first: a process killed right after the file appears must not leave a
        // file that nobody knows of.
        const QByteArray record = recordName(candidate);
        if (!writeRecord(records, record, QByteArray::number(qint64(::getpid())) + '\n' + candidate.toUtf8())) {
            if (errno == EEXIST)
                continue;
            return fail(errno);
        }
        // Exclusive and never through a link: a name someone else put there first is left alone.
        const int fd = ::openat(folderFd, QFile::encodeName(QFileInfo(candidate).fileName()).constData(),
            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
        const int error = errno;
        if (fd >= 0) {
            ::close(records);
            return PartialFile(folderFd, fd, candidate);
        }
        ::unlinkat(records, record.constData(), 0);
        if (error != EEXIST)
            return fail(error);
    }
    return fail(EEXIST);
}

mode_t currentUmask()
{
    // umask() only tells by changing it, which other threads would see; the kernel reports it here.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(value & 0777);
            }
        }
    }
    return 022;
}

int removeLeftovers()
{
    const int records = openRecordsFolder();
    if (records < 0)
        return 0;
    int removed = 0;
    for (const QByteArray &name : OwnFolder::names(records)) {
        QByteArray content;
        switch (OwnFolder::read(records, name, kMaximumRecordBytes, content)) {
        case OwnFolder::Reading::read:
            break;
        case OwnFolder::Reading::missing:
        case OwnFolder::Reading::failed:
            continue;
        case OwnFolder::Reading::link:
        case OwnFolder::Reading::notRegular:
            // Not written by us (a link, a FIFO, a folder): it names no file of ours, and it is
            // never followed nor waited on. Only its name goes, with what a folder holds.
            qCWarning(lcPartialFiles).noquote()
                << "a record of partial files is no regular file:" << QString::fromLocal8Bit(name) << "removed";
            OwnFolder::remove(records, name);
            continue;
        }
        const qsizetype newline = content.indexOf('\n');
        bool isNumber = false;
        const qint64 pid = newline > 0 ? content.left(newline).toLongLong(&isNumber) : 0;
        const QString path = QString::fromUtf8(content.mid(newline + 1));
        if (isNumber && !hasEnded(pid))
            continue;
        // Only the very file the record was made for: the record's own name must match its path,
        // and the file must still have a partial name and be a plain file.
        const QFileInfo file(path);
        if (isNumber && QDir::isAbsolutePath(path) && recordName(path) == name && isPartialName(file.fileName())) {
            switch (removeRegularFile(file.absolutePath(), file.fileName())) {
            case Removal::removed:
                ++removed;
                break;
            case Removal::nothingThere:
                break;
            case Removal::failed:
                continue; // the record stays until its file has gone
            }
        }
        ::unlinkat(records, name.constData(), 0);
    }
    ::close(records);
    return removed;
}

} // namespace tarnik::PartialFiles
