// The presentation page of an atlas that carries no pages of its own under
// docs/: made from atlas.json (the entity's name, credits and source notes)
// and the catalogue (its years and elections).  Every text from the files is
// escaped, so data never becomes markup.  The page keeps the place of the
// catalogue's source notes ("<!--#FUENTES-->") that the browser fills.
#pragma once

#include <QString>

namespace vm {

class TAtlas;
class TElectionCatalogue;

// "1977-2012": the first and last year of the catalogue's elections, one
// year alone when they agree, empty for an empty catalogue.
QString CatalogueYearsText(const TElectionCatalogue& catalogue);
// Text of atlas.json as HTML: escaped, line breaks kept.
QString AtlasTextHtml(const QString& text);
// The page, as HTML.
QString AtlasPresentationPage(const TAtlas& atlas, const TElectionCatalogue& catalogue);

} // namespace vm
