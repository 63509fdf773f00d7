#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <functional>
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
// The same holds for every folder the app and the companion empty, sweep or write into (the
// documents folder and all in it, the settings, the inbox, the cache): each is reached from a base
// folder the user set up (the XDG data, cache and config folders, the device home; failing those,
// the folder that holds it), which is opened as it is, and every folder below that base is opened
// without following a link. A link on the way is removed as a name, never what it names, and a
// real folder made there; anything else that is no folder (a file, a FIFO) may be someone's and
// stays: the folder cannot be used, and the caller says so.
// Safe from any thread.

// Opens the record folder at `path` (made with `mode` when missing, its parents as needed) for
// listing and for the calls below; -1 with errno set when it cannot. The caller closes it.
// Whatever is in the record folder's own place (a link, a file, a FIFO) goes.
int open(const QString &path, mode_t mode);

// One of the app's own folders, opened as above.
struct Opened
{
    int fd = -1; // the folder, for the calls below; the caller closes it
    int error = 0; // errno when fd is -1: ENOENT missing (not made), ENOTDIR blocked, ...
    QString blocked; // with ENOTDIR: the path of what is no folder (a file, a FIFO) where one belongs
    QString blockedKind; // "a file" or "a FIFO, a socket or a device", for a message
    bool isOpen() const { return fd >= 0; }
};

enum class Making { existing, make };

// Opens the app's own folder at `path`. With Making::make, what is missing on the way is made
// (`mode`), and a link on the way is replaced by a real folder; with Making::existing nothing is
// made, replaced or removed, and a link on the way makes it fail (ELOOP).
Opened openOwn(const QString &path, Making making, mode_t mode = 0700);

// As openOwn(), for `path` inside the app's own folder `ancestor` (itself reached as openOwn()
// reaches it): every folder below `ancestor` is opened without following a link, whichever base
// folder it lies in. An empty `ancestor`, or one `path` is not inside, is openOwn(path).
Opened openOwnBelow(const QString &ancestor, const QString &path, Making making, mode_t mode = 0700);

// As openOwn(), for `relative` (folders separated by "/") below the folder `baseFd`, itself
// already one of the app's own.
Opened openOwnAt(int baseFd, const QString &basePath, const QString &relative, Making making, mode_t mode = 0700);

// Puts `bytes` in the folder under `name`, whole or not at all: written to a temporary file beside
// it ("<name>.XXXXXX", never through a link, never over anything), flushed, then renamed over the
// name, which replaces a link there as a name (never what it names). A file that is replaced
// keeps its permissions. False (errno set) when it could not; nothing is left behind then.
bool writeFile(int folderFd, const QString &name, const QByteArray &bytes);

// Removes `path`, which must lie inside the app's own folder `folder` (by its name: "..", and
// anything outside, are refused), whatever it is: a file, a link (never what it names) or a
// folder with all it holds. Every folder on the way is reached as openOwn() reaches it, without
// making or replacing anything: a link on the way removes nothing. True once nothing has the name.
bool removeInside(const QString &folder, const QString &path);

// As removeInside(), for `path` that is one of the app's own folders: a folder there goes with all
// it holds, a link in its place as a name (never what it names). Anything else there (a file, a
// FIFO) may be someone's and stays: the result then says what is in the way (ENOTDIR, `blocked`),
// as it does when something that is no folder is in the place of a folder on the way. fd is never
// open; error is 0 once nothing has the name.
Opened removeFolderInside(const QString &folder, const QString &path);

// Removes everything in the folder but the names `keep` accepts, never following a link; false
// (errno set) when something could not be removed.
bool removeContents(int folderFd, const std::function<bool(const QByteArray &name)> &keep = {});

// Opens the folder at `path` as open() does, but never makes, replaces or removes anything:
// -1 (errno ENOENT, ELOOP or ENOTDIR among others) when no folder of ours is there, or a link
// is on the way to it.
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
