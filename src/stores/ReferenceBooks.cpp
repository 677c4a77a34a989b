#include "ReferenceBooks.h"

#include <memory>

#include "Book45.h"
#include "Globals.h"
#include "TreeBook01.h"

namespace {

// Opens the new book first and swaps only a book that opened: readers never see a
// half-open object, and on failure they see none rather than the book that was replaced.
template <typename Book, typename Open>
void ReplaceReferenceBook(Book*& global, Open&& open)
{
    auto replacement = std::make_unique<Book>();
    try {
        open(*replacement);
    } catch (...) {
        delete global;
        global = nullptr;
        throw;
    }
    Book* old = global;
    global = replacement.release();
    delete old;
}

} // namespace

void ReplaceTalliskTreeBook(const std::string& fileName)
{
    ReplaceReferenceBook(gTalliskTreeBook, [&](TTreeBook01& tree) { tree.OpenDatabase(fileName); });
}

void ReplaceCodexaBook(const std::string& fileName)
{
    ReplaceReferenceBook(gCodexaBook, [&](TBook45& book) {
        book.SetAllowUpdates(true);
        book.SetOnlyForReference(true);
        book.OpenDatabase(fileName);
    });
}
