// The empty election catalogue (config.xml): its fields, the two index
// definitions and the packet parameters the program reads, for whoever
// writes a catalogue (the data generator, the results import).
#pragma once

namespace vm {

class TClientDataSet;

// Defines and creates the catalogue's structure on an inactive dataset.
void CreateCatalogueTable(TClientDataSet& catalogue);

} // namespace vm
