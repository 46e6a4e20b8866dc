/*
 * Registers each face-to-family pair from the shared table as a QFont substitution, once for each
 * process.
 */
#include "fontmap.h"

#include "core/fontfaces.h"

#include <QFont>

namespace vm {

void InstallFontMap() {
    static const bool installed = [] {
        for (const auto& [face, family] : FontFaceTable())
            QFont::insertSubstitution(face, family);
        return true;
    }();
    (void)installed;
}

} // namespace vm
