#include "Platform/StandardFolders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnik::StandardFolders {

namespace {

QString ensured(const QString &path)
{
    QDir().mkpath(path);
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
    return ensured(cachesDirectory() + QStringLiteral("/tmp")) + QLatin1Char('/');
}

bool isPrivateFolder(const QString &folder)
{
    struct stat info = {};
    return !folder.isEmpty() && ::lstat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace tarnik::StandardFolders
