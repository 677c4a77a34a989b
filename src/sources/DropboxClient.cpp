/*
 * Talks to the Dropbox HTTP API for one account: obtains and renews sign-in tokens, stores them in
 * an INI file, and lists, uploads, downloads and deletes files. ListFolder, Upload, Download and
 * Delete each build a request with a bare path and hand it to Call, which adds the server and the
 * access token, renews that token once if it is refused, and turns failures into ECloudProblem.
 * Token requests bypass Call and go straight to PerformOnce. The methods share the two tokens, the
 * listing in fItems and the progress callbacks of the one fHttp. A new sign-in runs
 * AuthorizeAddress, then ExchangeCode, then SaveTokens; later sessions start with Connect.
 */
#include "DropboxClient.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "IniFile.h"
#include "Utils.h"

namespace fs = std::filesystem;

namespace {

// These names are the format of the token file: after renaming one, Connect would no longer find
// tokens stored under the old name.
const char* const kTokenSection = "TOKENS";
const char* const kAccessKey = "ACCESS_TOKEN";
const char* const kRefreshKey = "REFRESH_TOKEN";

std::string Setting(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    std::string text = value && *value ? value : fallback;
    while (text.ends_with('/'))
        text.pop_back();
    return text;
}

// Text that is not a JSON object gives an empty object instead of an error. Reading a field from
// that yields an empty string, 0 or false, so callers detect a bad answer by testing the fields
// they need.
QJsonObject ParseObject(const std::string& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text));
    return document.isObject() ? document.object() : QJsonObject();
}

std::string Json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

std::string FormValue(const std::string& text)
{
    return PercentEncode(text);
}

// The "=" padding is left off because PKCE defines its verifier and challenge as unpadded
// base64url.
std::string Base64Url(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
}

// A missing or malformed date gives 0, the value TCloudItem uses for "none".
std::int64_t ParseDate(const QString& text)
{
    const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    return date.isValid() ? date.toSecsSinceEpoch() : 0;
}

std::string DateText(std::int64_t seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString("yyyy-MM-ddTHH:mm:ssZ").toStdString();
}

// "/books/a.4md" gives "/books". A top-level path such as "/books" gives "", which matches no
// folder in LinkParents because AddItem refuses empty paths.
std::string ParentPath(const std::string& pathLower)
{
    const std::size_t slash = pathLower.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? "" : pathLower.substr(0, slash);
}

// Creates the file readable by the user alone, or makes an existing one so, before any
// token is written into it.
void MakePrivate(const std::string& fileName)
{
    // O_TRUNC is left out on purpose: the INI file's existing contents must survive, since the
    // callers open and edit it right afterwards.
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw ECloudProblem(ECloudProblem::kFailed, "The file " + fileName + " could not be written.");
    // The mode passed to open counts only when the file is created, so a file that already exists
    // with wider permissions is narrowed here.
    const bool made = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    if (!made)
        throw ECloudProblem(ECloudProblem::kFailed, "The file " + fileName + " could not be made private.");
}

} // namespace

TDropboxSettings TDropboxSettings::FromEnvironment()
{
    TDropboxSettings s;
    s.AppKey = Setting("ORVANTA_DROPBOX_APP_KEY", ORVANTA_DROPBOX_APP_KEY_DEFAULT);
    s.AuthorizeServer = Setting("ORVANTA_DROPBOX_AUTHORIZE_SERVER", "https://www.dropbox.com");
    s.ApiServer = Setting("ORVANTA_DROPBOX_API_SERVER", "https://api.dropboxapi.com");
    s.ContentServer = Setting("ORVANTA_DROPBOX_CONTENT_SERVER", "https://content.dropboxapi.com");
    const std::string port = Setting("ORVANTA_DROPBOX_REDIRECT_PORT", "8888");
    char* end = nullptr;
    const long value = std::strtol(port.c_str(), &end, 10);
    // The whole text must be a number from 1 to 65535. "9000" is taken, while "9000x", "0" and
    // "70000" all fall back to 8888.
    s.RedirectPort = end && *end == 0 && value > 0 && value < 65536 ? int(value) : 8888;
    return s;
}

