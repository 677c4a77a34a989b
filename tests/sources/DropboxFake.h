/*
 * Serves the Dropbox sign-in, token and API endpoints from one loopback server, over an account
 * kept in maps. Signing in leaves a challenge and a redirect address behind, which the token
 * endpoint compares with what the program sends. The access token given out there must accompany
 * each API call, and Api picks the action by the endpoint's name. Handlers run on the server's
 * threads while the test uses the object from its own, so the maps are used under one mutex and
 * the fault switches are atomic. The plain text settings, such as the app key, have no such
 * protection and are to be set before requests arrive.
 */
#pragma once
// A fake of the Dropbox API on 127.0.0.1 for the tests: the sign-in page (which redirects
// to the program's listener), the token endpoint with its PKCE check and refresh, the
// listing in pages, uploads with and without sessions, downloads and deletion over an
// in-memory account, and faults a test can ask for, among them hostile servers.

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "LoopbackHttpServer.h"

namespace dropboxtest {

// Text that is not a JSON object gives an empty object, so absent members later read as "", 0 or
// false instead of raising an error.
inline QJsonObject ParseJson(const std::string& text)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

inline std::string JsonText(const QJsonObject& o)
{
    // The compact form has no line breaks, which matters because the download answer carries this
    // text in a header.
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

inline std::string Lower(std::string s)
{
    // Works byte by byte, so an accented letter in UTF-8 is not folded. The cast is needed because
    // tolower is undefined for negative char values.
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

class TDropboxFake {
public:
    // The maps are keyed by the lower-case path, while Display keeps the spelling given, so
    // "/A.4MD" and "/a.4md" are one file, as on Dropbox.
    struct File {
        std::string Display;
        std::string Bytes;
        std::string ClientModified = "2024-03-05T10:20:30Z";
        std::string Name{};   // when set, the name reported in place of the path's last part
    };

    TDropboxFake()
    {
        // The routes are set before the server starts. The last pattern catches everything under
        // /2/, and its group becomes the endpoint name: "/2/files/upload" arrives in Api as
        // "files/upload".
        httplib::Server& s = fServer.Server();
        s.Get("/oauth2/authorize", [this](const httplib::Request& q, httplib::Response& r) { Authorize(q, r); });
        s.Post("/oauth2/token", [this](const httplib::Request& q, httplib::Response& r) { Token(q, r); });
        s.Post(R"(/2/(.*))", [this](const httplib::Request& q, httplib::Response& r) { Api(q, r); });
        fServer.Start();
    }

    std::string BaseUrl() const { return fServer.BaseUrl(); }
    TLoopbackHttpServer& Server() { return fServer; }

    // The account.
    void AddFolder(const std::string& display)
    {
        std::lock_guard lock(fMutex);
        // Adding the same path again, even in another case, replaces the entry. Parent folders are
        // not created along with it.
        fFolders[Lower(display)] = display;
    }
    void AddFile(const std::string& display, const std::string& bytes, const std::string& modified = "2024-03-05T10:20:30Z")
    {
        std::lock_guard lock(fMutex);
        fFiles[Lower(display)] = {display, bytes, modified};
    }
    // A file whose reported name is not its path's last part (a hostile service).
    void AddFileNamed(const std::string& display, const std::string& name, const std::string& bytes)
    {
        std::lock_guard lock(fMutex);
        fFiles[Lower(display)] = {display, bytes, "2024-03-05T10:20:30Z", name};
    }
    std::map<std::string, File> Files()
    {
        // Returns a copy made under the lock, so a test can look at it while requests go on. Its
        // keys are lower-case paths.
        std::lock_guard lock(fMutex);
        return fFiles;
    }

    // Settings of the fake.
    std::string fAppKey = "testappkey12345";
    std::string fCode = "the-code-of-the-sign-in";
    std::string fRefreshToken = "REFRESH-SECRET-7f3a";
    // The number is part of the access token. Raising it from 0 to 1 makes the token in use
    // invalid, so the next call gets 401, and a refresh hands out the token ending in 1.
    std::atomic<int> fAccessNumber{0};
    std::string AccessToken() const { return "ACCESS-SECRET-" + std::to_string(fAccessNumber.load()); }
    std::atomic<bool> fDeny{false};             // the user refuses access
    std::atomic<bool> fWrongStateFirst{false};  // a foreign redirect reaches the listener first
    std::atomic<bool> fForgedStateOnly{false};  // the redirect carries another state
    std::atomic<bool> fRevoked{false};          // the refresh token is refused
    std::atomic<int> fPageSize{1000};
    std::atomic<bool> fCutDownload{false};      // the download stops half-way
    std::atomic<bool> fSlowDownload{false};     // the download trickles
    std::atomic<int> fLongerDownload{0};        // the download sends this many bytes more, chunked
    std::atomic<bool> fRefuseCode{false};       // the code of the sign-in is refused
    // Counts only the exchanges that gave out tokens, while fTokenExchanges also counts those
    // refused for a wrong code, verifier or redirect address. The difference shows attempts that
    // failed.
    std::atomic<int> fTokenExchangesAnswered{0};
    // Hostile listings.
    enum TListing { kPaged, kEndless, kSameCursor, kDrip, kHuge, kHeld };
    // kPaged lists the account. kEndless gives a new cursor each time and kSameCursor the same
    // one, both claiming there is more. kDrip sends one space at a time without an end, kHuge pads
    // the answer with 1 MiB, and kHeld hands the request to HoldAnswer.
    std::atomic<TListing> fListing{kPaged};
    std::atomic<bool> fPathlessEntries{false};  // entries without a path, as for an unmounted shared folder
    std::atomic<bool> fHoldDelete{false};       // delete_v2 answers nothing until the server ends
    // This endpoint answers the status from now on ("" for none).
    void FailAt(const std::string& endpoint, int status)
    {
        std::lock_guard lock(fMutex);
        // The name is given without "/2/", for example "files/upload". One endpoint can fail at a
        // time, as a second call replaces the first, and a status of 0 also switches the failure
        // off.
        fFailEndpoint = endpoint;
        fFailStatus = status;
    }
    std::atomic<bool> fDropAppend{false};       // append_v2 drops the connection
    std::atomic<int> fTokenExchanges{0};
    std::atomic<int> fRefreshes{0};
    std::string fChallenge;
    std::string fRedirectUri;
    std::atomic<int> fWrongStateStatus{0};      // what the listener answered the foreign redirect

    void ExpireAccessToken() { ++fAccessNumber; }

private:
    void Authorize(const httplib::Request& q, httplib::Response& r)
    {
        {
            // Kept for Token, which compares them with the later exchange. The lock ends with this
            // block, so it is not held during the request to the program's listener further down.
            std::lock_guard lock(fMutex);
            fChallenge = q.get_param_value("code_challenge");
            fRedirectUri = q.get_param_value("redirect_uri");
        }
        const std::string state = q.get_param_value("state");
        if (q.get_param_value("client_id") != fAppKey || q.get_param_value("code_challenge_method") != "S256" ||
            q.get_param_value("response_type") != "code") {
            r.status = 400;
            return;
        }
        // The foreign request is finished before this handler answers, so the listener sees it
        // ahead of the real redirect. No answer at all is recorded as -1.
        if (fWrongStateFirst) {
            // Another page tries the listener with a state of its own.
            httplib::Client other(QUrl(QString::fromStdString(fRedirectUri)).host().toStdString(),
                                  QUrl(QString::fromStdString(fRedirectUri)).port());
            const auto answer = other.Get(("/?code=stolen&state=not-" + state).c_str());
            fWrongStateStatus = answer ? answer->status : -1;
        }
        // The state goes back with a refusal as well as with a code. The code is put into the
        // address unescaped, so fCode may hold only characters that are valid in a query.
        const std::string query = fDeny ? "error=access_denied&error_description=denied" : "code=" + fCode;
        r.status = 302;
        r.set_header("Location", fRedirectUri + "?" + query + "&state=" + (fForgedStateOnly ? "forged-" : "") + state);
    }

    void Token(const httplib::Request& q, httplib::Response& r)
    {
        const std::string grant = q.get_param_value("grant_type");
        // Every refusal gives the same answer, so the program cannot tell a wrong code from a
        // wrong verifier or a revoked refresh token.
        auto refuse = [&] {
            r.status = 400;
            r.set_content(R"({"error": "invalid_grant", "error_description": "refused"})", "application/json");
        };
        if (q.get_param_value("client_id") != fAppKey)
            return refuse();
        if (grant == "authorization_code") {
            ++fTokenExchanges;
            // The S256 method of PKCE: the SHA-256 of the verifier in URL-safe Base64 without
            // padding, 43 characters for the 32 bytes, must equal the challenge sent at sign-in.
            // Keeping the padding or the usual alphabet would make correct clients fail.
            const QByteArray verifier = QByteArray::fromStdString(q.get_param_value("code_verifier"));
            const std::string challenge =
                QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                    .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
                    .toStdString();
            std::unique_lock lock(fMutex);
            const bool matches = q.get_param_value("code") == fCode && challenge == fChallenge &&
                                 q.get_param_value("redirect_uri") == fRedirectUri;
            lock.unlock();
            // Checked after the attempt was counted, so with fRefuseCode set fTokenExchanges rises
            // and fTokenExchangesAnswered does not.
            if (!matches || fRefuseCode)
                return refuse();
            ++fTokenExchangesAnswered;
            r.set_content(JsonText({{"access_token", QString::fromStdString(AccessToken())},
                                    {"token_type", "bearer"},
                                    {"expires_in", 14400},
                                    {"refresh_token", QString::fromStdString(fRefreshToken)},
                                    {"account_id", "dbid:fake"}}),
                          "application/json");
            return;
        }
        // The answer holds no new refresh token, so the program has to go on using the one from
        // the sign-in.
        if (grant == "refresh_token") {
            ++fRefreshes;
            if (fRevoked || q.get_param_value("refresh_token") != fRefreshToken)
                return refuse();
            r.set_content(JsonText({{"access_token", QString::fromStdString(AccessToken())},
                                    {"token_type", "bearer"},
                                    {"expires_in", 14400}}),
                          "application/json");
            return;
        }
        refuse();
    }

    static QJsonObject Metadata(const File& f)
    {
        // "/Ebooks/My.4MD" gives "My.4MD". A path without a slash gives the whole text, because
        // npos + 1 wraps to 0.
        const std::string name = f.Name.empty() ? f.Display.substr(f.Display.find_last_of('/') + 1) : f.Name;
        return {{".tag", "file"},
                {"name", QString::fromStdString(name)},
                {"path_display", QString::fromStdString(f.Display)},
                {"path_lower", QString::fromStdString(Lower(f.Display))},
                {"id", QString::fromStdString("id:" + Lower(f.Display))},
                {"client_modified", QString::fromStdString(f.ClientModified)},
                {"server_modified", "2024-06-01T00:00:00Z"},
                {"rev", "0123456789abcdef"},
                {"size", qint64(f.Bytes.size())}};
    }

    void Error(httplib::Response& r, int status, const std::string& summary)
    {
        // The reason is only in error_summary, as the "error" member is an empty object.
        r.status = status;
        r.set_content(JsonText({{"error_summary", QString::fromStdString(summary)}, {"error", QJsonObject()}}),
                      "application/json");
    }

    // Stores a new file under the commit's path and mode.
    QJsonObject Commit(const QJsonObject& commit, const std::string& bytes, httplib::Response& r, bool& ok)
    {
        std::string path = commit.value("path").toString().toStdString();
        const std::string mode = commit.value("mode").toString().toStdString();
        // The lock is taken here and the mutex is not recursive, so callers must not hold it. When
        // ok comes back false the error is already in the response, and the caller must leave it
        // alone.
        std::lock_guard lock(fMutex);
        ok = true;
        // Only "add" looks for an existing file. With another mode the new bytes replace what is
        // stored under the path.
        if (mode == "add" && fFiles.count(Lower(path))) {
            if (!commit.value("autorename").toBool()) {
                ok = false;
                Error(r, 409, "path/conflict/file/..");
                return {};
            }
            // With autorename, "/Book.4MD" becomes "/Book (1).4MD", then "/Book (2).4MD", until a
            // path is free. The returned metadata carries the path really used, which the program
            // must take instead of the one it asked for.
            const std::size_t dot = path.find_last_of('.');
            const std::string stem = path.substr(0, dot), ext = dot == std::string::npos ? "" : path.substr(dot);
            for (int n = 1; fFiles.count(Lower(path)); ++n)
                path = stem + " (" + std::to_string(n) + ")" + ext;
        }
        File f{path, bytes, commit.value("client_modified").toString("2024-01-01T00:00:00Z").toStdString()};
        fFiles[Lower(path)] = f;
        return Metadata(f);
    }

    void Api(const httplib::Request& q, httplib::Response& r)
    {
        const std::string endpoint = q.matches[1];
        // The token comes before the fault set with FailAt, so an expired token is answered with
        // 401 even at an endpoint told to fail.
        if (q.get_header_value("Authorization") != "Bearer " + AccessToken())
            return Error(r, 401, "expired_access_token/");
        int failStatus = 0;
        {
            std::lock_guard lock(fMutex);
            if (!fFailEndpoint.empty() && endpoint == fFailEndpoint)
                failStatus = fFailStatus;
        }
        if (failStatus != 0)
            return Error(r, failStatus,
                         failStatus == 409   ? "path/conflict/file/.."
                         : failStatus == 429 ? "too_many_requests/.."
                                             : "internal_error/");
        const std::string argText = q.get_header_value("Dropbox-API-Arg");
        for (unsigned char c : argText)
            if (c >= 0x7f)
                return Error(r, 400, "Dropbox-API-Arg is not ASCII");
        const QJsonObject arg = ParseJson(argText.empty() ? q.body : argText);

        if (endpoint == "files/list_folder" || endpoint == "files/list_folder/continue") {
            if (fListing == kEndless || fListing == kSameCursor) {
                // The counter is shared by all fakes in the process and is not reset, so a test
                // cannot expect the first cursor to be 1. Cursor "c:7" lists "/more-7.4md", which
                // makes the entries of each page new ones.
                static std::atomic<int> page{0};
                const std::string cursor = fListing == kSameCursor ? "c:again" : "c:" + std::to_string(++page);
                QJsonArray entries;
                entries.append(QJsonObject{{".tag", "file"},
                                           {"name", "more.4MD"},
                                           {"path_lower", QString::fromStdString("/more-" + cursor.substr(2) + ".4md")},
                                           {"size", 1}});
                r.set_content(JsonText({{"entries", entries}, {"cursor", QString::fromStdString(cursor)}, {"has_more", true}}),
                              "application/json");
                return;
            }
            if (fListing == kDrip) {
                // Leading spaces are allowed in JSON, so the answer does not become invalid, it
                // just does not end. Data keeps arriving every 50 ms, so a limit on silence alone
                // would not stop the client's wait.
                r.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    return sink.write(" ", 1);
                });
                return;
            }
            if (fListing == kHuge) {
                // The padding stands between two members, so the answer remains valid JSON with no
                // entries and only its size is out of the ordinary.
                const std::string padding(1024 * 1024, ' ');
                r.set_content("{\"entries\": []," + padding + "\"has_more\": false}", "application/json");
                return;
            }
            if (fListing == kHeld)
                return fServer.HoldAnswer(q, r);
            // The list is built again for every page, folders first and then files, each in path
            // order, and the path asked for is ignored. The cursor is a position in this list, so
            // a change to the account between two pages shifts the entries.
            std::vector<QJsonObject> all;
            {
                std::lock_guard lock(fMutex);
                for (const auto& [lower, display] : fFolders)
                    all.push_back({{".tag", "folder"},
                                   {"name", QString::fromStdString(display.substr(display.find_last_of('/') + 1))},
                                   {"path_display", QString::fromStdString(display)},
                                   {"path_lower", QString::fromStdString(lower)},
                                   {"id", QString::fromStdString("id:" + lower)}});
                for (const auto& [lower, f] : fFiles)
                    all.push_back(Metadata(f));
            }
            // One entry goes to the front and one to the end, so they appear on the first and the
            // last page.
            if (fPathlessEntries) {
                all.insert(all.begin(), QJsonObject{{".tag", "folder"}, {"name", "Shared with me"}, {"id", "id:shared"}});
                all.push_back({{".tag", "file"}, {"name", "lost.4MD"}, {"id", "id:lost"}, {"size", 3}});
            }
            // With five entries and a page size of 2, the pages cover 0 to 2, 2 to 4 and 4 to 5,
            // with cursors "c:2", "c:4" and "c:5". has_more is false only on the last. The text
            // after "c:" must be a number.
            const std::size_t from =
                endpoint == "files/list_folder" ? 0 : std::stoul(arg.value("cursor").toString().mid(2).toStdString());
            const std::size_t to = std::min(all.size(), from + std::size_t(fPageSize));
            QJsonArray entries;
            for (std::size_t i = from; i < to; ++i)
                entries.append(all[i]);
            r.set_content(JsonText({{"entries", entries},
                                    {"cursor", QString::fromStdString("c:" + std::to_string(to))},
                                    {"has_more", to < all.size()}}),
                          "application/json");
            return;
        }
        if (endpoint == "files/upload") {
            bool ok;
            const QJsonObject meta = Commit(arg, q.body, r, ok);
            if (ok)
                r.set_content(JsonText(meta), "application/json");
            return;
        }
        if (endpoint == "files/upload_session/start") {
            std::lock_guard lock(fMutex);
            const std::string id = "session-" + std::to_string(++fSessionNumber);
            // The body sent with the start is already the first part, so the next offset is its
            // length, not 0.
            fSessions[id] = q.body;
            r.set_content(JsonText({{"session_id", QString::fromStdString(id)}}), "application/json");
            return;
        }
        if (endpoint == "files/upload_session/append_v2" || endpoint == "files/upload_session/finish") {
            if (endpoint == "files/upload_session/append_v2" && fDropAppend) {
                // Promises 100 bytes and then stops without sending one, which ends the
                // connection. The session is not touched, so its offset stays where it was.
                r.set_content_provider(100, "application/json", [](size_t, size_t, httplib::DataSink&) { return false; });
                return;
            }
            const QJsonObject cursor = arg.value("cursor").toObject();
            const std::string id = cursor.value("session_id").toString().toStdString();
            std::string bytes;
            {
                std::lock_guard lock(fMutex);
                auto s = fSessions.find(id);
                if (s == fSessions.end())
                    return Error(r, 409, "lookup_failed/not_found/");
                // The offset must equal the bytes held: a session with 8 bytes accepts only 8.
                // Sending a part again with its old offset is therefore refused, not stored twice.
                if (qint64(s->second.size()) != cursor.value("offset").toInteger())
                    return Error(r, 409, "lookup_failed/incorrect_offset/");
                // The finish call may bring the last part in its body, so it is added before the
                // branch between the two calls.
                s->second += q.body;
                bytes = s->second;
                if (endpoint == "files/upload_session/append_v2") {
                    r.set_content("null", "application/json");
                    return;
                }
                // The session is used up even if the commit is then refused, for example over a
                // conflict. The block ends here because Commit takes the same mutex.
                fSessions.erase(s);
            }
            bool ok;
            const QJsonObject meta = Commit(arg.value("commit").toObject(), bytes, r, ok);
            if (ok)
                r.set_content(JsonText(meta), "application/json");
            return;
        }
        if (endpoint == "files/download") {
            File f;
            {
                std::lock_guard lock(fMutex);
                auto it = fFiles.find(Lower(arg.value("path").toString().toStdString()));
                if (it == fFiles.end())
                    return Error(r, 409, "path/not_found/");
                // A copy, so the lock is released before the sending, which happens after this
                // handler has returned. A file deleted meanwhile is still sent whole.
                f = it->second;
            }
            // The body is the file itself, so its metadata, the true size included, travels in a
            // header.
            r.set_header("Dropbox-API-Result", JsonText(Metadata(f)));
            const std::string bytes = f.Bytes;
            const bool cut = fCutDownload, slow = fSlowDownload;
            if (const int more = fLongerDownload; more > 0) {
                const std::string longer = bytes + std::string(std::size_t(more), 'L');
                // A chunked answer states no length, so the client can notice the extra bytes only
                // by comparing with the size in the metadata. The lambda owns its copy of the
                // data, as it outlives this call.
                r.set_chunked_content_provider("application/octet-stream", [longer](size_t offset, httplib::DataSink& sink) {
                    const std::size_t n = std::min<std::size_t>(4096, longer.size() - offset);
                    sink.write(longer.data() + offset, n);
                    if (offset + n == longer.size())
                        sink.done();
                    return true;
                });
                return;
            }
            r.set_content_provider(bytes.size(), "application/octet-stream",
                                   [bytes, cut, slow](size_t offset, size_t, httplib::DataSink& sink) {
                                       // The full length was announced, so stopping early is a
                                       // broken transfer. The check comes between pieces: 100000
                                       // bytes stop after the first 65536, not at exactly 50000.
                                       if (cut && offset >= bytes.size() / 2)
                                           return false;
                                       // A slow download sends 1024 bytes every 50 ms, about 20 KB
                                       // a second, so a 100 KB file takes around five seconds.
                                       const std::size_t n = std::min<std::size_t>(slow ? 1024 : 65536, bytes.size() - offset);
                                       if (slow)
                                           std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                       return sink.write(bytes.data() + offset, n);
                                   });
            return;
        }
        if (endpoint == "files/delete_v2") {
            if (fHoldDelete)
                return fServer.HoldAnswer(q, r);
            const std::string path = Lower(arg.value("path").toString().toStdString());
            std::lock_guard lock(fMutex);
            auto it = fFiles.find(path);
            if (it == fFiles.end() && !fFolders.count(path))
                return Error(r, 409, "path_lookup/not_found/");
            // The metadata is taken before the erasing, which makes the iterator invalid.
            QJsonObject meta = it != fFiles.end() ? Metadata(it->second) : QJsonObject{{".tag", "folder"}};
            // Deletes the path and all that lies below it. The added slash keeps neighbours:
            // deleting "/a" removes "/a/b.4md" but not "/ab.4md".
            std::erase_if(fFiles, [&](const auto& e) { return e.first == path || e.first.starts_with(path + "/"); });
            std::erase_if(fFolders, [&](const auto& e) { return e.first == path || e.first.starts_with(path + "/"); });
            r.set_content(JsonText({{"metadata", meta}}), "application/json");
            return;
        }
        Error(r, 400, "unknown endpoint");
    }

    TLoopbackHttpServer fServer;
    std::mutex fMutex;
    std::map<std::string, File> fFiles;
    std::map<std::string, std::string> fFolders;
    // Session id to the bytes received so far. An upload becomes visible in fFiles only when its
    // finish call commits it.
    std::map<std::string, std::string> fSessions;
    int fSessionNumber = 0;
    std::string fFailEndpoint;
    int fFailStatus = 0;
};

} // namespace dropboxtest
