// TElectionInput: the election table a results command reads (its TABLE
// argument, with --config and --key).
//
// With --config or --key it opens the catalogue's data module; --key makes
// that election the active one, so the labels take its district names.
// Without them the column definitions are a fresh copy.  The table is read
// through a table cache of its own (plain packets and containers alike) and
// a results server is bound to it.  It owns all of them.
//
// Failure: a catalogue that cannot be used, an unknown key, a key of another
// table, or a table that cannot be read fails with its message.
#pragma once

#include "args.h"

#include "data/clientdatasetfactory.h"
#include "results/resultsserver.h"
#include "results/sourcelevel.h"

#include <memory>

namespace vm {
class TRSLVColumnasList;
class TTarvDataMod;
} // namespace vm

namespace vm::cli {

// The words of a command whose first positional word is TABLE (`count`
// positional words in all), with TABLE found for it in the catalogue
// (--config, or the current atlas's): the table of --key's election where
// TABLE is left out, and a bare table name that names no file here looked
// up in the db folder beside the catalogue.
QStringList WithElectionTable(const QStringList& words, const Args& given, int count);

class TElectionInput {
public:
    explicit TElectionInput(const Args& a);
    ~TElectionInput();

    TTarvDataMod* DataModule() const { return dataModule_.get(); }
    int Key() const { return key_; } // -1 without --key
    TRSLVColumnasList& Columns() const;
    TRSLVResultadosServer& Server() { return server_; }
    TSuperClientDataSet& Table() const { return *table_; }
    const QString& FileName() const { return fileName_; }
    // The server's grouping level of `level`; fails when the table lacks it.
    int RequireLevel(TSourceLevel level) const;

private:
    void requireTableOfKey() const;

    std::unique_ptr<TTarvDataMod> dataModule_;
    std::unique_ptr<TRSLVColumnasList> definitions_;
    int key_ = -1;
    QString fileName_;
    TClientDatasetFactory tables_;
    TSuperClientDataSet* table_ = nullptr; // owned by tables_
    TRSLVResultadosServer server_;
};

} // namespace vm::cli
