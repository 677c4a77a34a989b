/*
 * Keeps the unowned pointer to the current host, null until set.
 */
#include "EbookWindowHost.h"

namespace {
TEbookWindowHost* gHost = nullptr;
} // namespace

TEbookWindowHost* MainFormEbookWindowHost() { return gHost; }

void SetMainFormEbookWindowHost(TEbookWindowHost* host) { gHost = host; }
