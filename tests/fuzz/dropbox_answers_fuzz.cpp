// The Dropbox client over what a server may send: the first two lines are the access and
// the refresh token as the token file holds them, the rest one answer of list_folder. The
// answer's text is scrubbed of the tokens (in one pass, whatever the tokens), its entries
// become items of which none is its own ancestor, and the window's tree shows each once.
#include <QApplication>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <string>
#include <vector>

#include "CloudStorageWindow.h"
#include "DropboxClient.h"
#include "FuzzSupport.h"

namespace {

QApplication& Application()
{
    static int argc = 1;
    static char name[] = "fuzz_dropbox_answers";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
    return application;
}

std::string Line(std::string_view& text)
{
    const std::size_t end = text.find('\n');
    const std::string line(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Application();
    fuzz::InstallQuietDialogs();
    std::string_view text = fuzz::Text(data, size);
    const std::string access = Line(text);
    const std::string refresh = Line(text);
    const std::string answer(text);

    static const std::string tokens = fuzz::ScratchFile("dropbox.ini");
    fuzz::WriteFile(tokens, "[TOKENS]\nACCESS_TOKEN=" + access + "\nREFRESH_TOKEN=" + refresh + "\n");
    TDropboxClient client(TDropboxSettings{});
    client.TokenFileName = tokens;
    client.Connect();
    (void)client.Scrub(answer);

    std::string cursor;
    client.AddListingPage(answer, cursor);
    client.LinkParents();
    const std::size_t count = client.Items().size();
    for (const auto& item : client.Items()) {
        if (item->PathLower.empty())
            fuzz::Fail("an item without a path was listed");
        std::size_t steps = 0;
        for (const TCloudItem* above = item->Parent; above; above = above->Parent)
            if (above == item.get() || ++steps > count)
                fuzz::Fail("an item is its own ancestor");
    }

    QTreeWidget tree;
    TCloudTreeViewAdapter adapter;
    adapter.TreeView = &tree;
    adapter.Storage = &client;
    adapter.InitTreeView();
    std::size_t nodes = 0;
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        ++nodes;
    std::vector<std::string> paths;
    for (const auto& item : client.Items())
        paths.push_back(item->PathLower);
    std::sort(paths.begin(), paths.end());
    const std::size_t distinct = std::size_t(std::unique(paths.begin(), paths.end()) - paths.begin());
    if (nodes != distinct)
        fuzz::Fail("the tree does not show each listed path once");
    return 0;
}
