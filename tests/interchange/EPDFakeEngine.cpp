// A stand-in UCI engine for the EPD analysis tests: it answers the handshake and, for each
// "go", writes the info line its table gives for the position last set. Table lines
// (argument 1): the four EPD position fields, "|", then one of
//   an info line     written as it stands
//   silent           nothing is written
// Positions without a line get no answer.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace {

std::string FourFields(const std::string& fen)
{
    std::istringstream in(fen);
    std::string field, text;
    for (int i = 0; i < 4 && in >> field; ++i)
        text += (i ? " " : "") + field;
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    std::map<std::string, std::string> table;
    if (argc > 1) {
        std::ifstream in(argv[1]);
        std::string line;
        while (std::getline(in, line)) {
            std::size_t bar = line.find('|');
            if (bar != std::string::npos)
                table[FourFields(line.substr(0, bar))] = line.substr(bar + 1);
        }
    }

    // Engines greet before they are spoken to; the controller waits for that.
    std::cout << "EPD Fake engine" << std::endl;
    std::string position;
    bool searching = false;
    std::string command;
    while (std::getline(std::cin, command)) {
        if (command == "uci") {
            std::cout << "id name EPD Fake\nid author Orvanta tests\nuciok" << std::endl;
        } else if (command == "isready") {
            std::cout << "readyok" << std::endl;
        } else if (command.rfind("position fen ", 0) == 0) {
            position = FourFields(command.substr(13));
        } else if (command.rfind("go", 0) == 0) {
            searching = true;
            auto found = table.find(position);
            if (found == table.end() || found->second == "silent")
                continue;
            std::cout << found->second << std::endl;
        } else if (command == "stop") {
            if (searching)
                std::cout << "bestmove 0000" << std::endl;
            searching = false;
        } else if (command == "quit") {
            return 0;
        }
    }
    return 0;
}
