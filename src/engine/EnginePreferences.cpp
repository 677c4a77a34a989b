#include "EnginePreferences.h"

std::vector<std::string> UCIStartupCommandsToSend()
{
    return {"uci"};
}
