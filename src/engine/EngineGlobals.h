#pragma once
// Stand-in for the program-wide engine globals until they are declared in core.

#include <atomic>
#include <cstdint>

class TChessEngineController;

extern std::atomic<std::int64_t> gChessEngineCheckPipesCount;
extern TChessEngineController* gChessEngineController;
