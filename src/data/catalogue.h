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

namespace vm {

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
    // config.xml in the executable's folder (the current folder when no
    // application object exists).
    static QString DefaultFileName();

    TElectionCatalogue();
    TElectionCatalogue(const TElectionCatalogue&) = delete;
    TElectionCatalogue& operator=(const TElectionCatalogue&) = delete;

    // Reads and checks the catalogue; on failure the previous content is
    // dropped and ECatalogueError thrown.
    void Open(const QString& fileName);
    bool IsOpen() const { return cdsTablesIndex_.Active(); }
    const QString& FileName() const { return fileName_; }

    // The catalogue table itself, for callers that walk it (the side menu).
    TClientDataSet& cdsTablesIndex() { return cdsTablesIndex_; }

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

private:
    QString Text(int key, const char* field);
    void CheckStructure();
    void CheckUniqueKeys();
    void SetUpIndexes();

    TClientDataSet cdsTablesIndex_;
    QString fileName_;
};

} // namespace vm
