/*
 * Opens a file read-only, and only when it is a regular file outside the kernel pseudo file
 * systems. The path is checked with stat before the open and again through fstat on the descriptor
 * after it. The descriptor is the object's only resource: a move hands it over and leaves -1
 * behind, close and the destructor release it, and duplicate makes a second one of its own. Reads
 * use pread at explicit offsets, and readAll builds on them with a cap on how much is read.
 */
#include "Platform/Media/RegularFile.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace tarnik {

namespace {

// Kernel file systems whose "regular" files are generated on read: their sizes
// lie (0 or 4096) and some reads block or never end.
bool isPseudoFileSystem(int fd)
{
    struct statfs info
    {
    };
    // When fstatfs fails, the file system is unknown and the file is refused.
    if (::fstatfs(fd, &info) != 0)
        return true;
    switch (static_cast<unsigned long>(info.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
    case 0x62656570UL: // configfs
    case 0x65735543UL: // fusectl
        return true;
    default:
        return false;
    }
}

} // namespace

RegularFile::RegularFile(const QString &path)
    : m_path(path)
{
    if (path.isEmpty())
        return;
    const QByteArray native = QFile::encodeName(path);
    // Look before opening: opening a device or a FIFO can itself have effects.
    struct stat before
    {
    };
    if (::stat(native.constData(), &before) != 0 || !S_ISREG(before.st_mode))
        return;
    // O_NONBLOCK keeps the open from waiting if a FIFO was swapped in, O_CLOEXEC keeps the
    // descriptor out of child processes, and O_NOCTTY stops a terminal from becoming the
    // controlling one.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return;
    // The path may have been replaced between the look and the open.
    struct stat after
    {
    };
    // The same checks run on what was actually opened, so a path replaced in the meantime by a
    // FIFO, a device or a pseudo file is closed again.
    if (::fstat(fd, &after) != 0 || !S_ISREG(after.st_mode) || isPseudoFileSystem(fd)) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

RegularFile::~RegularFile()
{
    close();
}

RegularFile::RegularFile(RegularFile &&other) noexcept
    : m_fd(other.m_fd)
    , m_path(std::move(other.m_path))
{
    // The source is left closed so that its destructor closes nothing.
    other.m_fd = -1;
}

RegularFile &RegularFile::operator=(RegularFile &&other) noexcept
{
    // A self-move would otherwise close the descriptor it is about to keep.
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        m_path = std::move(other.m_path);
        other.m_fd = -1;
    }
    return *this;
}

void RegularFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

RegularFile RegularFile::duplicate() const
{
    RegularFile copy;
    copy.m_path = m_path;
    if (m_fd >= 0)
        copy.m_fd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    return copy;
}

QString RegularFile::descriptorPath() const
{
    // When not open this names "/proc/self/fd/-1", which opens nothing.
    return QStringLiteral("/proc/self/fd/") + QString::number(m_fd);
}

unsigned RegularFile::permissions() const
{
    struct stat info
    {
    };
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0)
        return 0;
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
    return unsigned(info.st_mode & 07777);
}

std::int64_t RegularFile::size() const
{
    struct stat info
    {
    };
    // A closed file and a failed fstat both report 0, the same as an empty file.
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0)
        return 0;
    return info.st_size;
}

std::int64_t RegularFile::readAt(std::int64_t offset, void *buffer, std::int64_t length) const
{
    if (m_fd < 0 || offset < 0 || length < 0)
        return -1;
    for (;;) {
        // pread may return fewer bytes than asked for, so callers loop; an interrupted call is
        // retried instead of being reported as an error.
        const ssize_t count = ::pread(m_fd, buffer, static_cast<size_t>(length), offset);
        if (count < 0 && errno == EINTR)
            continue;
        return count;
    }
}

bool RegularFile::isRegularFile(const QString &path)
{
    // Opens and closes a descriptor only to run the checks.
    return RegularFile(path).isOpen();
}

std::optional<QByteArray> RegularFile::readAll(const QString &path, std::int64_t maximumBytes)
{
    const RegularFile file(path);
    if (!file.isOpen() || maximumBytes < 0)
        return std::nullopt;
    // One byte past the limit tells a file that is too long from one that just fits.
    const std::int64_t ceiling = maximumBytes + 1;
    constexpr std::int64_t kChunk = 64 * 1024;
    QByteArray bytes;
    // The reported size is only a reservation hint, clamped to 0 through the ceiling.
    bytes.reserve(qsizetype(std::clamp<std::int64_t>(file.size(), 0, ceiling)));
    std::int64_t done = 0;
    while (done < ceiling) {
        const std::int64_t want = std::min(kChunk, ceiling - done);
        // The buffer grows before each read and is cut back to the bytes actually read at the end.
        bytes.resize(qsizetype(done + want));
        const std::int64_t count = file.readAt(done, bytes.data() + done, want);
        if (count < 0)
            return std::nullopt;
        // A count of 0 is the end of the file, even when it comes before the size reported
        // earlier.
        if (count == 0)
            break;
        done += count;
    }
    if (done > maximumBytes)
        return std::nullopt;
    bytes.truncate(qsizetype(done));
    return bytes;
}

} // namespace tarnik
