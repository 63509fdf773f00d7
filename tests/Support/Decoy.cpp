/*
 * Builds a folder of sample files, records what it held, and can put a symlink to it where an app
 * folder would go, so tests compare contents() with original() afterwards.
 */
#include "Support/Decoy.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace tarnik::test {

namespace {

// Parents are made first so names with subfolders, such as sub/deep.txt, can be written; a failed
// folder, open or short write returns false.
bool write(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

Decoy::Decoy(QString folder, const QStringList &alsoNamed)
    : m_folder(std::move(folder))
{
    QStringList names { QStringLiteral("notes.txt"), QStringLiteral("photo.jpg"), QStringLiteral("sub/deep.txt") };
    names += alsoNamed;
    m_made = QDir().mkpath(m_folder);
    for (const QString &name : std::as_const(names))
        m_made = write(m_folder + QLatin1Char('/') + name, "the person's own " + name.toUtf8()) && m_made;
    m_original = contents();
}

bool Decoy::linkFrom(const QString &where) const
{
    const QFileInfo info(where);
    // Only a real folder is removed with its contents; a link, even to a folder, is just unlinked,
    // so an earlier link never has its target emptied.
    if (info.isDir() && !info.isSymLink())
        QDir(where).removeRecursively();
    else
        QFile::remove(where);
    return QDir().mkpath(info.path()) && QFile::link(m_folder, where);
}

QMap<QString, QByteArray> Decoy::contents() const
{
    QMap<QString, QByteArray> found;
    QDirIterator it(
        m_folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(m_folder).relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            // Folders get a marker entry, so an emptied or removed folder also shows as a change.
            found.insert(relative, "<folder>");
            continue;
        }
        QFile file(path);
        found.insert(relative, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
    }
    return found;
}

} // namespace tarnik::test
