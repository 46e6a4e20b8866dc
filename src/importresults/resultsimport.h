// TResultsImport: reads a published results file into booths ready for an
// atlas, with the report of what it read.
//
// Reading finds the header under any preamble (the first row that names a
// section column, by a known header or the mapping), assigns the columns'
// roles (recognised, then the mapping), takes the rows of the chosen state
// and turns each into a booth: district, municipality (from its column or
// from the section's municipality that the caller gives), section, booth
// key, installed flag, list and votes.  A booth whose vote fields are all
// empty, or whose remarks say it was not installed or its package never
// arrived and counts nothing, is a booth without votes: kept, not
// installed, its votes 0, and listed in the report with the reason.
//
// Strict: a row that cannot be read stops the import with EImportError
// naming the file, the line and the column (a count that is not a number or
// is negative, a row with fewer fields than the header, a missing section,
// a booth met twice, a section the section table lacks).  Rows whose parts
// disagree with the file's total, or whose votes exceed the list, are kept
// and named in the report.  The progress callback may cancel (answering
// false), which throws EImportCancelled.  Nothing is written here.
#pragma once

#include "columnroles.h"
#include "importmapping.h"
#include "importreport.h"

#include <functional>
#include <map>
#include <vector>

namespace vm {

class TSourceRows;

// The office codes of the command line: P, S, DF, G, DL, A.
struct TOfficeInfo {
    const char* code;
    const char* tipo;  // catalogue Tipo
    const char* grupo; // catalogue Grupo
    const char* prefix;
    const char* description;
    bool hasDistrict;
};
const TOfficeInfo* OfficeByCode(const QString& code);

struct TImportOptions {
    QString file;
    int year = 0;
    QString office; // a code of OfficeByCode
    int state = -1; // the state's number in the file; -1: the file's only state
    TImportMapping mapping;
    // The municipality of every section, where the file has no municipality.
    std::map<int, int> sectionMunicipality;
    // Called now and then with the share read; answering false cancels.
    std::function<bool(double)> progress;
};

struct TImportedBooth {
    int district = 0, municipality = 0, section = 0, key = 0;
    bool installed = true;
    qint64 list = 0;
    std::vector<qint64> votes; // by vote column (TResultsImport::VoteColumns), then NoReg, Nulos
    qint64 line = 0;
};

class TResultsImport {
public:
    TResultsImport(TImportOptions options, TAtlasColumns atlas);
    ~TResultsImport();

    // Reads the whole file; throws on the first row that cannot be read.
    void Read();

    const TImportOptions& Options() const { return options_; }
    const TOfficeInfo& Office() const { return *office_; }
    const TAtlasColumns& Atlas() const { return atlas_; }
    const std::vector<TColumnAssignment>& Columns() const { return columns_; }
    // The vote columns in the order of the booths' votes.
    const std::vector<const TColumnAssignment*>& VoteColumns() const { return votes_; }
    bool HasNoReg() const { return noReg_ >= 0; }
    bool HasNulos() const { return nulos_ >= 0; }
    bool HasList() const { return list_ >= 0; }
    const std::vector<TImportedBooth>& Booths() const { return booths_; }
    const TImportReport& Report() const { return report_; }

    // The first rows of a file and the roles recognised in its header, for
    // a preview; the header is found as Read finds it.
    struct TPreview {
        qint64 headerLine = 0;
        QStringList header;
        std::vector<QStringList> rows;
        std::vector<TColumnAssignment> columns;
        QString form;
    };
    static TPreview Preview(const QString& file, int year, const TImportMapping& mapping,
                            const TAtlasColumns& atlas, int rows);

private:
    void FindHeader(TSourceRows& rows);
    void AssignRoles();
    void CheckRoles() const;
    void ReadRows(TSourceRows& rows);
    bool TakeRow(const QStringList& fields, qint64 line);
    void ReadBooth(const QStringList& fields, qint64 line);
    int ReadKey(const QStringList& fields, qint64 line);
    void Check(const QStringList& fields, const TImportedBooth& b, qint64 cast,
               const TReportRow& where);
    [[noreturn]] void Fail(qint64 line, int column, const QString& what) const;
    qint64 Count(const QStringList& fields, int column, qint64 line, bool& missing) const;
    int Integer(const QStringList& fields, int column, qint64 line) const;

    TImportOptions options_;
    TAtlasColumns atlas_;
    const TOfficeInfo* office_ = nullptr;
    QString fileName_; // as named in messages
    qint64 headerLine_ = 0;
    QStringList header_;
    std::vector<TColumnAssignment> columns_;
    std::vector<const TColumnAssignment*> votes_;
    int state_ = -1, district_ = -1, municipality_ = -1, section_ = -1, booth_ = -1, type_ = -1,
        number_ = -1, contiguous_ = -1, list_ = -1, nulos_ = -1, noReg_ = -1, total_ = -1,
        remarks_ = -1;
    int fileState_ = -1;
    qint64 fileStateLine_ = 0;
    std::map<std::pair<int, int>, qint64> seen_; // (section, key) -> line
    std::vector<TImportedBooth> booths_;
    qint64 totalSum_ = 0;
    TImportReport report_;
};

} // namespace vm

namespace vm {

// The municipality of every section from a table of sections (any form
// OpenSourceRows reads) with a section and a municipality column.
// Failure: EImportError naming the file, line and column.
std::map<int, int> ReadSectionTable(const QString& file);
// The same from an atlas's section layer (shapes/Secciones.cdes, fields
// SECCION and MUNICIPIO); empty when the layer does not exist.
std::map<int, int> ReadSectionLayer(const QString& container);

} // namespace vm
