#include "ImportJournal.h"

#include "Platform/PartialFiles.h"
#include "Platform/PropertyList.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QVariantMap>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnik {

namespace {

Q_LOGGING_CATEGORY(lcJournal, "saltrig.journal")

const QString kRequestSuffix = QStringLiteral(".import.plist");
const QString kProgressSuffix = QStringLiteral(".progress.plist");
const QString kSender = QStringLiteral("sender");
const QString kItems = QStringLiteral("items");
const QString kDone = QStringLiteral("done");
const QString kImported = QStringLiteral("imported");
const QString kRefusals = QStringLiteral("refusals");
const QString kStarts = QStringLiteral("starts");

// A progress holds names and reasons of at most a hundred records.
constexpr qint64 kMaximumProgressBytes = 4 << 20;

// Entries are named by the time they were accepted and a count, so that their names sort in the
// order they came.
const QRegularExpression &entryPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{15}-[0-9]{6})\\.(import|progress)\\.plist$"));
    return pattern;
}

// The names of the temporaries that companions before this one wrote entries through.
const QRegularExpression &temporaryPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9]{15}-[0-9]{6}\\.(import|progress)\\.plist\\.[A-Za-z0-9]{6}$"));
    return pattern;
}

std::atomic<int> entryCount { 0 };

std::optional<QStringList> stringList(const QVariant &value)
{
    if (!value.isValid())
        return QStringList();
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList texts;
    for (const QVariant &text : value.toList()) {
        if (text.typeId() != QMetaType::QString)
            return std::nullopt;
        texts.append(text.toString());
    }
    return texts;
}

int count(const QVariant &value)
{
    return value.typeId() == QMetaType::LongLong ? int(qBound(0ll, value.toLongLong(), 1ll << 30)) : 0;
}

// Whether the name is there at all, a link counting as itself (dangling or not).
bool isTaken(const QString &path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Whether the name holds a regular file or a link (never what the link points to): what sweep()
// may drop without touching anything else.
bool isFileOrLinkNoFollow(const QString &path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode));
}

enum class Reading { read, missing, link, failed };

