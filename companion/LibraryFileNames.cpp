/*
 * Builds library file names from titles so that they cannot leave their folder or become hidden,
 * accepts only short ASCII extensions, and claims a free numbered name for a finished partial
 * file. safeBaseName cleans the title first, then the fallback, and finally uses "Untitled".
 * moveIntoPlace tries "name", "name 2" and so on up to 9999, and stops at the first failure that
 * is not a taken name.
 */
#include "LibraryFileNames.h"

#include <QFile>
#include <cerrno>

namespace tarnik::LibraryFileNames {

namespace {

// Room for " 9999" and an extension within the usual 255-byte name limit.
constexpr qsizetype kMaximumBaseNameBytes = 160;
// Names go up to "<base> 9999.<ext>", and after that moveIntoPlace gives up.
constexpr int kMaximumNumber = 9999;

QString cleaned(const QString &text)
{
    QString name;
    name.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control
            || c.category() == QChar::Other_Format || c == QChar(QChar::LineSeparator)
            || c == QChar(QChar::ParagraphSeparator))
            name.append(QLatin1Char('_'));
        else
            name.append(c);
    }
    name = name.trimmed();
    // No hidden files, and so no "." or ".." either.
    while (name.startsWith(QLatin1Char('.')))
        name = name.mid(1).trimmed();
    // Dots inside the name can still pair up, for example "a..b" becomes "a_b".
    name.replace(QStringLiteral(".."), QStringLiteral("_"));

    // Cut on a character boundary, never inside a surrogate pair.
    while (name.toUtf8().size() > kMaximumBaseNameBytes) {
        name.chop(1);
        // Chopping one unit can leave a lone high surrogate at the end, so it goes too and the
        // pair never splits.
        if (!name.isEmpty() && name.back().isHighSurrogate())
            name.chop(1);
    }
    // Cutting the name short can expose trailing blanks, so they are trimmed again.
    return name.trimmed();
}

} // namespace

QString safeBaseName(const QString &title, const QString &fallback)
{
    QString name = cleaned(title);
    if (name.isEmpty())
        name = cleaned(fallback);
    return name.isEmpty() ? QStringLiteral("Untitled") : name;
}

QString safeExtension(const QString &extension)
{
    if (extension.isEmpty() || extension.size() > 8)
        return {};
    for (const QChar c : extension) {
        // isLetterOrNumber alone would accept non-ASCII letters, so "MP4" passes as "mp4" while
        // "mp4é" or "m-4" gives an empty result.
        if (c.unicode() > 0x7F || !c.isLetterOrNumber())
            return {};
    }
    return extension.toLower();
}

std::optional<QString> moveIntoPlace(
    PartialFiles::PartialFile &file, const QString &folder, const QString &baseName, const QString &extension)
{
    const QString suffix = extension.isEmpty() ? QString() : QString(QLatin1Char('.') + extension);
    for (int number = 1; number <= kMaximumNumber; ++number) {
        const QString name = number == 1 ? QString(baseName + suffix)
                                         : QString(baseName + QLatin1Char(' ') + QString::number(number) + suffix);
        const QString path = folder + QLatin1Char('/') + name;
        if (file.moveTo(path, PartialFiles::PartialFile::Existing::keep))
            return path;
        // Only a taken name (EEXIST) moves on to the next number, and any other errno after a
        // failed move ends the search.
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace tarnik::LibraryFileNames
