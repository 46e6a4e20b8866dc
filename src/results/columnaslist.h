// The list of column definitions that the program shares: every results
// window, table, map and chart reads its columns from one such list.
//
// Owns the collection of definitions; references the emblem image list
// (Images), which it forgets when that list is destroyed.  While stored
// definitions are being read the list is "loading" (see TLoadingScope), which
// relaxes the checks that depend on the order properties are set in.
// Lookups answer null when nothing matches; positions outside the list throw
// EListError.
#pragma once

#include "columnas.h"

#include <QObject>
#include <QPointer>

namespace vm {

class TRSLVColumnasList {
public:
    TRSLVColumnasList() : columnas_(this) {}
    TRSLVColumnasList(const TRSLVColumnasList&) = delete;
    TRSLVColumnasList& operator=(const TRSLVColumnasList&) = delete;

    TRSLVColumnas& RSLVColumnas() { return columnas_; }
    const TRSLVColumnas& RSLVColumnas() const { return columnas_; }
    int ColumnCount() const { return columnas_.Count(); }

    // The emblem pictures, indexed by a definition's ImageIndex.
    QObject* Images() const { return images_; }
    void SetImages(QObject* images) { images_ = images; }

    bool IsLoading() const { return loading_; }

    // Appends one member-sum definition for every common candidacy.
    void CreateCandComSumItems();

    TRSLVColumnasItem& GetRSLVColumnasByIndex(int idx) const { return columnas_.Items(idx); }
    // Nombre, ignoring letter case.
    TRSLVColumnasItem* GetRSLVColumnasByName(const QString& aName) const;
    // FieldName as read back (with its fallback), ignoring letter case.
    TRSLVColumnasItem* GetRSLVColumnasByFieldName(const QString& aFieldName) const;

    // Marks the list as loading for the lifetime of the scope.
    class TLoadingScope {
    public:
        explicit TLoadingScope(TRSLVColumnasList& list) : list_(list), previous_(list.loading_) {
            list_.loading_ = true;
        }
        ~TLoadingScope() { list_.loading_ = previous_; }
        TLoadingScope(const TLoadingScope&) = delete;
        TLoadingScope& operator=(const TLoadingScope&) = delete;

    private:
        TRSLVColumnasList& list_;
        bool previous_;
    };

private:
    TRSLVColumnas columnas_;
    QPointer<QObject> images_;
    bool loading_ = false;
};

} // namespace vm