std::string MakeCodeVerifier()
{
    // 32 random bytes are 256 bits; at 6 bits a character that makes 43 characters, the shortest
    // verifier PKCE allows. The generator fills 32-bit words, hence the size divided by 4. Fewer
    // bytes would make the verifier too short.
    QByteArray bytes(32, 0);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return Base64Url(bytes);
}

// The hash is taken over the verifier's characters, not over the 32 random bytes behind them,
// because the service hashes the text it receives in ExchangeCode and compares.
std::string CodeChallengeOf(const std::string& verifier)
{
    return Base64Url(QCryptographicHash::hash(QByteArray::fromStdString(verifier), QCryptographicHash::Sha256));
}

std::string HeaderSafeJson(const std::string& utf8Json)
{
    const QString text = QString::fromStdString(utf8Json);
    std::string safe;
    safe.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x7f) {
            safe += char(c.unicode());
        } else {
            // An escape takes six characters and the terminating zero, so eight bytes are enough
            // for any 16-bit unit.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c.unicode()));
            safe += escape;
        }
    }
    return safe;
}

TDropboxClient::TDropboxClient(TDropboxSettings settings) : Settings(std::move(settings))
{
    // The client's own limits hold: a minute for each call (transfers more, by their size)
    // and 64 MiB for an answer of unknown size.
    fHttp.UserAgent = "Orvanta/136 (chess repertoire program)";
}

// Makes no request: true means only that tokens are present, and a revoked one shows up at the
// first Call. Tokens already in memory win over the file, so the file is read only when both are
// empty.
bool TDropboxClient::Connect()
{
    fItems.clear();
    if (!HasTokens() && !TokenFileName.empty() && fs::exists(TokenFileName)) {
        try {
            const TIniFile ini(TokenFileName);
            fAccessToken = ini.ReadString(kTokenSection, kAccessKey, "");
            fRefreshToken = ini.ReadString(kTokenSection, kRefreshKey, "");
            if (HasTokens())
                fKeepTokens = true;
        } catch (const std::exception&) {
            // An unreadable token file means signing in again.
        }
    }
    return HasTokens();
}

// Leaves fKeepTokens and the token file alone, so a later Connect can read the stored tokens
// again. Pointers obtained from Items() are invalid afterwards.
void TDropboxClient::Disconnect()
{
    fAccessToken.clear();
    fRefreshToken.clear();
    fItems.clear();
}

void TDropboxClient::SaveTokens()
{
    if (TokenFileName.empty() || !fKeepTokens)
        return;
    // Must come before the INI file is written, so that the tokens never land in a file others can
    // read. It stands outside the try block so that its own, more exact message reaches the
    // caller.
    MakePrivate(TokenFileName);
    try {
        TIniFile ini(TokenFileName);
        ini.WriteString(kTokenSection, kAccessKey, fAccessToken);
        ini.WriteString(kTokenSection, kRefreshKey, fRefreshToken);
        ini.UpdateFile();
    } catch (const std::exception&) {
        throw ECloudProblem(ECloudProblem::kFailed, "The file " + TokenFileName + " could not be written.");
    }
}

void TDropboxClient::ClearTokens()
{
    // Set before the early return and before anything that can throw. The connection may go on
    // with the tokens in memory, and a later RefreshAccessToken calls SaveTokens, which would
    // otherwise write the forgotten tokens back.
    fKeepTokens = false;
    if (TokenFileName.empty() || !fs::exists(TokenFileName))
        return;
    MakePrivate(TokenFileName);
    try {
        TIniFile ini(TokenFileName);
        ini.EraseSection(kTokenSection);
        ini.UpdateFile();
    } catch (const std::exception&) {
        throw ECloudProblem(ECloudProblem::kFailed, "The file " + TokenFileName + " could not be written.");
    }
}

