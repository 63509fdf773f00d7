#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <sys/types.h>

namespace tarnik::OwnFolder {

// The folders the app and the companion keep their records in (the partial files' records, the
// imports under way) and the records in them, read at every start. Whatever another program of
// the user's put there must neither stop a start nor lead the clean-up elsewhere:
//  - a folder is reached through a descriptor opened without following a link; a link (or any
//    other thing) found where the folder belongs is removed, as a name, never what it names, and
//    a folder made in its place;
//  - a record is looked at and opened without following a link and without blocking (a FIFO,
//    a device or a socket is never opened for reading), and checked to be a regular file
//    through the descriptor it is read from;
//  - everything else is done relative to the folder's descriptor, and what is removed is removed
//    inside that folder alone (a folder with all it holds, never following a link in it).
// Safe from any thread.

// Opens the folder at `path` (made with `mode` when missing, its parents as needed) for
// listing and for the calls below; -1 with errno set when it cannot. The caller closes it.
int open(const QString &path, mode_t mode);

// Opens the folder at `path` as open() does, but never makes, replaces or removes anything:
// -1 (errno ENOENT, ELOOP or ENOTDIR among others) when no folder of ours is there.
int openExisting(const QString &path);

// The names in the folder, "." and ".." left out.
QByteArrayList names(int folderFd);

// What is at `name` in the folder, never following a link.
enum class Kind { missing, regular, link, folder, other, failed };
Kind kindOf(int folderFd, const QByteArray &name);

// Removes `name` from the folder whatever it is: a file, a link (never what it names), a FIFO, or
// a folder with everything in it (links in it removed as names). True once nothing has the name.
bool remove(int folderFd, const QByteArray &name);

enum class Reading { read, missing, link, notRegular, failed };

// Reads the regular file `name` of the folder whole into `bytes`: failed when it holds more than
// `maximumBytes` (at most one byte more is ever read, whatever size it claims).
Reading read(int folderFd, const QByteArray &name, qint64 maximumBytes, QByteArray &bytes);

} // namespace tarnik::OwnFolder
