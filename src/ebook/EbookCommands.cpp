/*
 * Turns a command into its operation's name by expanding the shared list into a switch, with an
 * empty string for a value outside it.
 */
#include "EbookCommands.h"

std::string EbookCommandName(TEbookCommand command)
{
    switch (command) {
#define ORVANTA_EBOOK_COMMAND_NAME(name) \
    case TEbookCommand::k##name: return #name;
        ORVANTA_EBOOK_COMMANDS(ORVANTA_EBOOK_COMMAND_NAME)
#undef ORVANTA_EBOOK_COMMAND_NAME
    }
    return {};
}