// The codeChallenge must come from the verifier later given to ExchangeCode, and redirectUri must
// be the same in both calls, or the service refuses the code. The "offline" access type asks for a
// refresh token as well, which lets Call renew an expired access token without the user.
std::string TDropboxClient::AuthorizeAddress(const std::string& redirectUri, const std::string& state,
                                             const std::string& codeChallenge) const
{
    return Settings.AuthorizeServer + "/oauth2/authorize?client_id=" + FormValue(Settings.AppKey) +
           "&response_type=code&token_access_type=offline&code_challenge_method=S256&code_challenge=" +
           FormValue(codeChallenge) + "&redirect_uri=" + FormValue(redirectUri) + "&state=" + FormValue(state);
}

// Sends one grant and stores the tokens it returns. It uses PerformOnce rather than Call because
// Call itself gets here through RefreshAccessToken, and a refused refresh would otherwise try to
// refresh again.
void TDropboxClient::TokenRequest(const std::string& form)
{
    THttpRequest request;
    request.Method = "POST";
    request.Url = Settings.ApiServer + "/oauth2/token";
    request.Headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.Body = form + "&client_id=" + FormValue(Settings.AppKey);
    const THttpResult result = PerformOnce(request);
    if (!result.Succeeded()) {
        // 400 and 401 mean the code or refresh token itself was refused, so they are reported as
        // kSignedOut. RefreshAccessToken relies on this kind to tell a dead sign-in from a passing
        // fault such as a lost connection.
        if (result.Outcome == THttpOutcome::kHttpError && (result.Status == 400 || result.Status == 401))
            throw ECloudProblem(ECloudProblem::kSignedOut, "Dropbox refused the sign-in (" +
                                    Scrub(ParseObject(result.Body).value("error").toString().toStdString()) + ").");
        Fail(result);
    }
    const QJsonObject answer = ParseObject(result.Body);
    const std::string access = answer.value("access_token").toString().toStdString();
    // Checked before any member is changed, so an unusable answer leaves the previous tokens in
    // place.
    if (access.empty())
        throw ECloudProblem(ECloudProblem::kFailed, "Dropbox sent no access token.");
    fAccessToken = access;
    // The answer to a refresh normally carries no new refresh token; the old one stays valid and
    // must not be overwritten with an empty string.
    const std::string refresh = answer.value("refresh_token").toString().toStdString();
    if (!refresh.empty())
        fRefreshToken = refresh;
}

void TDropboxClient::ExchangeCode(const std::string& code, const std::string& codeVerifier,
                                  const std::string& redirectUri)
{
    TokenRequest("grant_type=authorization_code&code=" + FormValue(code) + "&code_verifier=" +
                 FormValue(codeVerifier) + "&redirect_uri=" + FormValue(redirectUri));
    // Reached only when the exchange succeeded. A new sign-in lifts the ban on saving that
    // ClearTokens set, but the tokens reach the file only when SaveTokens is called.
    fKeepTokens = true;
}

void TDropboxClient::RefreshAccessToken()
{
    try {
        TokenRequest("grant_type=refresh_token&refresh_token=" + FormValue(fRefreshToken));
    } catch (const ECloudProblem& problem) {
        // Network trouble or a server error passes through with the tokens intact, so the user can
        // simply try again. Only a refusal by the service forgets them.
        if (problem.Kind() != ECloudProblem::kSignedOut)
            throw;
        Disconnect();
        ClearTokens();
        throw ECloudProblem(ECloudProblem::kSignedOut,
                            "The Dropbox sign-in is no longer valid and has been forgotten. Connect to sign in again.");
    }
    // Stores the new access token for the next session; does nothing if the user has had the
    // stored tokens forgotten.
    SaveTokens();
}

