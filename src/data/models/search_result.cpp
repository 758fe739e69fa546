#include "data/models/search_result.h"

#include "data/models/record_codec.h"

namespace korvella {

KORVELLA_RECORD_DEFINE(SearchResult, KORVELLA_SEARCH_RESULT_FIELDS);
KORVELLA_RECORD_DEFINE(SearchResponse, KORVELLA_SEARCH_RESPONSE_FIELDS);

} // namespace korvella
