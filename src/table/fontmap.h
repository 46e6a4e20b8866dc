// The font map: the faces the windows name (Tahoma, Verdana, Arial, Times
// New Roman) resolved to faces installed with the program's dependencies,
// registered once as font substitutions so that code names the faces as the
// windows were designed and finds them on any machine.  Nothing fails: a
// face that is missing too falls back to the platform's default.
#pragma once

namespace vm {

// Registers the substitutions; safe to call more than once.
void InstallFontMap();

} // namespace vm
