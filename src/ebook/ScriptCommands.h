#pragma once
// A position's stored script lines and the diagram commands made from them. A line begins
// with a two-character code (case ignored): "DA"/"DS" and four digits (two squares as
// rank*10+file) give an arrow; "H1"/"H2" and a square name give a highlighted square;
// "DR"/"DD"/"DX" and a square name are kept as commands that draw nothing.

#include <string>
#include <string_view>

enum class TScriptLineKind {
    kCommand,   // command holds the diagram command
    kMalformed, // a known code with a damaged rest, or a line too short for any code
    kUnknown,   // code holds an unknown code
};

// Converts one script line; code is the upper-cased first two characters.
TScriptLineKind ScriptLineToDiagramCommand(std::string_view line, std::string& command, std::string& code);
