// Replacing files whole: new files take the place of the earlier files of
// the same names all at once or not at all, and a file that may not be
// replaced (read-only, a folder, another user's in a shared folder) is
// refused before anything changes.
//
// TStagedFiles owns a hidden staging folder beside the targets
// (".velmarin-<pid>-XXXXXX").  A writer makes each new file at Path(name)
// and calls Commit(), which checks every target with CheckReplaceable first,
// keeps each earlier target as a hard link inside the staging folder, and
// renames the new files into place; when one rename fails, the earlier
// files are put back and the new ones removed.  Without Commit, and after
// it, the staging folder is removed with everything in it.
//
// A process killed on the way cannot remove its folder.  The next
// TStagedFiles made in the same folder finds it by its dead process id and
// removes it, after putting the earlier files back when the process died
// while replacing them; so the targets are always either all old or, once
// Commit has returned, all new.
//
// Failure: EFCreateError with a message that names the file.
#pragma once

#include <QString>
#include <QStringList>

namespace vm {

// Throws EFCreateError when `target` exists and must not be replaced: it is
// not a regular file, it is read-only (no write permission at all, even for
// the super-user), or the folder keeps it from being renamed over.  A target
// that does not exist yet passes.
void CheckReplaceable(const QString& target);

class TStagedFiles {
public:
    // `folder` is where the targets live; it must exist.
    explicit TStagedFiles(const QString& folder);
    ~TStagedFiles();
    TStagedFiles(const TStagedFiles&) = delete;
    TStagedFiles& operator=(const TStagedFiles&) = delete;

    // Where the new file that will become folder/name is written.
    QString Path(const QString& name) const;
    // The target that Path(name) becomes.
    QString Target(const QString& name) const;
    // Moves every file written into the staging folder over its target,
    // all or none.  Answers the names moved.
    QStringList Commit();

    // Removes the staging folders that dead processes left in `folder`,
    // restoring their earlier files first (TStagedFiles does it on
    // construction).
    static void SweepStale(const QString& folder);

private:
    QString folder_;
    QString staging_;
};

} // namespace vm
