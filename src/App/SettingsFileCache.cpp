/*
 * Shares one process-wide cache of parsed settings dictionaries, keyed by file path and filled by
 * PropertyList::readDictionary; invalidate hands a path on to that cache's own invalidate.
 */
#include "App/SettingsFileCache.h"

#include "Platform/ParsedFileCache.h"
#include "Platform/PropertyList.h"

namespace tarnik {

namespace {

ParsedFileCache<std::optional<QVariantMap>> &settingsFiles()
{
    // A function-local static, built once on first use with thread-safe initialisation; the cached
    // type is optional, so a file that yields no dictionary is held as no value.
    static ParsedFileCache<std::optional<QVariantMap>> once(
        [](const QString &path) { return PropertyList::readDictionary(path); });
    return once;
}

} // namespace

std::optional<QVariantMap> SettingsFileCache::dictionary(const QString &path)
{
    return settingsFiles().value(path);
}

void SettingsFileCache::invalidate(const QString &path)
{
    settingsFiles().invalidate(path);
}

} // namespace tarnik