// A list of the journal, checked and read through one descriptor that never follows a link: the
// folder is private, but a link found in it still leads nowhere, and a FIFO never blocks the read.
Reading readList(const QString &path, qint64 maximumBytes, QByteArray &bytes)
{
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? Reading::missing : errno == ELOOP ? Reading::link : Reading::failed;
    struct stat info = {};
    Reading result = Reading::failed;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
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

// Writes a list whole beside its name and moves it there, durably. The name is replaced (when
// `existing` says so) as a name: a link found there is replaced, never written through. False with
// errno set when it cannot; EEXIST when the name is taken and is to be kept.
bool writeList(const QString &path, const QVariantMap &value, PartialFiles::PartialFile::Existing existing)
{
    const std::optional<QByteArray> bytes = PropertyList::toBytes(value);
    if (!bytes) {
        errno = EINVAL;
        return false;
    }
    std::optional<PartialFiles::PartialFile> file = PartialFiles::create(path);
    if (!file)
        return false;
    for (qsizetype done = 0; done < bytes->size();) {
        const ssize_t count = ::write(file->descriptor(), bytes->constData() + done, size_t(bytes->size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        done += count;
    }
    // The move must not reach the disk before the content does.
    return ::fsync(file->descriptor()) == 0 && file->moveTo(path, existing);
}

std::optional<QVariantMap> dictionaryOf(const QByteArray &bytes)
{
    const std::optional<QVariant> value = PropertyList::fromBytes(bytes);
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value->toMap();
}

} // namespace

QString ImportJournal::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Imports under way");
}

ImportJournal::ImportJournal(QString folder)
    : m_folder(std::move(folder))
{
}

QString ImportJournal::requestPath(const QString &entry) const
{
    return m_folder + QLatin1Char('/') + entry + kRequestSuffix;
}

QString ImportJournal::progressPath(const QString &entry) const
{
    return m_folder + QLatin1Char('/') + entry + kProgressSuffix;
}

bool ImportJournal::makeFolder() const
{
    // The requests name the user's files and carry their artwork: nobody else reads them.
    if (!QDir().mkpath(QFileInfo(m_folder).path()))
        return false;
    if (::mkdir(QFile::encodeName(m_folder).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return QFileInfo(m_folder).isDir();
}

void ImportJournal::syncFolder() const
{
    // The renames that put the lists in place last only once the folder is on the disk.
    const int fd = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::optional<QString> ImportJournal::add(const QByteArrayList &items, const QString &sender) const
{
    if (!makeFolder())
        return std::nullopt;
    QVariantList list;
    for (const QByteArray &item : items)
        list.append(item);
    const QString time = QString::number(QDateTime::currentMSecsSinceEpoch()).rightJustified(15, u'0');
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString entry
            = time + QLatin1Char('-') + QString::number(entryCount.fetch_add(1) % 1000000).rightJustified(6, u'0');
        if (isTaken(requestPath(entry)) || isTaken(progressPath(entry)))
            continue;
        if (!writeList(requestPath(entry), QVariantMap { { kSender, sender }, { kItems, list } },
                PartialFiles::PartialFile::Existing::keep)) {
            if (errno == EEXIST)
                continue;
            return std::nullopt;
        }
        syncFolder();
        return entry;
    }
    return std::nullopt;
}

bool ImportJournal::setProgress(const QString &entry, const Progress &progress) const
{
    const bool written = writeList(progressPath(entry),
        QVariantMap {
            { kDone, qint64(progress.done) },
            { kImported, progress.imported },
            { kRefusals, progress.refusals },
            { kStarts, qint64(progress.starts) },
        },
        PartialFiles::PartialFile::Existing::replace);
    if (written)
        syncFolder();
    return written;
}

void ImportJournal::remove(const QString &entry) const
{
    // The request first: a progress left alone is swept, a request left alone would be resumed.
    QFile::remove(requestPath(entry));
    QFile::remove(progressPath(entry));
    syncFolder();
}

QStringList ImportJournal::entries() const
{
    QStringList found;
    for (const QString &name : QDir(m_folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        const QRegularExpressionMatch match = entryPattern().match(name);
        if (match.hasMatch() && match.captured(2) == QStringLiteral("import"))
            found.append(match.captured(1));
    }
    return found;
}

std::optional<ImportJournal::Import> ImportJournal::read(const QString &entry, qint64 maximumBytes) const
{
    QByteArray bytes;
    const Reading requestRead = readList(requestPath(entry), maximumBytes, bytes);
    if (requestRead == Reading::link)
        qCWarning(lcJournal).noquote() << "the request of import" << entry << "is a link: not followed";
    const std::optional<QVariantMap> request
        = requestRead == Reading::read ? dictionaryOf(bytes) : std::optional<QVariantMap>();
    if (!request || request->value(kItems).typeId() != QMetaType::QVariantList)
        return std::nullopt;
    Import import;
    import.sender = request->value(kSender).toString();
    for (const QVariant &item : request->value(kItems).toList()) {
        if (item.typeId() != QMetaType::QByteArray)
            return std::nullopt;
        import.items.append(item.toByteArray());
    }
    if (import.items.isEmpty())
        return std::nullopt;

    // No progress yet (or none readable, which a whole write never leaves): from the start.
    const Reading progressRead = readList(progressPath(entry), kMaximumProgressBytes, bytes);
    if (progressRead == Reading::link) {
        // Only another program of the user's could have put it there. It tells nothing of how far
        // the import got, and the next progress must not be written where it leads: the link goes
        // (unlinking drops the name, never what it names) and the import starts over.
        qCWarning(lcJournal).noquote() << "the progress of import" << entry
                                       << "is a link: not followed, removed; the import starts over";
        ::unlink(QFile::encodeName(progressPath(entry)).constData());
    }
    if (const std::optional<QVariantMap> progress
        = progressRead == Reading::read ? dictionaryOf(bytes) : std::optional<QVariantMap>()) {
        const std::optional<QStringList> imported = stringList(progress->value(kImported));
        const std::optional<QStringList> refusals = stringList(progress->value(kRefusals));
        if (imported && refusals) {
            import.progress.done = qMin(count(progress->value(kDone)), int(import.items.size() - 1));
            import.progress.imported = *imported;
            import.progress.refusals = *refusals;
            import.progress.starts = count(progress->value(kStarts));
        }
    }
    return import;
}

void ImportJournal::sweep() const
{
    const QDir folder(m_folder);
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString path = folder.filePath(name);
        const QRegularExpressionMatch match = entryPattern().match(name);
        const bool orphanProgress = match.hasMatch() && match.captured(2) == QStringLiteral("progress")
            && !QFileInfo::exists(requestPath(match.captured(1)));
        // A link goes as a name; what it points to is never touched.
        if ((orphanProgress || temporaryPattern().match(name).hasMatch()) && isFileOrLinkNoFollow(path))
            QFile::remove(path);
    }
}

} // namespace tarnik
