// Election tables for the results table tests: one with all four keys
// (two districts, three municipalities, four sections, seven booths, two of
// them special) and a council table without districts.
#pragma once

#include "../results/electiontable.h"

namespace vm::test {

inline const QStringList kFourKeyFields{"Distrito",  "Municipio",    "Seccion", "CveCasilla",
                                        "Instalada", "ListaNominal", "PAN",     "PRI",
                                        "PRD",       "NoReg",        "Nulos"};

// Distrito, Municipio, Seccion, CveCasilla, Instalada, ListaNominal, PAN, PRI, PRD, NoReg, Nulos
inline const std::vector<std::vector<int>> kFourKeyRows{
    {1, 1, 100, 0, 1, 500, 120, 200, 30, 1, 4}, {1, 1, 100, 1, 1, 480, 110, 190, 40, 0, 5},
    {1, 1, 101, 0, 1, 600, 300, 100, 20, 2, 3}, {1, 2, 200, 0, 1, 700, 50, 400, 90, 0, 6},
    {1, 2, 200, 256, 1, 750, 60, 10, 5, 0, 1},  {2, 3, 300, 0, 0, 800, 0, 0, 0, 0, 0},
    {2, 3, 300, 257, 1, 750, 70, 80, 90, 0, 2},
};

inline const QStringList kCouncilFields{"Municipio", "Seccion", "CveCasilla", "Padron",
                                        "PAN",       "PRI",     "NoReg",      "Nulos"};
inline const std::vector<std::vector<int>> kCouncilRows{
    {1, 10, 0, 300, 100, 90, 0, 2},
    {1, 10, 1, 310, 80, 120, 1, 3},
    {1, 11, 0, 200, 50, 50, 0, 1},
    {2, 20, 0, 400, 10, 300, 0, 4},
};

} // namespace vm::test
