#pragma once
// Our client of the Dropbox HTTP API v2 over the program's HTTP client: sign-in tokens
// (OAuth 2 with PKCE; kept in an INI file, section "TOKENS", readable by the user alone),
// the recursive listing, uploads (one request, or an upload session for large files),
// downloads, deletion and 64-bit progress. Calls block; the window runs them on a worker
// thread and may cancel them from the GUI thread. No token is ever put into a message.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "HttpClient.h"

enum TCloudItemKind { ciFile, ciFolder };
enum TUploadMode { umAdd, umOverwrite };

// One file or folder of the account.
struct TCloudItem {
    std::string FileName;    // the base name
    std::string PathDisplay; // "/Folder/name.4MD"
    std::string PathLower;   // the service's key of the path
    TCloudItemKind Kind = ciFile;
    std::int64_t Size = 0;
    std::int64_t ModifiedDate = 0;   // client_modified, seconds since 1970 (UTC); 0 none
    std::int64_t CreationDate = 0;   // the API keeps none
    TCloudItem* Parent = nullptr;    // the folder holding it; nullptr at the top
};

// A failed call. kSignedOut: the tokens were refused and have been cleared.
class ECloudProblem : public std::runtime_error {
public:
    enum TKind { kFailed, kCancelled, kSignedOut };
    ECloudProblem(TKind kind, const std::string& text) : std::runtime_error(text), fKind(kind) {}
    TKind Kind() const { return fKind; }

private:
    TKind fKind;
};

// The service's addresses and the program's application key: settings in the environment
// (ORVANTA_DROPBOX_APP_KEY, ORVANTA_DROPBOX_AUTHORIZE_SERVER, ORVANTA_DROPBOX_API_SERVER,
// ORVANTA_DROPBOX_CONTENT_SERVER, ORVANTA_DROPBOX_REDIRECT_PORT), else the defaults.
struct TDropboxSettings {
    std::string AppKey;
    std::string AuthorizeServer;
    std::string ApiServer;
    std::string ContentServer;
    int RedirectPort = 8888;
    static TDropboxSettings FromEnvironment();
};

class TDropboxClient {
public:
    explicit TDropboxClient(TDropboxSettings settings);

    TDropboxSettings Settings;
    // The token file; set before Connect.
    std::string TokenFileName;
    // Files above this size go up in an upload session, in pieces of UploadChunkSize.
    std::int64_t UploadSessionThreshold = 150'000'000;
    std::int64_t UploadChunkSize = 8 * 1024 * 1024;
    // A listing that goes on past these many pages or items, or hands back a cursor it gave
    // before, fails: a server that always has more cannot hold the window.
    int MaxListPages = 5000;
    std::int64_t MaxListItems = 500'000;
    TUploadMode UploadMode = umOverwrite;
    // Called on the calling thread: bytes so far and the file's size.
    std::function<void(std::int64_t, std::int64_t)> OnDownloadProgress;
    std::function<void(std::int64_t, std::int64_t)> OnUploadProgress;

    THttpClient& Http() { return fHttp; }
    // Ends the running call at once (any thread); the call throws kCancelled.
    void Cancel() { fHttp.Cancel(); }

    // Reads the stored tokens; false when there are none (the user must sign in).
    bool Connect();
    // Forgets the tokens in memory and the listing; the token file stays.
    void Disconnect();
    bool HasTokens() const { return !fAccessToken.empty() || !fRefreshToken.empty(); }
    // Writes the tokens into the token file's section "TOKENS" (mode 0600). After
    // ClearTokens nothing is written until a new sign-in (ExchangeCode) or tokens read
    // from the file by Connect.
    void SaveTokens();
    // Empties the section "TOKENS" of the token file; the tokens in memory stay, so the
    // connection goes on, but they are never written back.
    void ClearTokens();
    bool KeepsTokens() const { return fKeepTokens; }

    // The sign-in page's address for the PKCE code flow.
    std::string AuthorizeAddress(const std::string& redirectUri, const std::string& state,
                                 const std::string& codeChallenge) const;
    // Trades the code of the sign-in for tokens (kept in memory).
    void ExchangeCode(const std::string& code, const std::string& codeVerifier, const std::string& redirectUri);

    // The text with every token in it replaced by "..." (a token too short to be a real
    // one is left alone).
    std::string Scrub(std::string text) const;

    // The whole account, folders and files, through list_folder and its continuations.
    void ListFolder();
    // Adds the entries of one answer of list_folder (or its continuation) to Items(), but
    // none without a path; true when the service has more, with its cursor.
    bool AddListingPage(const std::string& body, std::string& cursor);
    // Links every item to the folder that holds it (its path's parent, always a shorter path).
    void LinkParents();
    const std::vector<std::unique_ptr<TCloudItem>>& Items() const { return fItems; }
    // Uploads into the folder (nullptr: the top) under the local file's name, in the
    // upload mode; returns the new item, added to Items().
    TCloudItem* Upload(const TCloudItem* folder, const std::string& localFileName);
    // Downloads the item into the file (created or truncated); a body longer than the size
    // the service announced fails as soon as it passes it, a shorter one at its end.
    void Download(const TCloudItem& item, const std::string& localFileName);
    void Delete(const TCloudItem& item);

private:
    // tooLargeText: the message when the answer passes its size cap ("" for the usual one).
    THttpResult Call(THttpRequest request, bool contentHost, const std::string& tooLargeText = "");
    THttpResult PerformOnce(THttpRequest request);
    void RefreshAccessToken();
    void TokenRequest(const std::string& form);
    [[noreturn]] void Fail(const THttpResult& result, const std::string& tooLargeText = "");
    TCloudItem* AddItem(const std::string& json);
    THttpResult UploadPart(const std::string& endpoint, const std::string& argument, const std::string& file,
                           std::int64_t offset, std::int64_t length, std::int64_t total);

    THttpClient fHttp;
    std::string fAccessToken;
    std::string fRefreshToken;
    std::vector<std::unique_ptr<TCloudItem>> fItems;
    bool fKeepTokens = true;
};

// PKCE: a random verifier (43 characters of base64url) and its S256 challenge; a random
// state of the same form.
std::string MakeCodeVerifier();
std::string CodeChallengeOf(const std::string& verifier);
// JSON for the "Dropbox-API-Arg" header: compact, every non-ASCII character as \uXXXX.
std::string HeaderSafeJson(const std::string& utf8Json);
