// The main of the Qt test programs: a private runtime folder, as Qt wants one, a home and settings
// folder of their own (the file dialog keeps its history there, which must not reach the user's
// own), and the application object the windows need, made before any test runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    char runtime[] = "/tmp/vx-qt-XXXXXX";
    if (mkdtemp(runtime)) setenv("XDG_RUNTIME_DIR", runtime, 1);
    char home[] = "/tmp/vx-qt-home-XXXXXX";
    if (mkdtemp(home)) {
        setenv("HOME", home, 1);
        setenv("XDG_CONFIG_HOME", (std::string(home) + "/.config").c_str(), 1);
    }
    int result;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    rmdir(runtime);
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return result;
}
