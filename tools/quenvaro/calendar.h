// The elections held in Quenvaro from 1977 to 2012: office, year, order
// within the year, the districting their district key follows, the parties,
// coalitions and common candidacies on the ballot with their state-wide
// strength, and what the catalogue says about them.
//
// Plain data built by ElectionCalendar(); nothing here fails.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace vm::gen {

enum class TOffice {
    Ayuntamiento,
    DiputadosLocal,
    Gobernador,
    DiputadosFederal,
    Presidente,
    Senadores
};

// Which way a party leans: its votes follow the field of its family.
enum class TFamily { Pri, Pan, Left, Other };

struct TBallotColumn {
    QString field; // the column definition's field name
    TFamily family = TFamily::Other;
    double strength = 0; // state-wide share of the valid votes, roughly
    QStringList members; // for a common candidacy: its parties
};

struct TElection {
    int key = 0;
    int year = 0;
    int precedence = 1;
    TOffice office = TOffice::Ayuntamiento;
    bool extraordinary = false;
    QString tipo, grupo, table, description, comments, plano, orden;
    QString districting; // "LOC1977", ... ; empty for council elections
    int format = 3;      // packet format code the table is saved in
    std::vector<TBallotColumn> ballot;
    std::vector<int> municipalities; // an extraordinary election's; empty for all

    bool HasBooths() const { return year >= 1991; }
    bool HasDistrict() const { return office != TOffice::Ayuntamiento; }
    bool IsLocal() const { return office <= TOffice::Gobernador; }
    QStringList KeyFields() const;
};

std::vector<TElection> ElectionCalendar();

} // namespace vm::gen
