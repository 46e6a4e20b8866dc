// The roles of the columns of a published results file, and the party
// vocabulary the atlas already has.
//
// TColumnRole says what a column holds: a key (state, district,
// municipality, section, the booth as one text or as type, number and
// contiguous extension), the list of voters, the votes of a party, coalition
// or common candidacy, the void votes, the votes for candidates not
// registered, the total, the booth's remarks, or nothing to import.
// RecogniseColumns assigns roles from the headers the national electoral
// body has used since 2006 and their common variants; a vote column is
// matched to the atlas's column definitions by field name or a known
// alias, a header "A-B" or "A_B" whose parts are all parties becomes the
// common candidacy of those parties, and any other short acronym a new party.
//
// Plain values; recognising never fails (a column it cannot place is left
// out and listed).  TAtlasColumns::FromJson throws EImportError on a
// definitions file that is not the expected JSON.
#pragma once

#include "importerror.h"

#include "core/colour.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vm {

enum class TColumnRole {
    Ignorar,
    Estado,
    Distrito,
    Municipio,
    Seccion,
    Casilla,     // the booth as one text: "B", "C2", "E1C1", "S1"
    TipoCasilla, // B, C, E, S (M: a counting table)
    IdCasilla,   // the booth's number within its type
    ExtContigua, // the contiguous number of an extraordinary booth
    ListaNominal,
    Votos, // a party, coalition or common candidacy
    Nulos,
    NoRegistrados,
    Total,
    Observaciones,
};

// The keyword of a role in mapping files ("seccion", "lista_nominal", ...).
QString RoleKeyword(TColumnRole role);
std::optional<TColumnRole> RoleFromKeyword(const QString& keyword);

// A column definition of the atlas, as far as the import needs it.
struct TAtlasColumn {
    QString fieldName, tipo, acronimo, nombre, encabezado;
    QStringList miembros;
    TColorRef color = 0;
};

// The atlas's column definitions (its columns.json, or the program's own).
class TAtlasColumns {
public:
    static TAtlasColumns FromJson(const QByteArray& json, const QString& source);
    // The column definitions of the current atlas (the shipped one by default).
    static TAtlasColumns Current();

    // By field name, ignoring case.
    const TAtlasColumn* Find(const QString& fieldName) const;
    // The common candidacy whose members are `members` in any order.
    const TAtlasColumn* FindCandidacy(const QStringList& members) const;
    const std::vector<TAtlasColumn>& Items() const { return items_; }
    // Position of a field in the list (its order in tables); -1 when absent.
    int IndexOf(const QString& fieldName) const;
    // The whole JSON document, for rewriting it with new definitions.
    const QJsonObject& Document() const { return document_; }

private:
    std::vector<TAtlasColumn> items_;
    QJsonObject document_;
};

struct TColumnAssignment {
    int index = -1; // position in the header
    QString header; // as written in the file
    TColumnRole role = TColumnRole::Ignorar;
    QString field;                  // Votos: the atlas field
    QStringList members;            // a common candidacy's parties
    bool isNew = false;             // Votos: a field the atlas does not know yet
    bool candidacy = false;         // Votos: a common candidacy
    QString name;                   // Votos: the full name of a new definition
    std::optional<TColorRef> color; // Votos: its colour (none: the default)
    QString leader;                 // a coalition's or candidacy's leading party
    QStringList others;             // a coalition's other parties
    bool fromMapping = false;
};

// Upper case without accents, blanks, '/' and '-' turned into '_': the
// form in which headers are compared.
QString NormalizedHeader(const QString& header);

// Roles by header alone (no mapping); `year` settles the few acronyms that
// named different parties over time.
std::vector<TColumnAssignment> RecogniseColumns(const QStringList& header, int year,
                                                const TAtlasColumns& atlas);

// Whether the text names a section column by one of the known headers.
bool IsSectionHeader(const QString& header);

// Default colour of a party by its acronym (the country's parties), grey
// for one not in the table.
TColorRef DefaultPartyColor(const QString& acronym);
// "#rrggbb", and back (none for a text of another form).
QString ColorName(TColorRef color);
std::optional<TColorRef> ColorFromName(const QString& name);
QString DefaultPartyName(const QString& acronym);

} // namespace vm
