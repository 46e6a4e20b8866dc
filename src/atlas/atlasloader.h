// Opening an atlas folder as a whole.
//
// `LoadAtlas` reads atlas.json and then checks everything the program will
// read of the folder before any of it is used: the coordinate system is one
// GDAL knows, the place names, column definitions and coalitions parse, the
// catalogue opens and every table it names is a file under db/.  Only then
// does `OpenAtlas` make the atlas the current one, so a bad folder leaves the
// atlas open before it in place.
//
// Failure: EAtlasError whose message names the folder and the file at fault,
// and what is wrong with it.
#pragma once

#include "data/atlas.h"

namespace vm {

// The checked atlas of `folder`.
TAtlas LoadAtlas(const QString& folder);
// Checks the atlas of `folder` and makes it the current one.
const TAtlas& OpenAtlas(const QString& folder);
// Throws EAtlasError unless GDAL knows the coordinate system `crs`; `folder`
// names the atlas in the message.  The common systems (KnownWithoutGdal) are
// answered without loading GDAL, so that opening an atlas does not cost its
// start-up.
void CheckAtlasCrs(const TAtlasCrs& crs, const QString& folder);
// Whether `crs` is one of the systems CheckAtlasCrs accepts without GDAL.
bool KnownWithoutGdal(const TAtlasCrs& crs);

} // namespace vm
