/*
 * Collects the start-up commands from preference slots 1 to 20 in slot order, skipping empty slots
 * so that no blanks are returned.
 */
#include "EnginePreferences.h"

#include "Globals.h"

std::vector<std::string> UCIStartupCommandsToSend()
{
    std::vector<std::string> commands;
    if (!gPreferences.ChessEngineSendStartupCommands)
        return commands;
    for (int i = 1; i <= 20; ++i) {
        std::string command = gPreferences.UCIChessEngineStartupCommands[i].str();
        if (!command.empty())
            commands.push_back(command);
    }
    return commands;
}
