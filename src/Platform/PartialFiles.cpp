#include "Platform/PartialFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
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

// One record per partial file, named after its path, so that forgetting one needs no shared state.
QString recordPath(const QString &path)
{
    return recordsFolder() + QLatin1Char('/')
        + QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex());
}

bool hasEnded(qint64 pid)
{
    // This process's own files are in use; a process number that no process has is ended. A
    // number reused by a new process keeps the file until that one ends too.
    if (pid <= 0 || pid == qint64(::getpid()))
        return false;
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

bool isRegularFileNoFollow(const QString &path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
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

PartialFile::PartialFile(int fd, QString path)
    : m_fd(fd)
    , m_path(std::move(path))
{
}

PartialFile::PartialFile(PartialFile &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_path(std::move(other.m_path))
{
}

PartialFile &PartialFile::operator=(PartialFile &&other) noexcept
{
    if (this != &other) {
        discard();
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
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
    if (m_fd < 0)
        return false;
    if (::ioctl(m_fd, FICLONE, source) == 0)
        return true;
    constexpr size_t kChunk = size_t(1) << 30;
    loff_t offset = 0;
    for (;;) {
        const ssize_t count = ::copy_file_range(source, &offset, m_fd, nullptr, kChunk, 0);
        if (count > 0)
            continue;
        if (count == 0)
            return true;
        if (errno == EINTR)
            continue;
        // Kernels and file systems without it (or across some mounts) refuse before copying.
        if (offset == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
            break;
        return false;
    }
    std::vector<char> buffer(size_t(1) << 20);
    for (;;) {
        const ssize_t count = ::pread(source, buffer.data(), buffer.size(), offset);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        if (count == 0)
            return true;
        for (ssize_t done = 0; done < count;) {
            const ssize_t written = ::pwrite(m_fd, buffer.data() + done, size_t(count - done), offset + done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            done += written;
        }
        offset += count;
    }
}

bool PartialFile::takePermissionsOf(unsigned sourcePermissions)
{
    return setPermissions(mode_t(sourcePermissions & 0666) | S_IRUSR | S_IWUSR);
}

bool PartialFile::nameStillHoldsFile() const
{
    struct stat named = {};
    struct stat open = {};
    return m_fd >= 0 && ::lstat(QFile::encodeName(m_path).constData(), &named) == 0 && ::fstat(m_fd, &open) == 0
        && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

void PartialFile::discard()
{
    if (m_fd < 0)
        return;
    // Only our own file: in a shared folder the name may belong to someone else's by now.
    if (nameStillHoldsFile())
        ::unlink(QFile::encodeName(m_path).constData());
    QFile::remove(recordPath(m_path));
    ::close(m_fd);
    m_fd = -1;
}

bool PartialFile::moveTo(const QString &destination, Existing existing)
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    const QByteArray from = QFile::encodeName(m_path);
    const QByteArray to = QFile::encodeName(destination);
    const auto moved = [this] {
        QFile::remove(recordPath(m_path));
        ::close(m_fd);
        m_fd = -1;
        return true;
    };
    // A link made from the descriptor gives the name to this very file and to nothing else, and a
    // link never replaces a name nor follows one.
    if (::linkat(AT_FDCWD, QFile::encodeName(descriptorPath()).constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW)
        == 0) {
        if (nameStillHoldsFile())
            ::unlink(from.constData());
        return moved();
    }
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
    if (existing == Existing::keep) {
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0)
            return false;
    } else if (::rename(from.constData(), to.constData()) != 0) {
        return false;
    }
    return moved();
}

std::optional<PartialFile> create(const QString &target)
{
    const QFileInfo info(target);
    QString base = info.completeBaseName();
    QString suffix = info.suffix();
    if (const QRegularExpressionMatch match = namePattern().match(info.fileName()); match.hasMatch()) {
        base = match.captured(1);
        suffix = match.captured(2);
    }
    if (!QDir().mkpath(recordsFolder()))
        return std::nullopt;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString random
            = QString::number(QRandomGenerator::global()->generate64(), 36).rightJustified(kRandomLength, u'0');
        const QString candidate = info.absolutePath() + QStringLiteral("/.") + base + kMarker + random
            + (suffix.isEmpty() ? QString() : QString(QLatin1Char('.') + suffix));
        // The record comes first: a process killed right after the file appears must not leave a
        // file that nobody knows of.
        QFile record(recordPath(candidate));
        if (!record.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return std::nullopt;
        const QByteArray content = QByteArray::number(qint64(::getpid())) + '\n' + candidate.toUtf8();
        const bool recorded = record.write(content) == content.size() && record.flush();
        record.close();
        if (!recorded) {
            record.remove();
            return std::nullopt;
        }
        // Exclusive and never through a link: a name someone else put there first is left alone.
        const int fd = ::open(QFile::encodeName(candidate).constData(),
            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
        const int error = errno;
        if (fd >= 0)
            return PartialFile(fd, candidate);
        record.remove();
        if (error != EEXIST) {
            errno = error;
            return std::nullopt;
        }
    }
    errno = EEXIST;
    return std::nullopt;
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
    int removed = 0;
    const QDir folder(recordsFolder());
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString recordFile = folder.filePath(name);
        QFile record(recordFile);
        if (!record.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = record.read(kMaximumRecordBytes);
        record.close();
        const qsizetype newline = content.indexOf('\n');
        bool isNumber = false;
        const qint64 pid = newline > 0 ? content.left(newline).toLongLong(&isNumber) : 0;
        const QString path = QString::fromUtf8(content.mid(newline + 1));
        if (isNumber && !hasEnded(pid))
            continue;
        // Only the very file the record was made for: the record's own name must match its path,
        // and the file must still have a partial name and be a plain file.
        if (isNumber && QDir::isAbsolutePath(path) && QFileInfo(recordPath(path)).fileName() == name
            && isPartialName(QFileInfo(path).fileName()) && isRegularFileNoFollow(path) && QFile::remove(path))
            ++removed;
        QFile::remove(recordFile);
    }
    return removed;
}

} // namespace tarnik::PartialFiles
