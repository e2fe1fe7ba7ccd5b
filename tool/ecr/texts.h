// The transfers' texts taken from the message catalogue and the result-code table.
#pragma once

#include "app/catalogue.h"
#include "ecr/transfer.h"

namespace tmx::ecr {

EcrTexts TextsFromCatalogue(const MessageCatalogue& catalogue, const ResultMessageTable& results);

}  // namespace tmx::ecr
