// TClientDatasetFactory: the table cache.
//
// Each election table is read from the table folder (db beside the
// executable, unless set otherwise) on its first request and kept, open,
// until the cache is freed; every later request for the same file name, in
// any letter case, gets the same dataset.  The cache owns the datasets.
//
// Failure: a name that would leave the table folder, a missing file or an
// unreadable table throws (EFOpenError, or the container's or the packet's
// own error) and caches nothing, so the next request tries again.  A table
// that cannot be read keeps its error's message, with the file's name (from
// the executable's folder, or in full outside it) on a line of its own below
// it.  Tables in the folder are read without a password.
#pragma once

#include "superclientdataset.h"

#include <QString>

#include <memory>
#include <vector>

namespace vm {

class TClientDatasetFactory {
public:
    TClientDatasetFactory() = default;
    TClientDatasetFactory(const TClientDatasetFactory&) = delete;
    TClientDatasetFactory& operator=(const TClientDatasetFactory&) = delete;

    // The loaded dataset of a table file, read on first use.
    TSuperClientDataSet& GetClientDataSet(const QString& sourceFileName);

    // The folder tables are read from; db of the current atlas by default.
    QString Folder() const;
    void SetFolder(const QString& folder) { FFolder = folder; }

    int Count() const { return int(FEntries.size()); }
    const QString& Names(int i) const { return FEntries.at(size_t(i)).name; }
    // Frees every dataset (callers must hold none of them any more).
    void Clear() { FEntries.clear(); }

private:
    struct Entry {
        QString name; // as the first caller gave it
        std::unique_ptr<TSuperClientDataSet> dataSet;
    };
    QString FilePath(const QString& sourceFileName) const;

    QString FFolder;
    std::vector<Entry> FEntries;
};

// The one cache of the program, made on first use and freed at its end.
TClientDatasetFactory& ClientDatasetFactory();

} // namespace vm
