/*
 * Takes a file's identity and times from one stat call into a FileState, and round-trips it
 * through a JSON object whose numbers are all decimal strings; fromJson accepts exactly what
 * jsonObject writes.
 */
#include "Platform/FileState.h"

#include <QFile>
#include <QJsonValue>
#include <sys/stat.h>

namespace tarnik {

namespace {

// Only a JSON string counts, so a field stored as a JSON number is rejected, and text that does
// not parse as a whole number gives none.
std::optional<quint64> unsignedText(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    bool ok = false;
    const quint64 number = value.toString().toULongLong(&ok);
    return ok ? std::optional<quint64>(number) : std::nullopt;
}

std::optional<qint64> signedText(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    bool ok = false;
    const qint64 number = value.toString().toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

} // namespace

std::optional<FileState> FileState::of(const QString &path)
{
    struct stat info;
    // An empty path fails before any stat call; any stat failure, not only a missing file, gives
    // none.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return fromStat(info);
}

FileState FileState::fromStat(const struct stat &info)
{
    FileState state;
    state.device = quint64(info.st_dev);
    state.inode = quint64(info.st_ino);
    state.size = qint64(info.st_size);
    // Seconds and nanoseconds merge into one count, e.g. tv_sec 2 and tv_nsec 5 give 2000000005.
    state.modified = qint64(info.st_mtim.tv_sec) * 1'000'000'000 + qint64(info.st_mtim.tv_nsec);
    state.changed = qint64(info.st_ctim.tv_sec) * 1'000'000'000 + qint64(info.st_ctim.tv_nsec);
    return state;
}

QJsonObject FileState::jsonObject() const
{
    return QJsonObject {
        { QStringLiteral("device"), QString::number(device) },
        { QStringLiteral("inode"), QString::number(inode) },
        { QStringLiteral("size"), QString::number(size) },
        { QStringLiteral("modified"), QString::number(modified) },
        { QStringLiteral("changed"), QString::number(changed) },
    };
}

std::optional<FileState> FileState::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<quint64> device = unsignedText(object.value(QStringLiteral("device")));
    const std::optional<quint64> inode = unsignedText(object.value(QStringLiteral("inode")));
    const std::optional<qint64> size = signedText(object.value(QStringLiteral("size")));
    const std::optional<qint64> modified = signedText(object.value(QStringLiteral("modified")));
    const std::optional<qint64> changed = signedText(object.value(QStringLiteral("changed")));
    // One missing or malformed field rejects the whole object, so a partly read record never
    // yields a state that could match a file.
    if (!device || !inode || !size || !modified || !changed)
        return std::nullopt;
    return FileState { *device, *inode, *size, *modified, *changed };
}

} // namespace tarnik
