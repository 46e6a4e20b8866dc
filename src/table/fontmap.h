// The faces the windows name (Tahoma, Verdana, Arial, Times New Roman),
// registered once as font substitutions after the shared face table
// (core/fontfaces.h), so that code names the faces as the windows were
// designed and finds them on any machine.  Nothing fails: a
// face that is missing too falls back to the platform's default.
#pragma once

namespace vm {

// Registers the substitutions; safe to call more than once.
void InstallFontMap();

} // namespace vm
