// The watched-file list over arbitrary "ORVwatchpgn.INI" text: every row read holds names
// on one line, and a list saved and read again gives the same rows.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "WatchPGNList.h"

namespace {

// Loads the arbitrary text as a watch list, checks the rows, saves them to a second file and
// compares what is loaded from there. The text itself is not compared, only the rows read from it,
// so the loader may drop or change whatever it cannot use. Both file names are fixed for the
// process and reused by each input.
bool OneLine(const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; }

// Rows must agree in order as well as content; the size check also keeps the index valid for b.
bool SameRows(const std::vector<TWatchPGNFileRecord>& a, const std::vector<TWatchPGNFileRecord>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].SourceFile.str() != b[i].SourceFile.str() || a[i].TargetFile.str() != b[i].TargetFile.str() ||
            a[i].TargetBook.str() != b[i].TargetBook.str() || a[i].GamesToImport != b[i].GamesToImport ||
            a[i].PlayerName.str() != b[i].PlayerName.str())
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InstallQuietDialogs();
    static const std::string read = fuzz::ScratchFile("ORVwatchpgn.INI");
    static const std::string saved = fuzz::ScratchFile("ORVwatchpgn-saved.INI");
    fuzz::WriteFile(read, fuzz::Text(data, size));
    const std::vector<TWatchPGNFileRecord> rows = LoadWatchPGNList(read);
    for (const TWatchPGNFileRecord& row : rows)
        if (!OneLine(row.SourceFile.str()) || !OneLine(row.TargetFile.str()) || !OneLine(row.TargetBook.str()) ||
            !OneLine(row.PlayerName.str()))
            fuzz::Fail("a watched-file row holds a line break");
    // Empties the file first, so nothing saved for the previous input can affect this one.
    fuzz::WriteFile(saved, "");
    SaveWatchPGNList(saved, rows);
    if (!SameRows(LoadWatchPGNList(saved), rows))
        fuzz::Fail("the saved watch list does not read back as its rows");
    return 0;
}
