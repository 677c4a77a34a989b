/*
 * Defines the shared engine pass counter and the controller pointer, initially null.
 */
#include "EngineGlobals.h"

std::atomic<std::int64_t> gChessEngineCheckPipesCount{0};
TChessEngineController* gChessEngineController = nullptr;
