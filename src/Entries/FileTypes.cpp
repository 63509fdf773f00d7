#include "Entries/FileTypes.h"

#include "App/PathExtension.h"
#include "App/Preferences.h"
#include "Entries/EntryImages.h"
#include "Platform/ParsedFileCache.h"
#include "Platform/PropertyList.h"

#include <QBuffer>
#include <QFile>
#include <QSet>
#include <memory>
#include <vector>

namespace tarnik::FileTypes {

namespace {

const QString kUnknown = QStringLiteral("unknown");

// The table as read from its file: its groups in the dictionary's order.
struct Group
{
    QSet<QString> extensions;
    QString icon; // empty when missing, not a text or empty
};

struct Table
{
    bool readable = false;
    std::vector<Group> groups;
};

Table readTable(const QString &tablePath)
{
    Table table;
    const std::optional<QVariantMap> root = PropertyList::readDictionary(tablePath);
    if (!root)
        return table;
    table.readable = true;
    for (auto it = root->cbegin(); it != root->cend(); ++it) {
        if (it.value().typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap group = it.value().toMap();
        const QVariant extensions = group.value(QStringLiteral("extensions"));
        if (extensions.typeId() != QMetaType::QVariantList)
            continue;
        Group parsed;
        for (const QVariant &listed : extensions.toList()) {
            if (listed.typeId() == QMetaType::QString)
                parsed.extensions.insert(listed.toString());
        }
        const QVariant icon = group.value(QStringLiteral("icon"));
        if (icon.typeId() == QMetaType::QString)
            parsed.icon = icon.toString();
        table.groups.push_back(std::move(parsed));
    }
    return table;
}

// Parsing the table costs far more than a row's other work, and rows ask twice each. The parsed
// table is kept per file and used while the file's version is unchanged, so every call still
// answers from the table as it is on disk.
std::shared_ptr<const Table> table(const QString &tablePath)
{
    static ParsedFileCache<std::shared_ptr<const Table>> tables(
        [](const QString &path) { return std::make_shared<const Table>(readTable(path)); });
    return tables.value(tablePath);
}

// Visits the groups for a lower-cased extension: whether any group lists it, and the icon of the
// first listing group that names a non-empty icon.
struct Lookup
{
    bool listed = false;
    QString icon;
};

Lookup lookUp(const QString &extension, const QString &tablePath)
{
    Lookup result;
    const std::shared_ptr<const Table> groups = table(tablePath);
    for (const Group &group : groups->groups) {
        if (!group.extensions.contains(extension))
            continue;
        result.listed = true;
        if (!group.icon.isEmpty()) {
            result.icon = group.icon;
            return result;
        }
    }
    return result;
}

QString lowerExtension(const QString &path)
{
    return PathExtension(path).pathExtension().toLower();
}

} // namespace

QString iconName(const QString &path)
{
    return iconName(path, Preferences::fileTypesPath());
}

QString iconName(const QString &path, const QString &tablePath)
{
    const QString extension = lowerExtension(path);
    if (extension.isEmpty())
        return kUnknown;
    const Lookup found = lookUp(extension, tablePath);
    return found.icon.isEmpty() ? kUnknown : found.icon;
}

QImage icon(const QString &path, int pixelSize)
{
    return icon(path, Preferences::fileTypesPath(), pixelSize);
}

QImage icon(const QString &path, const QString &tablePath, int pixelSize)
{
    const QImage image = EntryImages::named(iconName(path, tablePath), pixelSize);
    return image.isNull() ? EntryImages::named(kUnknown, pixelSize) : image;
}

std::optional<QByteArray> iconData(const QString &path, int pixelSize)
{
    const QImage image = icon(path, pixelSize);
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes;
}

QString deletingSupportedPathExtension(const QString &path)
{
    return deletingSupportedPathExtension(path, Preferences::fileTypesPath());
}

QString deletingSupportedPathExtension(const QString &path, const QString &tablePath)
{
    const QString extension = lowerExtension(path);
    if (extension.isEmpty())
        return path;
    if (!lookUp(extension, tablePath).listed)
        return path;
    return PathExtension(path).deletingPathExtension();
}

} // namespace tarnik::FileTypes
