// TElectionCatalogue: the list of every election the program can show.
//
// The catalogue is a read-only table read from an XML data packet
// (config.xml beside the executable): one record per election with its key,
// year, type code, precedence within the year, comparison group, table file
// name, key fields, description, comments, map choice and column order.  It
// owns that table, orders it by its two indexes ("BackwardsIndex": newest
// year first; "ForwardIndex": oldest first; within a year the lowest
// precedence first) and answers the per-election questions the windows ask.
//
// Every query takes a catalogue key: -1 means the record the cursor stands
// on; any other key first moves the cursor to that election and leaves it
// there, so a caller can locate once and ask several questions with -1.  A
// key that is not in the catalogue is no error: the cursor stays where it was
// and the query answers for that record.
//
// Failure: a file that is missing, unreadable, not a data packet, lacking one
// of the catalogue's fields, or holding two elections with the same key or
// the same year and precedence throws ECatalogueError carrying the message
// that ends start-up; the reason is kept apart in Detail().
#pragma once

#include "core/errors.h"
#include "dataset/clientdataset.h"

#include <QString>

#include <optional>
#include <vector>

namespace vm {

// One election of the catalogue, copied out of it: what a window keeps of
// its election, so that it never reads the catalogue's shared cursor again
// (which the side menu and other windows move).
struct TElection {
    int key = -1;
    int year = 0;        // Anio
    QString type;        // Tipo, such as "LOG"
    int precedence = 0;  // Precedencia
    QString group;       // Grupo
    QString table;       // NombreTabla
    QString map;         // Plano
    QString description; // Descripcion
    QString comments;    // Comentarios
    QString indexFields; // IndexFields
    QString order;       // Orden

    // The caption of its page: "Gobernador, 2011".
    QString Caption() const { return description + QStringLiteral(", ") + QString::number(year); }
    bool IsLocal() const { return type.startsWith(u'L'); }
};

class ECatalogueError : public Exception {
public:
    ECatalogueError(const QString& message, const QString& detail)
        : Exception(message), detail_(detail) {}
    // What was wrong with the file, for logs and the command-line tool.
    const QString& Detail() const { return detail_; }

private:
    QString detail_;
};

class TElectionCatalogue {
public:
    static constexpr const char* kFileName = "config.xml";
    static constexpr const char* kBackwardsIndex = "BackwardsIndex";
    static constexpr const char* kForwardIndex = "ForwardIndex";
    // The message shown when the catalogue cannot be used.
    static QString OpenFailureMessage();
    // config.xml of the current atlas.
    static QString DefaultFileName();

    TElectionCatalogue();
    TElectionCatalogue(const TElectionCatalogue&) = delete;
    TElectionCatalogue& operator=(const TElectionCatalogue&) = delete;

    // Reads and checks the catalogue; on failure the previous content is
    // dropped and ECatalogueError thrown.
    void Open(const QString& fileName);
    bool IsOpen() const { return cdsTablesIndex_.Active(); }
    const QString& FileName() const { return fileName_; }

    // The catalogue table itself, for callers that walk it.
    TClientDataSet& cdsTablesIndex() { return cdsTablesIndex_; }

    // The election with `key`, read through a cursor of its own: the shared
    // cursor stays where it is.  None when the key is not in the catalogue.
    std::optional<TElection> Election(int key) const;
    // Every election in the order of the index named, without moving the
    // shared cursor.
    std::vector<TElection> Elections(const char* indexName) const;

    bool LocateTableIndexRecord(int key);
    QString GetAnio(int key);
    int GetAnioAsInt(int key);
    QString GetTipo(int key);
    bool GetEsTipoLocal(int key);
    QString GetDescripcion(int key);
    QString GetNombreTabla(int key);
    QString GetIndexFields(int key);
    QString GetComentarios(int key);
    QString GetGrupo(int key);
    QString GetOrden(int key);
    QString GetPlano(int key);
    bool HidePlano(int key);
    int GetKey(int key);

    // The record the shared cursor stands on after moving it to `key` (-1:
    // where it stands); the per-field accessors above answer from it.
    TElection Current(int key);

private:
    static TElection ReadElection(TClientDataSet& cursor);
    void CheckStructure();
    void CheckUniqueKeys();
    void SetUpIndexes();

    TClientDataSet cdsTablesIndex_;
    // A second cursor over the same records for the lookups that must not
    // move the shared one.
    mutable TClientDataSet lookup_;
    QString fileName_;
};

} // namespace vm
