// The vocabulary of a column definition: its kind, its options and the
// options it gives to its table column.
//
// Sets are QFlags whose bit i is the i-th element of the enumeration, so the
// stored bytes of a set keep the positions the tables and views expect
// (TOpciones fits one byte, TColumnOption two).
#pragma once

#include <QFlags>

namespace vm {

// The kind of a column, in declaration order.
enum TTipoCampo {
    tcIndefinido,       // no kind
    tcLlave,            // key or booth attribute: district, municipality, section, booth, installed
    tcPadron,           // registered voters: nominal list or electoral roll
    tcPartido,          // a party, or a coalition that is one ballot option
    tcNumerico,         // a plain count that is no party: non-registered candidates, void votes
    tcSumatoria,        // a total computed from other columns
    tcLogico,           // declared for completeness; no definition uses it
    tcCandidaturaComun, // the votes marked for a common candidacy as such
    tcSumatoriaMiembros, // a common candidacy plus its member parties, made at start-up
};

enum TOpcion {
    opAgrupar = 0x01,       // the key is a grouping level
    opCasilla = 0x02,       // the booth key
    opDenomParticip = 0x04, // the registered-voters column used as denominator of participation
    opDontGraph = 0x08,     // kept out of percentage bars
};
using TOpciones = QFlags<TOpcion>;

enum TColumnOptionItem {
    coAllowClick = 0x0001,
    coDraggable = 0x0002,
    coEnabled = 0x0004,
    coParentBidiMode = 0x0008,
    coParentColor = 0x0010,
    coResizable = 0x0020,
    coShowDropMark = 0x0040,
    coVisible = 0x0080,
    coAutoSpring = 0x0100,
    coFixed = 0x0200,
};
using TColumnOption = QFlags<TColumnOptionItem>;

inline constexpr TColumnOption DefaultTreeOpts{coEnabled | coParentColor | coResizable | coVisible};

} // namespace vm

Q_DECLARE_OPERATORS_FOR_FLAGS(vm::TOpciones)
Q_DECLARE_OPERATORS_FOR_FLAGS(vm::TColumnOption)
