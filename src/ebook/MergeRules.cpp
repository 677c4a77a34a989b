/*
 * Combines two records of the same position without touching a book or the screen. A record starts
 * from MakeEmptyPosition when the position is new, and the two merge functions then fill only what
 * it lacks, so values already present win over the other ebook's. Both share FillBlanks and
 * AppendMissingCandidates and differ in script commands, the variation count and the order of
 * comments. Candidates are counted from 1.
 */
#include "MergeRules.h"

#include "Utils.h"

void ApplyColorFilter(TPositionInformation& record, const TColorFilter& filter)
{
    // Going backwards keeps the shift from skipping a candidate. With three candidates of which 2
    // and 3 are marked, 3 is removed first, then 2, and the count ends at 1.
    for (int i = record.NumberOfCandidates; i >= 1; --i) {
        const TCandidateRecord& c = record.CandidateArray[i];
        if (!((c.GreenHighlight && filter.IgnoreGreen) || (c.YellowHighlight && filter.IgnoreYellow) ||
              (c.RedHighlight && filter.IgnoreRed)))
            continue;
        for (int j = i; j < record.NumberOfCandidates; ++j)
            record.CandidateArray[j] = record.CandidateArray[j + 1];
        // The slot freed at the end is blanked so that no stale candidate stays behind the count.
        record.CandidateArray[record.NumberOfCandidates] = TCandidateRecord{};
        --record.NumberOfCandidates;
    }
}

void AppendMissingCandidates(TPositionInformation& mine, const TPositionInformation& other)
{
    for (int i = 1; i <= other.NumberOfCandidates; ++i) {
        if (mine.NumberOfCandidates >= kMaxCandidates)
            return;
        const TCandidateRecord& theirs = other.CandidateArray[i];
        // The search covers candidates appended in this loop as well, so a move listed twice in
        // the other record is added once.
        if (FindCandidateMove(theirs.Move, mine.NumberOfCandidates, mine.CandidateArray))
            continue;
        ++mine.NumberOfCandidates;
        TCandidateRecord& added = mine.CandidateArray[mine.NumberOfCandidates];
        // Only the fields copied below come across; the rest of the candidate keeps its default
        // values.
        added = TCandidateRecord{};
        added.Move = theirs.Move;
        added.Notation = theirs.Notation;
        added.GreenHighlight = theirs.GreenHighlight;
        added.YellowHighlight = theirs.YellowHighlight;
        added.RedHighlight = theirs.RedHighlight;
    }
}

void MakeEmptyPosition(TPositionInformation& record, const ChessBoardType& board)
{
    record = TPositionInformation{};
    record.Board = board;
    record.NumberOfCandidates = 0;
    record.NumberOfUnCandidates = 0;
    // These markers and the zero certainty are what FillBlanks takes as blank, so a new record
    // accepts the other's values for them.
    record.NumericAssessment = kNoNumericAssessment;
    record.StaticInformantRate = kNoRate;
    record.BacksolvedInformantRate = kNoRate;
    record.Certainty = 0;
}

namespace {

// Each field is judged by itself, so a record can keep its own assessment and still take the
// other's rates. A certainty of 0 counts as not set.
void FillBlanks(TPositionInformation& mine, const TPositionInformation& other)
{
    if (mine.NumericAssessment == kNoNumericAssessment)
        mine.NumericAssessment = other.NumericAssessment;
    if (mine.StaticInformantRate == kNoRate)
        mine.StaticInformantRate = other.StaticInformantRate;
    if (mine.BacksolvedInformantRate == kNoRate)
        mine.BacksolvedInformantRate = other.BacksolvedInformantRate;
    if (mine.OpeningCode.empty())
        mine.OpeningCode = other.OpeningCode;
    if (mine.Certainty == 0)
        mine.Certainty = other.Certainty;
}

} // namespace

void MergeForAdd(TPositionInformation& mine, std::vector<std::string>& myComments, const TPositionInformation& other,
                 const std::vector<std::string>& otherComments)
{
    FillBlanks(mine, other);
    // Script commands are taken whole or not at all; the two sets are never mixed.
    if (mine.fScriptCommands.empty())
        mine.fScriptCommands = other.fScriptCommands;
    AppendMissingCandidates(mine, other);
    myComments.insert(myComments.end(), otherComments.begin(), otherComments.end());
}

void MergeForImport(TPositionInformation& mine, std::vector<std::string>& myComments, bool isNew,
                    const TPositionInformation& other, const std::vector<std::string>& otherComments)
{
    FillBlanks(mine, other);
    // An existing position keeps its own count, even when that is zero.
    if (isNew)
        mine.TotalVariationsInTree = other.TotalVariationsInTree;
    AppendMissingCandidates(mine, other);
    myComments.insert(myComments.begin(), otherComments.begin(), otherComments.end());
}
