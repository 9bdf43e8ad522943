// The words a result row marks (FILENAMEMARKED, FILEDESCMARKED): where the file was found. In a
// description, each word whose index form (the key the keyword index holds for it) a keyword that
// is not excluded names, whole or as a prefix, and the words of each place where a phrase that is
// not excluded stands; in a name, the whole name where such a keyword names it as the index does.
//
// Results: nothing here fails.
#pragma once

#include "search/keyword_query.h"
#include "shared/template/template.h"

namespace search {

// The markers for a page of the keywords of `table`, which must outlive them.
tmpl::WordMarker NameMarker(const KeywordTable& table);
tmpl::WordMarker DescriptionMarker(const KeywordTable& table);

}  // namespace search
