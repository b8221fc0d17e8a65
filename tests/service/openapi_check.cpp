#include "tests/service/openapi_check.h"

#include "tests/service/api_client.h"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>

namespace kalvora::test {

namespace {

const std::string kTool = KALVORA_SOURCE_DIR "/tools/openapi/check.mjs";
const std::string kDocument = KALVORA_SOURCE_DIR "/service/http/openapi.json";
const std::string kSetUp = "its packages come with scripts/install-deps.sh (npm ci in tools/openapi)";

// `node check.mjs answers DOCUMENT`, kept running: one answer a line in, one verdict a line out.
class Validator {
public:
    Validator() {
        std::signal(SIGPIPE, SIG_IGN);  // a validator that is gone shows as a failed write
        int in[2];
        int out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            execlp("node", "node", kTool.c_str(), "answers", kDocument.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        toNode_ = in[1];
        fromNode_ = fdopen(out[0], "r");
    }
    ~Validator() {
        close(toNode_);
        if (fromNode_ != nullptr) {
            fclose(fromNode_);
        }
        int status = 0;
        waitpid(pid_, &status, 0);
    }

    std::string Check(const std::string& line) {
        std::lock_guard lock(mutex_);
        const std::string request = line + "\n";
        std::size_t sent = 0;
        while (sent < request.size()) {
            const ssize_t n = write(toNode_, request.data() + sent, request.size() - sent);
            if (n <= 0) {
                return "the validator is not running; " + kSetUp;
            }
            sent += static_cast<std::size_t>(n);
        }
        std::string reply;
        std::array<char, 4096> chunk{};
        while (reply.empty() || reply.back() != '\n') {
            if (fgets(chunk.data(), static_cast<int>(chunk.size()), fromNode_) == nullptr) {
                return "the validator stopped; " + kSetUp;
            }
            reply += chunk.data();
        }
        reply.pop_back();
        return reply == "ok" ? std::string() : reply;
    }

private:
    pid_t pid_ = -1;
    int toNode_ = -1;
    FILE* fromNode_ = nullptr;
    std::mutex mutex_;
};

}  // namespace

std::string OpenApiDocumentPath() {
    return kDocument;
}

std::string OpenApiDocumentProblems() {
    const std::string command = "node '" + kTool + "' document '" + kDocument + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return "cannot run node";
    }
    std::string output;
    std::array<char, 4096> chunk{};
    while (fgets(chunk.data(), static_cast<int>(chunk.size()), pipe) != nullptr) {
        output += chunk.data();
    }
    const int status = pclose(pipe);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return {};
    }
    return output.empty() ? "the validator did not run; " + kSetUp : output;
}

std::string OpenApiAnswerProblems(std::string_view method, std::string_view path, const ApiAnswer& answer) {
    static Validator validator;
    boost::json::object line;
    line["method"] = method;
    line["path"] = path;
    line["status"] = answer.status;
    line["contentType"] = answer.contentType;
    line["body"] = answer.body;
    return validator.Check(boost::json::serialize(line));
}

}  // namespace kalvora::test
