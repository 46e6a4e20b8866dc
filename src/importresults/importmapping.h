// TImportMapping: a JSON file that overrides or completes the roles the
// import recognised in a results file's header, so that a layout it does
// not know can still be imported, and the same choices reused.
//
//   {"columns": [
//     {"header": "SECC", "role": "seccion"},
//     {"header": "PRI_PVEM", "role": "votos", "field": "C_PRI_PVEM",
//      "leader": "PRI", "others": ["PVEM"]},
//     {"header": "PVEM-PT-MORENA", "role": "votos", "members": ["MORENA", "PT", "PVEM"],
//      "color": "#8c1826", "name": "Candidatura común Morena, PT, PVEM"},
//     {"header": "FECHA_HORA", "role": "ignorar"}]}
//
// Roles are the keywords of RoleKeyword.  For a vote column: "field" the
// atlas field (default the recognised one or the header), "members" makes it
// a common candidacy (the first member leads it), "leader" and "others"
// make it a coalition that ran as one column (written to the history's
// coalitions), "color" and "name" the definition of a new field.  Headers
// are matched as written, then in their normalised form.  Columns the file
// does not name keep their recognised role.
//
// Failure: a file that cannot be read or is not such JSON, an unknown role,
// a bad colour, or (when applied) a header the results file lacks throws
// EImportError naming the mapping file and the entry.
#pragma once

#include "columnroles.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace vm {

struct TMappingEntry {
    QString header;
    TColumnRole role = TColumnRole::Ignorar;
    QString field;
    QStringList members, others;
    QString leader, name;
    std::optional<TColorRef> color;
};

class TImportMapping {
public:
    static TImportMapping FromFile(const QString& fileName);
    static TImportMapping FromJson(const QByteArray& json, const QString& source);

    bool IsEmpty() const { return entries_.empty(); }
    // Adds (or replaces) the entry of a header; `source` names the mapping
    // in messages.
    void Set(const TMappingEntry& entry, const QString& source);
    const std::vector<TMappingEntry>& Entries() const { return entries_; }
    // Whether the mapping names `header` a section column.
    bool NamesSection(const QString& header) const;
    // Overrides the recognised roles; `where` names the results file and its
    // header line in the message about a missing column.
    void Apply(std::vector<TColumnAssignment>& columns, const TAtlasColumns& atlas,
               const QString& where) const;

    // The mapping that gives exactly these roles, for editing and reuse.
    static QByteArray ToJson(const std::vector<TColumnAssignment>& columns);

private:
    const TMappingEntry* Find(const QString& header) const;

    std::vector<TMappingEntry> entries_;
    QString source_;
};

} // namespace vm
