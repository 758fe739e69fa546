/*
 * Defines the attachment record's functions and a key hash over the same two members equality
 * compares.
 */
#include "data/models/attachment.h"

#include "data/models/record_codec.h"

#include <QHash>

namespace korvella {

KORVELLA_RECORD_DEFINE(Attachment, KORVELLA_ATTACHMENT_FIELDS);

std::size_t qHash(const AttachmentEntityKey& key, std::size_t seed) noexcept {
    return qHashMulti(seed, key.entityType, key.entityId);
}

} // namespace korvella
