// The register session's headers for Qt code. They name a member slots(), which Qt's keyword
// macro of the same name would swallow, so the macro is set aside around them.
#pragma once

#pragma push_macro("slots")
#undef slots
#include "ecr/record_state.h"
#include "ecr/texts.h"
#include "ecr/transfer.h"
#pragma pop_macro("slots")
