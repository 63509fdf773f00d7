#include "ImportJournal.h"

#include "Platform/PropertyList.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// The names PropertyList::write gives its temporaries before they take an entry's name.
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

bool isRegularFileNoFollow(const QString &path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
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
        if (QFileInfo::exists(requestPath(entry)) || QFileInfo::exists(progressPath(entry)))
            continue;
        if (!PropertyList::write(requestPath(entry), QVariantMap { { kSender, sender }, { kItems, list } }))
            return std::nullopt;
        syncFolder();
        return entry;
    }
    return std::nullopt;
}

bool ImportJournal::setProgress(const QString &entry, const Progress &progress) const
{
    const bool written = PropertyList::write(progressPath(entry),
        QVariantMap {
            { kDone, qint64(progress.done) },
            { kImported, progress.imported },
            { kRefusals, progress.refusals },
            { kStarts, qint64(progress.starts) },
        });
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
    const std::optional<QVariantMap> request = PropertyList::readDictionary(requestPath(entry), maximumBytes);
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
    if (const std::optional<QVariantMap> progress
        = PropertyList::readDictionary(progressPath(entry), kMaximumProgressBytes)) {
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
        if ((orphanProgress || temporaryPattern().match(name).hasMatch()) && isRegularFileNoFollow(path))
            QFile::remove(path);
    }
}

} // namespace tarnik
