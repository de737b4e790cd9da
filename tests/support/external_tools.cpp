#include "support/external_tools.h"

#include <sys/wait.h>

#include <cstdio>

namespace vx::test {

int RunCommand(const std::string& command, std::string& output) {
    output.clear();
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string& PythonWithPillow() {
    static const std::string found = [] {
        std::string out;
        for (const char* python : {"/usr/bin/python3", "python3"})
            if (RunCommand(std::string(python) + " -c 'import PIL'", out) == 0) return std::string(python);
        return std::string();
    }();
    return found;
}

bool HaveExiftool() {
    static const bool found = [] {
        std::string out;
        return RunCommand("exiftool -ver", out) == 0;
    }();
    return found;
}

std::string ExiftoolJson(const std::string& path) {
    std::string out;
    RunCommand("exiftool -j -G1 -a '" + path + "'", out);
    return out;
}

bool JsonHas(const std::string& json, const std::string& key, const std::string& value) {
    return json.find("\"" + key + "\": " + value + ",") != std::string::npos ||
           json.find("\"" + key + "\": " + value + "\n") != std::string::npos;
}

bool JsonHasKey(const std::string& json, const std::string& key) {
    return json.find("\"" + key + "\":") != std::string::npos;
}

}  // namespace vx::test