// The one place where a request goes out. Cancellation becomes an exception here, so the code that
// handles results never has to deal with that outcome.
THttpResult TDropboxClient::PerformOnce(THttpRequest request)
{
    const THttpResult result = fHttp.Perform(request);
    if (result.Outcome == THttpOutcome::kCancelled)
        throw ECloudProblem(ECloudProblem::kCancelled, "The transfer was stopped.");
    return result;
}

// Expects request.Url to be a path only. Sends the request at most twice: a 401 on the first try
// with a refresh token at hand renews the access token and repeats the request; a second 401, or
// one without a refresh token, ends the sign-in. Either way of ending it empties fItems, so item
// pointers must not be used after kSignedOut.
THttpResult TDropboxClient::Call(THttpRequest request, bool contentHost, const std::string& tooLargeText)
{
    request.Url = (contentHost ? Settings.ContentServer : Settings.ApiServer) + request.Url;
    for (int attempt = 0;; ++attempt) {
        // A fresh copy for each attempt, so the repeated request carries just the renewed token
        // and not a second Authorization header beside the old one.
        THttpRequest sent = request;
        sent.Headers.emplace_back("Authorization", "Bearer " + fAccessToken);
        const THttpResult result = PerformOnce(sent);
        if (result.Outcome == THttpOutcome::kHttpError && result.Status == 401 && attempt == 0 &&
            !fRefreshToken.empty()) {
            RefreshAccessToken();
            continue;
        }
        if (result.Outcome == THttpOutcome::kHttpError && result.Status == 401) {
            Disconnect();
            ClearTokens();
            throw ECloudProblem(ECloudProblem::kSignedOut,
                                "The Dropbox sign-in is no longer valid and has been forgotten. Connect to sign in again.");
        }
        if (!result.Succeeded())
            Fail(result, tooLargeText);
        return result;
    }
}

std::string TDropboxClient::Scrub(std::string text) const
{
    // A token this short is no real one; hiding it would blank ordinary characters.
    constexpr std::size_t kShortestSecret = 8;
    for (const std::string* secret : {&fAccessToken, &fRefreshToken}) {
        if (secret->size() < kShortestSecret)
            continue;
        std::string scrubbed;
        std::size_t from = 0;
        // Copies the text between matches and puts "..." for each match. With the token
        // "abcdefgh", "key abcdefgh!" matches at 4, copies "key ", resumes at 12 and ends as "key
        // ...!". The second token is then sought in the result of the first pass.
        for (std::size_t at = text.find(*secret); at != std::string::npos; at = text.find(*secret, from)) {
            scrubbed.append(text, from, at - from);
            scrubbed += "...";
            from = at + secret->size();
        }
        scrubbed.append(text, from, std::string::npos);
        text = std::move(scrubbed);
    }
    return text;
}

// Never returns. The cases go from the most specific to the most general: an answer over its size
// cap when the caller supplied a text for it, then a request that got no usable HTTP answer, then
// an error status from the service.
void TDropboxClient::Fail(const THttpResult& result, const std::string& tooLargeText)
{
    if (result.ErrorName == "CURLE_FILESIZE_EXCEEDED" && !tooLargeText.empty())
        throw ECloudProblem(ECloudProblem::kFailed, tooLargeText);
    if (result.Outcome != THttpOutcome::kHttpError)
        throw ECloudProblem(ECloudProblem::kFailed, "The connection to Dropbox failed: " + Scrub(result.ErrorText));
    // The API's summary ("path/not_found/..") when it sent one, else the first line of its text.
    std::string summary = ParseObject(result.Body).value("error_summary").toString().toStdString();
    if (summary.empty()) {
        summary = result.Body.substr(0, result.Body.find('\n'));
        if (summary.size() > 200)
            summary.resize(200);
    }
    std::string text = "Dropbox answered HTTP " + std::to_string(result.Status);
    if (!summary.empty())
        text += ": " + summary;
    throw ECloudProblem(ECloudProblem::kFailed, Scrub(text));
}

