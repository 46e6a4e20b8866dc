// TImportReport: what an import read, for the user to check before and
// after anything is written: the file's form and header line, rows read and
// rows taken for the state, booths per type, booths without votes and why,
// the sum of every column, the columns left out, and every row whose parts
// disagree with its total or whose votes exceed its list.
//
// Plain values; Text() renders it in Spanish, one finding per line.
#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace vm {

struct TReportRow {
    qint64 line = 0;
    int section = 0;
    QString booth; // compact key text
    QString what;
};

struct TReportColumn {
    QString header, role, detail;
    qint64 sum = 0;
    bool summed = false;
};

struct TImportReport {
    QString file, form;
    qint64 headerLine = 0;
    int state = -1;
    qint64 rowsRead = 0, rowsTaken = 0;
    std::map<QChar, int> boothsByType;
    std::vector<TReportRow> withoutVotes;
    std::vector<TReportRow> disagreements;
    std::vector<TReportColumn> columns;
    QStringList unused;
    qint64 emptyAsZero = 0;
    QString firstEmptyAsZero;
    QStringList notes;

    QString Text() const;
};

} // namespace vm
