/*
 * Keeps a cursor's index definitions and bumps a version on every change, so an owner can notice
 * changes. Add refuses a second name, ignoring letter case; Update, Delete and Clear change the
 * list without that check.
 */
#include "indexdefs.h"

#include "dataseterrors.h"

namespace vm {

void TIndexDefs::Add(const TIndexDef& def) {
    // An empty name never counts as a duplicate, so several unnamed indexes may coexist.
    if (IndexOf(def.Name) >= 0 && !def.Name.isEmpty())
        throw EDatabaseError(QStringLiteral("Duplicate index name \"%1\"").arg(def.Name));
    items_.push_back(def);
    ++version_;
}

void TIndexDefs::Add(const QString& name, const QString& fields, unsigned options,
                     int groupingLevel) {
    TIndexDef def;
    def.Name = name;
    def.Fields = fields;
    def.Options = options;
    def.GroupingLevel = groupingLevel;
    Add(def);
}

void TIndexDefs::Update(int i, const TIndexDef& def) {
    // at() throws for a position outside the list.
    items_.at(size_t(i)) = def;
    ++version_;
}

void TIndexDefs::Delete(int i) {
    items_.erase(items_.begin() + i);
    ++version_;
}

void TIndexDefs::Clear() {
    items_.clear();
    ++version_;
}

int TIndexDefs::IndexOf(const QString& name) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].Name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

const TIndexDef* TIndexDefs::Find(const QString& name) const {
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &items_[size_t(i)];
}

QStringList SplitFieldNames(const QString& names) {
    // "A;;B " gives ["A", "B"], since blank parts are dropped after trimming.
    QStringList out;
    for (const QString& part : names.split(u';')) {
        const QString t = part.trimmed();
        if (!t.isEmpty()) out << t;
    }
    return out;
}

} // namespace vm
