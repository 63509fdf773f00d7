#include "ImportJournal.h"

#include "Platform/OwnFolder.h"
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

int ImportJournal::openFolder() const
{
    // The requests name the user's files and carry their artwork: nobody else reads them. A link
    // in the folder's place leads nowhere (see OwnFolder).
    return OwnFolder::open(m_folder, 0700);
}

void ImportJournal::syncFolder(int folderFd)
{
    // The renames that put the lists in place last only once the folder is on the disk.
    ::fsync(folderFd);
}

std::optional<QString> ImportJournal::add(const QByteArrayList &items, const QString &sender) const
{
    const int folderFd = openFolder();
    if (folderFd < 0)
        return std::nullopt;
    QVariantList list;
    for (const QByteArray &item : items)
        list.append(item);
    const QString time = QString::number(QDateTime::currentMSecsSinceEpoch()).rightJustified(15, u'0');
    std::optional<QString> added;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString entry
            = time + QLatin1Char('-') + QString::number(entryCount.fetch_add(1) % 1000000).rightJustified(6, u'0');
        if (OwnFolder::kindOf(folderFd, QFile::encodeName(entry + kRequestSuffix)) != OwnFolder::Kind::missing
            || OwnFolder::kindOf(folderFd, QFile::encodeName(entry + kProgressSuffix)) != OwnFolder::Kind::missing)
            continue;
        if (!writeList(requestPath(entry), QVariantMap { { kSender, sender }, { kItems, list } },
                PartialFiles::PartialFile::Existing::keep)) {
            if (errno == EEXIST)
                continue;
            break;
        }
        syncFolder(folderFd);
        added = entry;
        break;
    }
    ::close(folderFd);
    return added;
}

bool ImportJournal::setProgress(const QString &entry, const Progress &progress) const
{
    const int folderFd = openFolder();
    if (folderFd < 0)
        return false;
    // A progress is replaced as a name. A folder (or a FIFO, a socket) found there is no progress
    // of ours and would refuse the rename: it goes first, with what it holds, inside this folder.
    const QByteArray name = QFile::encodeName(entry + kProgressSuffix);
    if (const OwnFolder::Kind kind = OwnFolder::kindOf(folderFd, name);
        kind == OwnFolder::Kind::folder || kind == OwnFolder::Kind::other) {
        qCWarning(lcJournal).noquote() << "the progress of import" << entry << "is no file: removed";
        OwnFolder::remove(folderFd, name);
    }
    const bool written = writeList(progressPath(entry),
        QVariantMap {
            { kDone, qint64(progress.done) },
            { kImported, progress.imported },
            { kRefusals, progress.refusals },
            { kStarts, qint64(progress.starts) },
        },
        PartialFiles::PartialFile::Existing::replace);
    if (written)
        syncFolder(folderFd);
    ::close(folderFd);
    return written;
}

bool ImportJournal::remove(const QString &entry) const
{
    const int folderFd = OwnFolder::openExisting(m_folder);
    if (folderFd < 0)
        return errno == ENOENT;
    // The request first: a progress left alone is swept, a request left alone would be resumed.
    // Whatever either is (a folder in their place included), it goes from this folder alone.
    const bool removed = OwnFolder::remove(folderFd, QFile::encodeName(entry + kRequestSuffix));
    OwnFolder::remove(folderFd, QFile::encodeName(entry + kProgressSuffix));
    syncFolder(folderFd);
    ::close(folderFd);
    return removed;
}

QStringList ImportJournal::entries() const
{
    QStringList found;
    // A journal folder that is a link holds no entries of ours.
    const int folderFd = OwnFolder::openExisting(m_folder);
    if (folderFd < 0)
        return found;
    // Every request there, whatever it is: one that cannot be read is reported and forgotten as
    // it is resumed, never left for good.
    for (const QByteArray &name : OwnFolder::names(folderFd)) {
        const QRegularExpressionMatch match = entryPattern().match(QFile::decodeName(name));
        if (match.hasMatch() && match.captured(2) == QStringLiteral("import"))
            found.append(match.captured(1));
    }
    ::close(folderFd);
    found.sort();
    return found;
}