// Appends the entry to fItems and returns a pointer that fItems owns. Entries other than files and
// folders, such as "deleted" ones, give nullptr. Parent is not set here: LinkParents must run
// after the last addition.
TCloudItem* TDropboxClient::AddItem(const std::string& json)
{
    const QJsonObject entry = ParseObject(json);
    const QString tag = entry.value(".tag").toString();
    if (tag != "file" && tag != "folder")
        return nullptr;
    auto item = std::make_unique<TCloudItem>();
    item->FileName = entry.value("name").toString().toStdString();
    item->PathDisplay = entry.value("path_display").toString().toStdString();
    item->PathLower = entry.value("path_lower").toString().toStdString();
    if (item->PathLower.empty())
        item->PathLower = QString::fromStdString(item->PathDisplay).toLower().toStdString();
    // The service lists some entries without a path (an unmounted shared folder): they
    // cannot be placed, downloaded or deleted.
    if (item->PathLower.empty() || item->PathLower == "/")
        return nullptr;
    if (item->PathDisplay.empty())
        item->PathDisplay = item->PathLower;
    item->Kind = tag == "folder" ? ciFolder : ciFile;
    item->Size = entry.value("size").toInteger();
    item->ModifiedDate = ParseDate(entry.value("client_modified").toString());
    // Each item lives in its own allocation, so growth of the vector leaves earlier pointers,
    // Parent included, valid.
    fItems.push_back(std::move(item));
    return fItems.back().get();
}

void TDropboxClient::LinkParents()
{
    // Folders are gathered in a first pass because the listing may name an item before the folder
    // that holds it.
    std::map<std::string, TCloudItem*> folders;
    for (const auto& item : fItems)
        if (item->Kind == ciFolder)
            folders[item->PathLower] = item.get();
    for (const auto& item : fItems) {
        const auto parent = folders.find(ParentPath(item->PathLower));
        // Parent is assigned for every item, also to nullptr when no folder matches, so no link to
        // a removed folder survives a run.
        item->Parent = parent == folders.end() ? nullptr : parent->second;
    }
}

void TDropboxClient::ListFolder()
{
    fItems.clear();
    THttpRequest request;
    request.Method = "POST";
    request.Url = "/2/files/list_folder";
    request.Headers = {{"Content-Type", "application/json"}};
    // The API names the account's root with an empty path, not with "/".
    QJsonObject argument{{"path", ""}, {"recursive", true}};
    request.Body = Json(argument);
    // Drops the items gathered so far, so that a listing stopped by one of the limits below is not
    // taken for the whole account.
    auto stopped = [this](const std::string& why) {
        fItems.clear();
        return ECloudProblem(ECloudProblem::kFailed, "The Dropbox listing was stopped: " + why);
    };
    std::set<std::string> cursors;
    for (int pages = 1;; ++pages) {
        const THttpResult result = Call(request, false);
        std::string cursor;
        const bool more = AddListingPage(result.Body, cursor);
        // Tested before the end of the listing, so the last page counts too. Exactly MaxListItems
        // items pass; one more fails.
        if (std::int64_t(fItems.size()) > MaxListItems)
            throw stopped("it holds more than " + InsertThousandsSeparators(std::to_string(MaxListItems)) + " items.");
        if (!more)
            break;
        // The set holds every cursor followed so far, so a loop over several pages is caught as
        // well as an immediate repeat.
        if (cursor.empty() || !cursors.insert(cursor).second)
            throw stopped("the service handed back a place in it a second time.");
        // A listing that ends on page MaxListPages is accepted; it fails only if that page still
        // announces more.
        if (pages >= MaxListPages)
            throw stopped("it did not end after " + InsertThousandsSeparators(std::to_string(MaxListPages)) + " pages.");
        // From the second page on only the cursor is sent; the service keeps the path and the
        // recursive option with it.
        request.Url = "/2/files/list_folder/continue";
        request.Body = Json(QJsonObject{{"cursor", QString::fromStdString(cursor)}});
    }
    LinkParents();
}

