// Loading the geographic module (geomodule.h) on first use.
//
// The module is looked for only beside the running executable: in its own
// folder (the build tree, where programs, tests and benchmarks all land), in
// lib/velmarin under it, and in lib/velmarin beside it (an installed tree
// with bin/ and lib/).  Never through an environment variable, the working
// directory or the loader's search path: none of those may choose the code
// the program runs.  Once loaded it stays loaded for the process.
//
// Failure: a module that is missing, does not load (damaged, or a library
// GDAL needs is missing), lacks the entry or is of another build of the
// program throws Exception naming the file and what is wrong, every time it
// is asked for; nothing is left half-loaded.
#pragma once

#include "geomodule.h"

#include <QString>
#include <QStringList>

namespace vm {

// The module, loaded on the first call.
const TGeoModule& GeoModule();
// Whether GeoModule has loaded it in this process.
bool GeoModuleLoaded();
// The files GeoModule tries, in order.
QStringList GeoModuleCandidates();
// The module of one file, checked as GeoModule checks it; the file stays
// loaded.
const TGeoModule& LoadGeoModule(const QString& file);

} // namespace vm
