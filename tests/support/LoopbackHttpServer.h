#pragma once
// HTTP servers on 127.0.0.1 for the tests of the program's HTTP client and its users:
// a cpp-httplib server on a free port, run on its own thread, that records every request,
// and a raw socket server that sends a fixed reply (for broken answers no HTTP library
// sends).

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RunProgram.h"

struct TRecordedRequest {
    std::string Method;
    std::string Path;   // as sent, with its query
    httplib::Headers Headers;
    std::string Body;

    std::string Header(const std::string& name) const
    {
        const auto it = Headers.find(name);
        return it == Headers.end() ? "" : it->second;
    }
};

class TLoopbackHttpServer {
public:
    TLoopbackHttpServer() : TLoopbackHttpServer(std::make_unique<httplib::Server>()) {}
    explicit TLoopbackHttpServer(std::unique_ptr<httplib::Server> server) : fServer(std::move(server))
    {
        // Recorded once the handler has run and before the answer is written, so a client
        // that has its answer always finds its request here.
        fServer->set_post_routing_handler([this](const httplib::Request& request, httplib::Response&) {
            std::string path = request.target.empty() ? request.path : request.target;
            std::lock_guard lock(fMutex);
            fRequests.push_back({request.method, path, request.headers, request.body});
        });
        fServer->set_keep_alive_max_count(1);
    }
    ~TLoopbackHttpServer() { Stop(); }

    httplib::Server& Server() { return *fServer; }

    // Binds a free port and serves on a thread of its own; returns the port.
    int Start()
    {
        fPort = fServer->bind_to_any_port("127.0.0.1");
        fThread = std::thread([this] { fServer->listen_after_bind(); });
        return fPort;
    }
    void Stop()
    {
        ReleaseHeldAnswers();
        if (fThread.joinable()) {
            fServer->stop();
            fThread.join();
        }
    }
    int Port() const { return fPort; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(fPort); }
    std::string SecureBaseUrl() const { return "https://127.0.0.1:" + std::to_string(fPort); }

    std::vector<TRecordedRequest> Requests()
    {
        std::lock_guard lock(fMutex);
        return fRequests;
    }
    // Requests are recorded when their handler returns; a held answer is seen as arrived here.
    int ArrivedCount() const { return fArrived; }

    // A handler that answers nothing until ReleaseHeldAnswers (or the server's end): a
    // silent server.
    void HoldAnswer(const httplib::Request&, httplib::Response& response)
    {
        ++fArrived;
        std::unique_lock lock(fHoldMutex);
        fHoldChanged.wait(lock, [this] { return fReleased; });
        response.set_content("", "text/plain");
    }
    void ReleaseHeldAnswers()
    {
        std::lock_guard lock(fHoldMutex);
        fReleased = true;
        fHoldChanged.notify_all();
    }

private:
    std::unique_ptr<httplib::Server> fServer;
    std::thread fThread;
    int fPort = 0;
    std::mutex fMutex;
    std::vector<TRecordedRequest> fRequests;
    std::atomic<int> fArrived{0};
    std::mutex fHoldMutex;
    std::condition_variable fHoldChanged;
    bool fReleased = false;
};

// Accepts connections on 127.0.0.1 and answers each with `reply` (then closes), for
// answers such as a body cut before its Content-Length.
class TRawReplyServer {
public:
    explicit TRawReplyServer(std::string reply) : fReply(std::move(reply))
    {
        fSocket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fSocket, 4);
        socklen_t length = sizeof address;
        getsockname(fSocket, reinterpret_cast<sockaddr*>(&address), &length);
        fPort = ntohs(address.sin_port);
        fThread = std::thread([this] { Serve(); });
    }
    ~TRawReplyServer()
    {
        fStopping = true;
        shutdown(fSocket, SHUT_RDWR);
        close(fSocket);
        fThread.join();
    }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(fPort); }

private:
    void Serve()
    {
        while (!fStopping) {
            const int client = accept(fSocket, nullptr, nullptr);
            if (client < 0)
                return;
            char buffer[4096];
            std::string request;
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<size_t>(n));
            }
            send(client, fReply.data(), fReply.size(), MSG_NOSIGNAL);
            shutdown(client, SHUT_RDWR);
            close(client);
        }
    }

    std::string fReply;
    int fSocket = -1;
    int fPort = 0;
    std::atomic<bool> fStopping{false};
    std::thread fThread;
};

// A key and a self-signed certificate for 127.0.0.1, made by openssl in the folder, for an
// httplib::SSLServer that no client trusts; Made is false when openssl is missing or failed.
struct TSelfSignedCertificate {
    std::string Key, Certificate;
    bool Made = false;
};
inline TSelfSignedCertificate MakeSelfSignedCertificate(const std::filesystem::path& folder)
{
    TSelfSignedCertificate made{(folder / "key.pem").string(), (folder / "certificate.pem").string()};
    const std::string openssl = FindProgram({"openssl"});
    if (openssl.empty())
        return made;
    int status = -1;
    RunProgram(openssl,
               {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", made.Key, "-out", made.Certificate, "-days",
                "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
               "", true, &status);
    made.Made = status == 0;
    return made;
}

// A port on 127.0.0.1 where nothing listens (bound, then closed).
inline int ClosedLoopbackPort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    return ntohs(address.sin_port);
}
