#include "program_runs.h"

#include <cstdio>
#include <cstdlib>

namespace e2e {

PipedRun runPiped(const std::string& binary, const std::string& workDir, std::string_view input,
                  std::chrono::milliseconds timeout) {
    proc::Launch launch;
    launch.argv = {binary};
    launch.environment = programEnvironment(workDir);
    launch.workDir = workDir;
    return proc::runToEnd(launch, input, timeout);
}

std::vector<std::string> programEnvironment(const std::string& workDir) {
    std::vector<std::string> environment = {"TERM=xterm-256color", "PATH=/usr/bin:/bin",
                                            "HOME=" + workDir};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) {
            environment.push_back(std::string(name) + "=" + value);
        }
    }
    return environment;
}

std::string escapeBytes(std::string_view bytes) {
    std::string out;
    for (unsigned char byte : bytes) {
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == 0x1b) {
            out += "\\e";
        } else if (byte < 0x20 || byte >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            out += hex;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

}  // namespace e2e
