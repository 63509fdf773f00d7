#include "RingtoneCatalogue.h"

#include "Platform/OwnFolder.h"
#include "Platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnik {

namespace {

const QString kRingtonesKey = QStringLiteral("Ringtones");
// As many numbered names as the library's other folders try.
constexpr int kMaximumNumber = 9999;

QMutex &catalogueMutex()
{
    static QMutex mutex;
    return mutex;
}

// Sixteen upper-case hexadecimal digits, the form the catalogue's GUIDs take.
QString newGuid()
{
    return QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0')).toUpper();
}

// A positive 63-bit persistent identifier.
qint64 newPid()
{
    return qint64(QRandomGenerator::system()->generate64() >> 1) | 1;
}

// The catalogue's folder, the app's own, opened without following a link (see OwnFolder): nothing
// is ever read from, written to or removed in a folder a link leads to. With Making::make, what is
// missing is made and a link in a folder's place gives way to a real folder.
OwnFolder::Opened openFolder(const QString &folder, const QString &home, OwnFolder::Making making)
{
    return OwnFolder::openOwnBelow(home, folder, making, 0777);
}

// The catalogue's root, empty when there is no catalogue of ours yet (nothing, or a link, which
// the next write replaces as a name and whose target is never read nor written); none when
// something is there that cannot be read as a catalogue (a FIFO, a damaged file: it is then left
// alone).
std::optional<QVariantMap> readRoot(int folderFd, const QByteArray &name)
{
    QByteArray bytes;
    switch (OwnFolder::read(folderFd, name, PropertyList::kDefaultMaximumFileBytes, bytes)) {
    case OwnFolder::Reading::missing:
    case OwnFolder::Reading::link:
        return QVariantMap();
    case OwnFolder::Reading::read:
        break;
    default:
        return std::nullopt;
    }
    const std::optional<QVariant> value = PropertyList::fromBytes(bytes);
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap root = value->toMap();
    const QVariant ringtones = root.value(kRingtonesKey);
    if (ringtones.isValid() && ringtones.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return root;
}

QVariantMap newEntry(const QString &name, qint64 totalTimeMilliseconds)
{
    QVariantMap entry;
    entry.insert(QStringLiteral("Name"), name);
    entry.insert(QStringLiteral("GUID"), newGuid());
    entry.insert(QStringLiteral("Total Time"), totalTimeMilliseconds);
    entry.insert(QStringLiteral("PID"), newPid());
    return entry;
}

bool writeWith(int folderFd, const QString &name, QVariantMap root, const QString &fileName,
    const std::optional<QVariantMap> &entry)
{
    QVariantMap ringtones = root.value(kRingtonesKey).toMap();
    if (entry)
        ringtones.insert(fileName, *entry);
    else
        ringtones.remove(fileName);
    root.insert(kRingtonesKey, ringtones);
    return PropertyList::writeAt(folderFd, name, root);
}

// Renames inside the folder without ever replacing what has the name.
bool claimName(int folderFd, const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray destination = QFile::encodeName(to);
    if (::renameat2(folderFd, source.constData(), folderFd, destination.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    // A file system without the no-replace rename: a hard link claims the name just as surely.
    if (::linkat(folderFd, source.constData(), folderFd, destination.constData(), 0) != 0)
        return false;
    ::unlinkat(folderFd, source.constData(), 0);
    return true;
}

bool existsNoFollow(int folderFd, const QString &name)
{
    return OwnFolder::kindOf(folderFd, QFile::encodeName(name)) != OwnFolder::Kind::missing;
}

} // namespace

RingtoneCatalogue::RingtoneCatalogue(QString path, QString home)
    : m_path(std::move(path))
    , m_home(std::move(home))
{
}

QString RingtoneCatalogue::folder() const
{
    return QFileInfo(m_path).absolutePath();
}

bool RingtoneCatalogue::addRingtone(const QString &fileName, const QString &name, qint64 totalTimeMilliseconds) const
{
    const QMutexLocker locker(&catalogueMutex());
    const OwnFolder::Opened opened = openFolder(folder(), m_home, OwnFolder::Making::make);
    if (!opened.isOpen())
        return false;
    const QString catalogueName = QFileInfo(m_path).fileName();
    const std::optional<QVariantMap> root = readRoot(opened.fd, QFile::encodeName(catalogueName));
    const bool written
        = root && writeWith(opened.fd, catalogueName, *root, fileName, newEntry(name, totalTimeMilliseconds));
    ::close(opened.fd);
    return written;
}

std::optional<QString> RingtoneCatalogue::addRingtoneFile(PartialFiles::PartialFile &file, const QString &baseName,
    const QString &extension, const QString &name, qint64 totalTimeMilliseconds) const
{
    const QMutexLocker locker(&catalogueMutex());
    const OwnFolder::Opened opened = openFolder(folder(), m_home, OwnFolder::Making::make);
    if (!opened.isOpen())
        return std::nullopt;
    const int folderFd = opened.fd;
    const QString catalogueName = QFileInfo(m_path).fileName();
    const auto result = [&]() -> std::optional<QString> {
        const std::optional<QVariantMap> root = readRoot(folderFd, QFile::encodeName(catalogueName));
        if (!root)
            return std::nullopt;
        const QVariantMap ringtones = root->value(kRingtonesKey).toMap();
        const QString dir = folder();
        const QString suffix = extension.isEmpty() ? QString() : QString(QLatin1Char('.') + extension);
        for (int number = 1; number <= kMaximumNumber; ++number) {
            const QString fileName = number == 1
                ? QString(baseName + suffix)
                : QString(baseName + QLatin1Char(' ') + QString::number(number) + suffix);
            const QString pendingName = kPendingPrefix + fileName;
            // Free means: no file, no entry and no other ringtone on its way to that name.
            if (ringtones.contains(fileName) || existsNoFollow(folderFd, fileName)
                || existsNoFollow(folderFd, pendingName))
                continue;
            // The file takes a name that says where it goes, then the entry is saved, then the file
            // moves into place. A crash before the entry leaves a pending file without entry, which
            // the next start removes; a crash after it leaves one with its entry, which the next
            // start moves into place. Either way the catalogue and the folder agree.
            if (!file.moveTo(dir + QLatin1Char('/') + pendingName, PartialFiles::PartialFile::Existing::keep))
                return std::nullopt;
            // From here the file is the pending one, which finishPendingFiles() settles after a crash.
            if (!writeWith(folderFd, catalogueName, *root, fileName, newEntry(name, totalTimeMilliseconds))) {
                ::unlinkat(folderFd, QFile::encodeName(pendingName).constData(), 0);
                return std::nullopt;
            }
            if (!claimName(folderFd, pendingName, fileName)) {
                // Someone else's file took the name meanwhile: the entry goes again.
                writeWith(folderFd, catalogueName, *root, fileName, std::nullopt);
                ::unlinkat(folderFd, QFile::encodeName(pendingName).constData(), 0);
                return std::nullopt;
            }
            return dir + QLatin1Char('/') + fileName;
        }
        return std::nullopt;
    }();
    ::close(folderFd);
    return result;
}

void RingtoneCatalogue::finishPendingFiles() const
{
    const QMutexLocker locker(&catalogueMutex());
    // Only in the catalogue's own folder: a link in its place (or on the way) leads to someone
    // else's files, and nothing is removed, moved or written there.
    const OwnFolder::Opened opened = openFolder(folder(), m_home, OwnFolder::Making::existing);
    if (!opened.isOpen())
        return;
    const int folderFd = opened.fd;
    const QString catalogueName = QFileInfo(m_path).fileName();
    // A catalogue write cut short left its temporary file beside the catalogue.
    PropertyList::removeStaleTemporaryFilesAt(folderFd, catalogueName);
    const std::optional<QVariantMap> root = readRoot(folderFd, QFile::encodeName(catalogueName));
    const QVariantMap ringtones = root ? root->value(kRingtonesKey).toMap() : QVariantMap();
    for (const QByteArray &entry : OwnFolder::names(folderFd)) {
        const QString name = QFile::decodeName(entry);
        if (!name.startsWith(kPendingPrefix) || name.size() == kPendingPrefix.size())
            continue;
        if (OwnFolder::kindOf(folderFd, entry) != OwnFolder::Kind::regular)
            continue;
        const QString fileName = name.mid(kPendingPrefix.size());
        if (ringtones.contains(fileName) && claimName(folderFd, name, fileName))
            continue;
        ::unlinkat(folderFd, entry.constData(), 0);
    }
    ::close(folderFd);
}

} // namespace tarnik
