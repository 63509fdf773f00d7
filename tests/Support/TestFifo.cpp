#include "Support/TestFifo.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnik::test {

TestFifo::TestFifo(QString path)
    : m_path(std::move(path))
    , m_made(::mkfifo(QFile::encodeName(m_path).constData(), 0600) == 0)
{
}

TestFifo::~TestFifo()
{
    struct stat info = {};
    const QByteArray native = QFile::encodeName(m_path);
    if (m_made && ::lstat(native.constData(), &info) == 0 && S_ISFIFO(info.st_mode))
        ::unlink(native.constData());
}

bool TestFifo::releaseReader() const
{
    // Without a reader, a writer that does not wait is refused (ENXIO); with one, both go on.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace tarnik::test
