/* A protocol library without "PROTCMD": registering it must leave the slot without a handler. */
#include "tillwire.h"

static int calls;

TW_API void ProbeHandler(int32_t port) { calls += port; }