std::optional<ImportJournal::Import> ImportJournal::read(const QString &entry, qint64 maximumBytes) const
{
    const int folderFd = OwnFolder::openExisting(m_folder);
    if (folderFd < 0)
        return std::nullopt;
    const auto result = [folderFd](std::optional<Import> import) {
        ::close(folderFd);
        return import;
    };
    QByteArray bytes;
    const OwnFolder::Reading requestRead
        = OwnFolder::read(folderFd, QFile::encodeName(entry + kRequestSuffix), maximumBytes, bytes);
    if (requestRead == OwnFolder::Reading::link)
        qCWarning(lcJournal).noquote() << "the request of import" << entry << "is a link: not followed";
    else if (requestRead == OwnFolder::Reading::notRegular)
        qCWarning(lcJournal).noquote() << "the request of import" << entry << "is no file: not read";
    const std::optional<QVariantMap> request
        = requestRead == OwnFolder::Reading::read ? dictionaryOf(bytes) : std::optional<QVariantMap>();
    if (!request || request->value(kItems).typeId() != QMetaType::QVariantList)
        return result(std::nullopt);
    Import import;
    import.sender = request->value(kSender).toString();
    for (const QVariant &item : request->value(kItems).toList()) {
        if (item.typeId() != QMetaType::QByteArray)
            return result(std::nullopt);
        import.items.append(item.toByteArray());
    }
    if (import.items.isEmpty())
        return result(std::nullopt);

    // No progress yet (or none readable, which a whole write never leaves): from the start.
    const QByteArray progressName = QFile::encodeName(entry + kProgressSuffix);
    const OwnFolder::Reading progressRead = OwnFolder::read(folderFd, progressName, kMaximumProgressBytes, bytes);
    if (progressRead == OwnFolder::Reading::link || progressRead == OwnFolder::Reading::notRegular) {
        // Only another program of the user's could have put it there (a link, a FIFO, a folder).
        // It tells nothing of how far the import got, and the next progress must not be written
        // where it leads nor be refused by it: it goes (a link as a name, never what it names)
        // and the import starts over.
        qCWarning(lcJournal).noquote() << "the progress of import" << entry
                                       << "is no file: not followed, removed; the import starts over";
        OwnFolder::remove(folderFd, progressName);
    }
    if (const std::optional<QVariantMap> progress
        = progressRead == OwnFolder::Reading::read ? dictionaryOf(bytes) : std::optional<QVariantMap>()) {
        const std::optional<QStringList> imported = stringList(progress->value(kImported));
        const std::optional<QStringList> refusals = stringList(progress->value(kRefusals));
        if (imported && refusals) {
            import.progress.done = qMin(count(progress->value(kDone)), int(import.items.size() - 1));
            import.progress.imported = *imported;
            import.progress.refusals = *refusals;
            import.progress.starts = count(progress->value(kStarts));
        }
    }
    return result(import);
}

void ImportJournal::sweep() const
{
    // Nothing there, nothing to sweep; anything else in the folder's place is replaced by a folder
    // of ours, and what it leads to is never looked into.
    struct stat info = {};
    if (::lstat(QFile::encodeName(m_folder).constData(), &info) != 0)
        return;
    const int folderFd = openFolder();
    if (folderFd < 0)
        return;
    for (const QByteArray &name : OwnFolder::names(folderFd)) {
        const QString text = QFile::decodeName(name);
        const QRegularExpressionMatch match = entryPattern().match(text);
        const bool orphanProgress = match.hasMatch() && match.captured(2) == QStringLiteral("progress")
            && OwnFolder::kindOf(folderFd, QFile::encodeName(match.captured(1) + kRequestSuffix))
                == OwnFolder::Kind::missing;
        // Whatever it is (a link as a name, a folder with what it holds), inside this folder alone.
        if (orphanProgress || temporaryPattern().match(text).hasMatch())
            OwnFolder::remove(folderFd, name);
    }
    ::close(folderFd);
}

} // namespace tarnik