bool TDropboxClient::AddListingPage(const std::string& body, std::string& cursor)
{
    const QJsonObject page = ParseObject(body);
    for (const QJsonValue entry : page.value("entries").toArray())
        AddItem(QJsonDocument(entry.toObject()).toJson(QJsonDocument::Compact).toStdString());
    cursor = page.value("cursor").toString().toStdString();
    return page.value("has_more").toBool();
}

// Sends length bytes of the file starting at offset; total is the whole file's size and serves
// only for progress.
THttpResult TDropboxClient::UploadPart(const std::string& endpoint, const std::string& argument,
                                       const std::string& file, std::int64_t offset, std::int64_t length,
                                       std::int64_t total)
{
    THttpRequest request;
    request.Method = "POST";
    request.Url = endpoint;
    request.Headers = {{"Content-Type", "application/octet-stream"}, {"Dropbox-API-Arg", HeaderSafeJson(argument)}};
    request.BodyFileName = file;
    request.BodyOffset = offset;
    request.BodyLength = length;
    // The HTTP client counts from the start of this part, so the offset is added. 2 MiB sent of a
    // part that begins at 8 MiB is reported as 10 MiB of the whole file.
    fHttp.OnUploadProgress = [this, offset, total](std::int64_t done, std::int64_t) {
        if (OnUploadProgress)
            OnUploadProgress(offset + done, total);
    };
    fHttp.OnDownloadProgress = nullptr;
    THttpResult result;
    try {
        result = Call(request, true);
    } catch (...) {
        // The callback holds this part's offset, so it is removed on failure as on success;
        // otherwise a later request through fHttp would report its bytes as upload progress.
        fHttp.OnUploadProgress = nullptr;
        throw;
    }
    fHttp.OnUploadProgress = nullptr;
    return result;
}

TCloudItem* TDropboxClient::Upload(const TCloudItem* folder, const std::string& localFileName)
{
    std::error_code ec;
    const std::int64_t size = std::int64_t(fs::file_size(localFileName, ec));
    if (ec)
        throw ECloudProblem(ECloudProblem::kFailed, "The file " + localFileName + " could not be read.");
    struct stat info {};
    const std::int64_t modified = ::stat(localFileName.c_str(), &info) == 0 ? std::int64_t(info.st_mtime) : 0;
    const std::string name = fs::path(localFileName).filename().string();
    // Without a folder the path is "/name", at the top of the account; inside "/Books" it is
    // "/Books/name".
    const std::string target = (folder ? folder->PathDisplay : std::string()) + "/" + name;
    QJsonObject commit{{"path", QString::fromStdString(target)},
                       {"mode", UploadMode == umOverwrite ? "overwrite" : "add"},
                       {"autorename", UploadMode == umAdd},
                       {"mute", false}};
    // The date is left out if the file's time could not be read or is not after 1970.
    if (modified > 0)
        commit.insert("client_modified", QString::fromStdString(DateText(modified)));

    THttpResult result;
    if (size <= UploadSessionThreshold) {
        result = UploadPart("/2/files/upload", Json(commit), localFileName, 0, size, size);
    } else {
        // At least one byte, since with a chunk size of 0 the loop below would never advance.
        const std::int64_t chunk = std::max<std::int64_t>(1, UploadChunkSize);
        std::int64_t offset = std::min(chunk, size);
        const THttpResult started =
            UploadPart("/2/files/upload_session/start", Json(QJsonObject{{"close", false}}), localFileName, 0, offset, size);
        const QString session = ParseObject(started.Body).value("session_id").toString();
        if (session.isEmpty())
            throw ECloudProblem(ECloudProblem::kFailed, "Dropbox started no upload session.");
        // Captures offset by reference, so each call gives the number of bytes already sent, which
        // the service checks against what it has received.
        auto cursor = [&] { return QJsonObject{{"session_id", session}, {"offset", qint64(offset)}}; };
        // Stops with at most one chunk left, which goes with the finish request. A file of
        // 150,994,944 bytes is 18 chunks of 8 MiB: one with start, 16 appended and the last with
        // finish.
        while (size - offset > chunk) {
            UploadPart("/2/files/upload_session/append_v2", Json(QJsonObject{{"cursor", cursor()}, {"close", false}}),
                       localFileName, offset, chunk, size);
            offset += chunk;
        }
        result = UploadPart("/2/files/upload_session/finish", Json(QJsonObject{{"cursor", cursor()}, {"commit", commit}}),
                            localFileName, offset, size - offset, size);
    }
    TCloudItem* item = AddItem(result.Body);
    if (!item || item->Kind != ciFile)
        throw ECloudProblem(ECloudProblem::kFailed, "Dropbox did not report the uploaded file.");
    LinkParents();
    return item;
}

