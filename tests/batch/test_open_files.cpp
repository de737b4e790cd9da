// Files named on the command line, as a file manager opens them with the program: which field
// each goes to, the function and the display switches they call for, and what is refused.
#include <gtest/gtest.h>

#include "batch/open_files.h"
#include "batch/options.h"
#include "support/headless_app.h"
#include "support/images.h"

namespace vx {
namespace {

using test::HeadlessApp;
namespace ctl = ui::ctl;

struct Fields {
    std::string composite, image1, image2;
};

Fields FieldsOf(HeadlessApp& app) {
    return {app.window().ControlText(ctl::kEditComposite), app.window().ControlText(ctl::kEditImage1),
            app.window().ControlText(ctl::kEditImage2)};
}

TEST(OpenFiles, EachFileGoesToItsFieldWithItsDisplayAndFunction) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
        int functionBefore;  // the button on before, 0 for none
        Fields fields;
        int functionAfter;
        bool displays[3];  // Composite, Image 1, Image 2
    };
    const Case cases[] = {
        {"one frame", {"/p/a_1.bmp"}, ctl::kFuncAverage, {"", "/p/a_1.bmp", ""}, ctl::kFuncAverage, {false, true, false}},
        {"a pair", {"/p/a_1.bmp", "/p/a_2.bmp"}, ctl::kFuncAverage, {"", "/p/a_1.bmp", "/p/a_2.bmp"}, ctl::kFuncInsert,
         {false, true, true}},
        {"a pair given the other way round", {"/p/A_2.BMP", "/p/a_1.bmp"}, 0, {"", "/p/a_1.bmp", "/p/A_2.BMP"},
         ctl::kFuncInsert, {false, true, true}},
        {"two frames of no pair", {"/p/left.png", "/p/right.png"}, ctl::kFuncOverwrite,
         {"", "/p/left.png", "/p/right.png"}, ctl::kFuncOverwrite, {false, true, true}},
        {"a stereo source", {"/p/Trip.MPO"}, ctl::kFuncNone, {"", "/p/Trip.MPO", "/p/Trip.MPO"}, ctl::kFuncInsert,
         {false, true, true}},
        {"a stereo source by URI", {"file:///p/my%20trip.jps"}, ctl::kFuncOverwrite,
         {"", "/p/my trip.jps", "/p/my trip.jps"}, ctl::kFuncOverwrite, {false, true, true}},
        {"a stereo source named _C", {"/p/x_c.pns"}, 0, {"", "/p/x_c.pns", "/p/x_c.pns"}, ctl::kFuncInsert,
         {false, true, true}},
        {"a Composite", {"/p/a_1_C.bmp"}, ctl::kFuncInsert, {"/p/a_1_C.bmp", "", ""}, ctl::kFuncNone, {true, false, false}},
        {"a Composite, a split selected", {"file://localhost/p/A_1_c.JPG"}, ctl::kFuncDuplicate,
         {"/p/A_1_c.JPG", "", ""}, ctl::kFuncDuplicate, {true, false, false}},
        {"_C in a folder's name only", {"/p_C.d/a"}, 0, {"", "/p_C.d/a", ""}, 0, {false, true, false}},
        {"a wildcard of stereo sources", {"/p/*.mpo"}, ctl::kFuncInsert, {"", "/p/*.mpo", ""}, ctl::kFuncInsert,
         {false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeadlessApp app;
        if (c.functionBefore) app.dlg().SetButton(c.functionBefore, true);
        batch::OpenFileArguments(app.services(), c.files);
        const Fields f = FieldsOf(app);
        EXPECT_EQ(f.composite, c.fields.composite);
        EXPECT_EQ(f.image1, c.fields.image1);
        EXPECT_EQ(f.image2, c.fields.image2);
        for (int id = ctl::kFuncNone; id <= ctl::kFuncOverwrite; ++id) EXPECT_EQ(app.checked(id), id == c.functionAfter) << id;
        EXPECT_EQ(app.checked(ctl::kDisplayComposite), c.displays[0]);
        EXPECT_EQ(app.checked(ctl::kDisplayFrame1), c.displays[1]);
        EXPECT_EQ(app.checked(ctl::kDisplayFrame2), c.displays[2]);
        EXPECT_TRUE(app.errors().empty());
    }
}

TEST(OpenFiles, WhatNamesNoFileHereIsReportedAndChangesNothing) {
    struct Case {
        std::vector<std::string> files;
        std::string error;
    };
    const Case cases[] = {
        {{"file://elsewhere.example/p/a.bmp"}, "'file://elsewhere.example/p/a.bmp' does not name a file on this machine"},
        {{"/p/a_1.bmp", "file:///p/a%zz.bmp"}, "'file:///p/a%zz.bmp' does not name a file on this machine"},
        {{"/" + std::string(255, 'n')}, "'/" + std::string(255, 'n') + "' is longer than the 255 characters a name field holds"},
        {{"/p/a", "/p/b", "/p/c"}, "Open one file or one pair of frames at a time (3 files were given)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        HeadlessApp app;
        app.dlg().SetButton(ctl::kFuncAverage, true);
        batch::OpenFileArguments(app.services(), c.files);
        EXPECT_EQ(app.errors(), std::vector<std::string>{c.error});
        const Fields f = FieldsOf(app);
        EXPECT_EQ(f.composite + f.image1 + f.image2, "");
        EXPECT_TRUE(app.checked(ctl::kFuncAverage));
        EXPECT_FALSE(app.checked(ctl::kDisplayFrame1));
    }
}

// Options beside the files are applied after them: they override the fields and switches, and
// an r runs Execute on the files.
TEST(OpenFiles, OptionsBesideTheFilesComeAfterThem) {
    HeadlessApp app;
    test::TempDir dir;
    test::WriteImageFile(dir / "A_1.BMP", test::AllocateImage(8, 4));
    test::WriteImageFile(dir / "A_2.BMP", test::AllocateImage(8, 4));
    app.dlg().SetButton(ctl::kFuncAverage, true);
    const batch::CommandLineOutcome outcome =
        batch::ApplyCommandLine(app.services(), {"v2-", "to", "r"}, /*consoleRules=*/true, {dir / "A_2.BMP", dir / "A_1.BMP"});
    EXPECT_FALSE(app.checked(ctl::kDisplayFrame2));
    EXPECT_TRUE(app.checked(ctl::kFuncOverwrite));
    EXPECT_TRUE(test::PathExists(dir / "A_1_C.BMP"));
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(app.errors().empty());

    // A refused file counts as an error of the command line.
    HeadlessApp other;
    EXPECT_EQ(batch::ApplyCommandLine(other.services(), {}, true, {"file://elsewhere.example/a.bmp"}).exitCode, 2);
}

}  // namespace
}  // namespace vx
