#pragma once
// The program preferences that the engine controller reads.

#include <string>
#include <vector>

// The non-empty UCI start-up commands in order, or none when sending them is off.
std::vector<std::string> UCIStartupCommandsToSend();