void TDropboxClient::Download(const TCloudItem& item, const std::string& localFileName)
{
    THttpRequest request;
    request.Method = "POST";
    request.Url = "/2/files/download";
    request.Headers = {{"Content-Type", "application/octet-stream"},
                       {"Dropbox-API-Arg", HeaderSafeJson(Json(QJsonObject{{"path", QString::fromStdString(item.PathLower)}}))}};
    request.ResponseFileName = localFileName;
    const std::int64_t expected = item.Size;
    // The listing's size, or the one the answer's metadata gives for the file as it is now.
    request.ExpectedBodyBytes = std::max<std::int64_t>(0, expected);
    // The body is the file itself, so the service sends the metadata in a header. The result is -1
    // if that header names no size.
    request.AnnouncedBodyBytes = [](const THttpResult& headers) -> std::int64_t {
        const QJsonObject metadata = ParseObject(headers.Header("Dropbox-API-Result"));
        return metadata.contains("size") ? std::max<qint64>(0, metadata.value("size").toInteger()) : -1;
    };
    const std::string name = item.FileName;
    fHttp.OnUploadProgress = nullptr;
    fHttp.OnDownloadProgress = [this, expected](std::int64_t done, std::int64_t total) {
        // If the client knows no total, the listing's size stands in for it.
        if (OnDownloadProgress)
            OnDownloadProgress(done, total > 0 ? total : expected);
    };
    THttpResult result;
    try {
        result = Call(request, true, "The download of " + name + " was longer than Dropbox announced.");
    } catch (...) {
        fHttp.OnDownloadProgress = nullptr;
        throw;
    }
    fHttp.OnDownloadProgress = nullptr;
    // The metadata header gives the file's size; a shorter body is a cut transfer.
    const QJsonObject metadata = ParseObject(result.Header("Dropbox-API-Result"));
    // The header's size takes precedence because the file may have changed since it was listed: if
    // the listing said 1,000 bytes and the header says 1,200, a body of 1,200 is complete.
    const std::int64_t size = metadata.contains("size") ? metadata.value("size").toInteger() : expected;
    if (result.BytesReceived != size)
        throw ECloudProblem(ECloudProblem::kFailed, "The download of " + name + " was incomplete.");
}

void TDropboxClient::Delete(const TCloudItem& item)
{
    THttpRequest request;
    request.Method = "POST";
    request.Url = "/2/files/delete_v2";
    request.Headers = {{"Content-Type", "application/json"}};
    request.Body = Json(QJsonObject{{"path", QString::fromStdString(item.PathLower)}});
    // A copy, because item may be an element of fItems, which erase_if destroys while the path is
    // still being compared.
    const std::string gone = item.PathLower;
    // Throws on failure, so the local listing changes only after the service has deleted the item.
    Call(request, false);
    // The item goes, and with a folder everything inside it.
    std::erase_if(fItems, [&](const std::unique_ptr<TCloudItem>& i) {
        return i->PathLower == gone || i->PathLower.starts_with(gone + "/");
    });
    // Refreshes the Parent links of the remaining items, so that none refers to an item just
    // destroyed.
    LinkParents();
}
