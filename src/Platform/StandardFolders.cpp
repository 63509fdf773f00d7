/*
 * Returns the app's documents, cache and temporary folder paths. Each folder is first opened
 * through OwnFolder::openOwn in its making mode, so a missing folder is created, and the
 * descriptor is closed at once. The path comes back whether or not that opening succeeded, so
 * callers still have to handle a folder that does not exist.
 */
#include "Platform/StandardFolders.h"

#include "Platform/OwnFolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnik::StandardFolders {

namespace {

// Made where missing, never through a link (see OwnFolder): the folders are the app's own.
QString ensured(const QString &path)
{
    const OwnFolder::Opened made = OwnFolder::openOwn(path, OwnFolder::Making::make, 0777);
    if (made.isOpen())
        ::close(made.fd);
    return path;
}

} // namespace

QString documentsDirectory()
{
    return ensured(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Documents"));
}

QString cachesDirectory()
{
    return ensured(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
}

QString temporaryDirectory()
{
    // The caches folder is ensured first, so the tmp folder's parent has been made before tmp
    // itself is made inside it.
    return ensured(cachesDirectory() + QStringLiteral("/tmp")) + QLatin1Char('/');
}

bool isPrivateFolder(const QString &folder)
{
    struct stat info = {};
    // lstat describes a link itself rather than its target, so a link to a folder fails S_ISDIR;
    // an empty path is refused before any system call.
    return !folder.isEmpty() && ::lstat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace tarnik::StandardFolders
