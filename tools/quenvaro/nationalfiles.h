// The shipped elections as the electoral bodies publish them, for testing
// the results import against the shipped tables: every federal election
// with booths as one national text file (a time stamp and a summary before
// the header, rows of three other generated states around Quenvaro's, the
// headers of its period, Latin-1 before 2012 and UTF-8 with a byte-order
// mark in 2012), and the local deputies of 2010 as a spreadsheet (.xlsx,
// written through GDAL) with the booth as one text.  Where the atlas keeps a
// coalition as one column that the file's header would name a combination,
// a mapping file <name>.mapping.json beside the file says so.
//
// Failure: a file that cannot be written throws vm::Exception.
#pragma once

#include "calendar.h"
#include "electiontables.h"

#include <QString>

namespace vm::gen {

// Quenvaro's number in the national files.
constexpr int kQuenvaroStateId = 22;

// Writes the files into `folder`; answers the names written.
QStringList WriteNationalFiles(const std::vector<TElection>& elections,
                               const TElectionTables& tables, const QString& folder, uint64_t seed);

} // namespace vm::gen
