// A scripted stand-in for a UCI engine. It reads its script from "<its own path>.script",
// appends every byte it receives to "<path>.received" and writes its process id to
// "<path>.pid". Script lines:
//   @word        the actions below run when a command whose first word is word arrives
//                (@start: at start-up); @word#N runs instead of @word when word
//                arrives for the Nth time
//   >text        writes text and a line feed      =text   writes text alone
//                (both understand \r, \n and \\)
//   ~N           sleeps N milliseconds
//   !exit        ends at once
//   !stderr N    writes N bytes to standard error
//   !ignore-term ignores SIGTERM
//   !ignore-quit neither "quit" nor the end of its input ends it
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

bool gIgnoreQuit = false;

std::string Unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            char c = text[++i];
            out += c == 'r' ? '\r' : c == 'n' ? '\n' : c;
        } else {
            out += text[i];
        }
    }
    return out;
}

void WriteAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            std::_Exit(3);
        done += static_cast<std::size_t>(n);
    }
}

void Run(const std::vector<std::string>& actions)
{
    for (const std::string& a : actions) {
        if (a.empty())
            continue;
        const std::string rest = a.substr(1);
        switch (a[0]) {
        case '>': WriteAll(1, Unescape(rest) + "\n"); break;
        case '=': WriteAll(1, Unescape(rest)); break;
        case '~': std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(rest.c_str()))); break;
        case '!':
            if (rest == "exit")
                std::_Exit(0);
            if (rest == "ignore-term")
                std::signal(SIGTERM, SIG_IGN);
            if (rest == "ignore-quit")
                gIgnoreQuit = true;
            if (rest.rfind("stderr ", 0) == 0)
                WriteAll(2, std::string(std::atoi(rest.c_str() + 7), 'x'));
            break;
        default: break;
        }
    }
}

[[noreturn]] void End()
{
    while (gIgnoreQuit)
        ::pause();
    std::_Exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 1)
        return 2;
    const std::string self = argv[0];
    std::map<std::string, std::vector<std::string>> script;
    {
        std::ifstream in(self + ".script");
        std::string line, section = "start";
        while (std::getline(in, line)) {
            if (!line.empty() && line[0] == '@')
                section = line.substr(1);
            else
                script[section].push_back(line);
        }
    }
    std::ofstream(self + ".pid") << ::getpid() << "\n";
    std::FILE* received = std::fopen((self + ".received").c_str(), "ab");

    Run(script["start"]);
    std::map<std::string, int> arrivals;
    std::string command;
    char c;
    for (;;) {
        ssize_t n = ::read(0, &c, 1);
        if (n <= 0)
            End();
        if (received) {
            std::fputc(c, received);
            std::fflush(received);
        }
        if (c != '\n') {
            command += c;
            continue;
        }
        const std::string word = command.substr(0, command.find(' '));
        command.clear();
        auto it = script.find(word + "#" + std::to_string(++arrivals[word]));
        if (it == script.end())
            it = script.find(word);
        if (it != script.end())
            Run(it->second);
        if (word == "quit")
            End();
    }
}
