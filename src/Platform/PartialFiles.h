#pragma once

#include <QString>
#include <optional>
#include <sys/types.h>

namespace tarnik::PartialFiles {

// Files being written beside their final place (an export, a conversion, an import) until they
// are complete and moved to it. Each gets a hidden name no finished file has,
// ".<base>.tarnik-partial-<13 letters or digits>.<extension of the target>", and a record in the
// app's data folder naming it and the process that writes it. A process that is killed leaves
// both behind; removeLeftovers(), at the next start, removes exactly those files: recorded, still
// named so, regular files, written by a process that has ended. Nothing else is ever touched.
//
// The folder may be one that other users can write to (a shared music folder): the file is
// created there exclusively, never through a link, for its owner alone, and is then only ever
// reached through the descriptor that created it. Its name serves to find it after a kill and to
// move it; what lands at the final name is this very file, whatever happened to the partial name.
// The folder itself is opened once, when the file is created, and every later step (the move,
// the replacement, the removal) is made relative to that descriptor: a folder renamed away and
// replaced by a link meanwhile redirects nothing, the file lands in the folder it was made in. A
// record goes only once its file has, so a file that could not be removed is swept later.
//
// Not copyable; movable. One thread at a time per file; the functions are safe from any thread
// and from several processes at once.
class PartialFile
{
public:
    enum class Existing {
        keep, // moveTo() fails with EEXIST when the name is taken
        replace, // moveTo() replaces what has the name (a file, or a link itself, never its target)
    };

    PartialFile(PartialFile &&other) noexcept;
    PartialFile &operator=(PartialFile &&other) noexcept;
    PartialFile(const PartialFile &) = delete;
    PartialFile &operator=(const PartialFile &) = delete;
    // A file that was not moved into place is removed (when its name still holds it) and forgotten.
    ~PartialFile();

    const QString &path() const { return m_path; }
    int descriptor() const { return m_fd; }

    // A name that opens this very file, for libraries that only take names. Never the partial
    // name, which someone else may have replaced meanwhile.
    QString descriptorPath() const;

    // Whether the disk the file is on has no room left, or had none for what copyContentsOf() was
    // to copy: after a failed write, it tells a full disk from other failures.
    bool isOnFullDisk() const;

    // Gives the file `mode`'s permission bits (0600 until then), less the process's umask.
    bool setPermissions(mode_t mode);
    // Readable by whoever may read the file it was made from, and by no one else: that file's read
    // and write bits (the owner's always), less the umask. A private recording stays private in
    // its copy, whatever folder the copy lands in.
    bool takePermissionsOf(unsigned sourcePermissions);

    // Fills this file, still empty, with the whole of the open regular file `source`: a reflink
    // where the file system shares blocks, else a copy of its data inside the kernel, else reads
    // and writes. The holes of a sparse file stay holes in the copy. Data that cannot fit in the
    // room left on the disk is refused before anything is written (false, errno ENOSPC).
    bool copyContentsOf(int source);

    // Puts the written file at `destination`, a name in the folder the file was made in (the same
    // folder path as create() was given; any other folder fails with EXDEV). The name is looked up
    // in the folder opened then, never through the path again, and a link at the destination is
    // never followed. False with errno set when it cannot; the file then stays partial.
    bool moveTo(const QString &destination, Existing existing);

private:
    friend std::optional<PartialFile> create(const QString &target, int folderOfTarget);
    // As create(), in the folder of `target` already open as `folderOfTarget` (one of the app's own
    // folders, reached without following a link: see OwnFolder), which the file keeps a descriptor of.
    std::optional<PartialFile> create(const QString &target, int folderOfTarget);
    PartialFile(int folderFd, int fd, QString path);
    bool nameStillHoldsFile() const;
    // Drops the partial name when it still holds this file; whether nothing of ours is left there.
    bool removePartialName() const;
    void close();
    void discard();

    int m_folderFd = -1; // the folder the file was made in, opened once
    int m_fd = -1;
    bool m_refusedForRoom = false;
    QString m_path;
    QByteArray m_name; // the partial name inside that folder
};

// Creates a new empty partial file in the folder of `target` (0600, exclusively, never through a
// link), records it and returns it; no value (errno set) when the folder cannot be written. A
// target that is itself a partial file gives a sibling named after the same final file, not a
// longer name.
std::optional<PartialFile> create(const QString &target);
// As create(), in the folder of `target` already open as `folderOfTarget` (one of the app's own
// folders, reached without following a link: see OwnFolder), which the file keeps a descriptor of.
std::optional<PartialFile> create(const QString &target, int folderOfTarget);

// Removes what ended processes left behind (see above) and their records; the count removed.
// The records are read as OwnFolder reads: a link, a FIFO or a folder among them is no record of
// ours, is neither followed nor waited on, and goes. It reads and removes files: call it off the
// GUI thread.
int removeLeftovers();

// Whether a file name has the form of a partial file's name.
bool isPartialName(const QString &fileName);

// The folder of the records (tests look into it).
QString recordsFolder();

// The process's umask, read without changing it.
mode_t currentUmask();

} // namespace tarnik::PartialFiles
