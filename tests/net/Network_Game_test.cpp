// Two runner processes play the packed chat game on the loopback address:
// one runs the server (one client allowed), the other connects, is the
// second client refused, sends three frames in one write and one frame in
// two writes, and reads the echoes.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "Net_TestSupport.h"
#include "support/Runner_Env.h"
#include "support/Shell.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class TempFolder {
public:
    TempFolder() {
        std::random_device rd;
        path = (fs::temp_directory_path() / ("wf_net_" + std::to_string(rd()))).string();
        fs::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string File(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// A port nothing listens on now (the system picks it).
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    close(fd);
    return ntohs(a.sin_port);
}

// A runner started in the background by shell command; killed (by its id)
// if it has not ended when the object goes.
class Background {
public:
    explicit Background(const std::string& command) {
        const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
        if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid = -1;
    }
    ~Background() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // The exit code, or -1 when it does not end within the seconds.
    int Wait(int seconds) {
        for (int i = 0; i < seconds * 20 && pid > 0; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }
    pid_t pid = -1;
};

// The environment of a networked runner: the test one, on the real clock
// (the peer runs in another process), with a frame limit as a safety net.
std::string Environment(const TempFolder& dir, const std::string& role, int port) {
    std::string env = RunnerTestEnvironment(dir.File("save"), dir.File("config"), 3000);
    const std::string fake = "WF_TEST_FAKE_CLOCK=1";
    env.replace(env.find(fake), fake.size(), "WF_TEST_FAKE_CLOCK=0");
    return env + "NET_ROLE=" + role + " NET_PORT=" + std::to_string(port) + " ";
}

bool WaitForText(const std::string& path, const std::string& text, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        if (ReadFile(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(NetGameTest, TwoRunnersChatThroughAServerWithOneClientAllowed) {
    for (const bool bytecode : {false, true}) {
        SCOPED_TRACE(bytecode ? "bytecode" : "source");
        TempFolder dir;
        const std::string game = dir.File("chat.win");
        const std::string pack = PackCommand(std::string(WF_SOURCE_DIR) + "/tests/games/net_chat", game, bytecode) +
                                 " > " + Quote(dir.File("pack.txt")) + " 2>&1";
        ASSERT_EQ(std::system(pack.c_str()), 0) << ReadFile(dir.File("pack.txt"));

        const int port = FreePort();
        const std::string runner = Quote(RunnerPath()) + " -game " + Quote(game);
        Background server(Environment(dir, "server", port) + runner + " -networkdebug -output " +
                          Quote(dir.File("server.log")) + " > " + Quote(dir.File("server.out")) + " 2>&1");
        ASSERT_TRUE(WaitForText(dir.File("server.log"), "server 0", 60)) << ReadFile(dir.File("server.out"));
        const std::string client = Environment(dir, "client", port) + runner + " -output " +
                                   Quote(dir.File("client.log")) + " > " + Quote(dir.File("client.out")) + " 2>&1";
        EXPECT_EQ(std::system(client.c_str()), 0) << ReadFile(dir.File("client.out"));
        EXPECT_EQ(server.Wait(60), 0) << ReadFile(dir.File("server.out"));

        EXPECT_EQ(ReadFile(dir.File("server.log")),
                  "server 0\n"
                  "server event 1 id 0 socket 1 port matches 1 ip 127.0.0.1\n"
                  "server data from 1 size 4 one\n"
                  "server data from 1 size 4 two\n"
                  "server data from 1 size 6 three\n"
                  "server data from 1 size 6 split\n"
                  "server event 2 id 0 socket 1 port matches 1 ip 127.0.0.1\n");
        EXPECT_EQ(ReadFile(dir.File("client.log")),
                  "client connect 0\n"
                  "extra connect -1\n"
                  "three frames in one write 50\n"
                  "client data on 1 echo one from 127.0.0.1\n"
                  "client data on 1 echo two from 127.0.0.1\n"
                  "client data on 1 echo three from 127.0.0.1\n"
                  "rest of the split frame 6\n"
                  "client data on 1 echo split from 127.0.0.1\n"
                  "client done\n");
        const std::string console = ReadFile(dir.File("server.out"));
        EXPECT_NE(console.find("Client Refused: 127.0.0.1\n"), std::string::npos) << console;
        // -networkdebug dumps what the server reads and writes.
        EXPECT_NE(console.find("RCV : \n"), std::string::npos) << console;
        EXPECT_NE(console.find("WRI : \n"), std::string::npos) << console;
        EXPECT_NE(
            console.find(
                "00000000 ::  de c0 ad de 0c 00 00 00 04 00 00 00 6f 6e 65 00\t . . . . . . . . . . . . o n e .\n"),
            std::string::npos)
            << console;
        EXPECT_NE(console.find("00000000 ::  65 63 68 6f 20 6f 6e 65 00\t e c h o . o n e .\n"), std::string::npos)
            << console;
    }
}

}  // namespace
