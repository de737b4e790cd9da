// The dialog services and the slot services on the in-memory backend.
#include <gtest/gtest.h>

#include "image/format_registry.h"
#include "ops/split_job.h"
#include "support/files.h"
#include "support/images.h"
#include "support/headless_app.h"

namespace vx {
namespace {

using test::HeadlessApp;

TEST(DialogServices, TakeFieldsStopsAtTheFirstFieldOverTheLimit) {
    HeadlessApp app;
    app.dlg().compositeName = "old0";
    app.dlg().image1Name = "old1";
    app.dlg().image2Name = "old2";
    const std::string tooLong(257, 'x');
    app.window().SetControlText(ui::ctl::kEditComposite, "A.BMP");
    app.window().SetControlText(ui::ctl::kEditImage1, tooLong);
    app.window().SetControlText(ui::ctl::kEditImage2, "C.BMP");

    EXPECT_FALSE(app.services().TakeFields());
    EXPECT_EQ(app.dlg().compositeName, "A.BMP");
    EXPECT_EQ(app.dlg().image1Name, tooLong);
    EXPECT_EQ(app.dlg().image2Name, "old2");  // not reached
    EXPECT_EQ(app.window().focus, ui::ctl::kEditImage1);
    EXPECT_EQ(app.notices(), std::vector<std::string>{"Please enter no more than 255 characters."});

    // Exactly 255 characters are taken: the longest name a job works with.
    app.window().SetControlText(ui::ctl::kEditImage1, std::string(255, 'y'));
    EXPECT_TRUE(app.services().TakeFields());
    EXPECT_EQ(app.dlg().image2Name, "C.BMP");
}

TEST(DialogServices, DialogOkClosesOnlyWhenTheFieldsWereTaken) {
    HeadlessApp app;
    app.window().SetControlText(ui::ctl::kEditImage2, std::string(300, 'z'));
    app.services().DialogOK();
    EXPECT_FALSE(app.window().closed);
    app.window().SetControlText(ui::ctl::kEditImage2, "B.JPG");
    app.services().DialogOK();
    EXPECT_TRUE(app.window().closed);
    EXPECT_TRUE(app.window().closedOk);
    EXPECT_EQ(app.dlg().image2Name, "B.JPG");
}

TEST(DialogServices, ShowNamesFillsAndLimitsTheFields) {
    HeadlessApp app;
    app.dlg().compositeName = "C.TGA";
    app.dlg().image1Name = "1.TGA";
    app.dlg().image2Name = "2.TGA";
    app.services().ShowNames();
    EXPECT_EQ(app.field(ui::ctl::kEditComposite), "C.TGA");
    EXPECT_EQ(app.field(ui::ctl::kEditImage1), "1.TGA");
    EXPECT_EQ(app.field(ui::ctl::kEditImage2), "2.TGA");
    app.TypeField(ui::ctl::kEditImage1, std::string(400, 'q'));
    EXPECT_EQ(app.field(ui::ctl::kEditImage1).size(), 255u);
}

TEST(DialogServices, MessageLineAndProgressAreRecordedInOrder) {
    HeadlessApp app;
    app.services().SetMessageLine("Executing....");
    for (int p : {0, 33, 66, 100, 0}) app.services().SetProgress(p);
    app.services().SetMessageLine("Finished");
    EXPECT_EQ(app.messageLines(), (std::vector<std::string>{"Executing....", "Finished"}));
    EXPECT_EQ(app.progress(), (std::vector<int>{0, 33, 66, 100, 0}));
    EXPECT_EQ(app.messageLine(), "Finished");
}

TEST(DialogServices, ButtonsAreSetDirectlyAndTheFirstSelectedFunctionWins) {
    HeadlessApp app;
    ui::CMainDlg& dlg = app.dlg();
    EXPECT_EQ(dlg.function(), ops::kFunctionUnselected);
    dlg.SetButton(ui::ctl::kFuncAverage, true);
    dlg.SetButton(ui::ctl::kFuncOverwrite, true);
    EXPECT_TRUE(dlg.IsButtonChecked(ui::ctl::kFuncAverage));
    EXPECT_TRUE(dlg.IsButtonChecked(ui::ctl::kFuncOverwrite));
    EXPECT_EQ(dlg.function(), ops::kFunctionAverage);
    dlg.SetButton(ui::ctl::kFuncAverage, false);
    EXPECT_EQ(dlg.function(), ops::kFunctionOverwrite);

    dlg.SetButton(ui::ctl::kVerifySave, true);
    EXPECT_TRUE(dlg.SaveSwitchOn(batch::SaveSwitch::VerifySave));
    EXPECT_FALSE(dlg.SaveSwitchOn(batch::SaveSwitch::WarnOverwrite));
    // A user's click selects one radio button only.
    app.backend().Click(ui::ctl::kFuncNone);
    EXPECT_EQ(dlg.function(), ops::kFunctionNone);
    EXPECT_FALSE(dlg.IsButtonChecked(ui::ctl::kFuncOverwrite));
}

TEST(DialogServices, ErrorBoxIsShownOnlyWhileErrorsAreOnButAlwaysCounted) {
    HeadlessApp app;
    app.services().ErrorBox("first");
    app.state().showErrors = false;
    app.services().ErrorBox("hidden");
    app.state().showErrors = true;
    app.services().ErrorBox("third");
    EXPECT_EQ(app.errors(), (std::vector<std::string>{"first", "third"}));
    EXPECT_EQ(app.errorCount(), 3);
}

TEST(DialogServices, QuestionsAreAnsweredFromTheScriptThenCancel) {
    HeadlessApp app;
    app.AllowUnscriptedQuestions();
    app.state().showErrors = false;  // questions are asked all the same
    app.ScriptAnswers({platform::Answer::Yes, platform::Answer::No});
    EXPECT_EQ(app.services().QuestionBox("one?"), platform::Answer::Yes);
    EXPECT_EQ(app.services().QuestionBox("two?"), platform::Answer::No);
    EXPECT_EQ(app.unscriptedQuestions(), 0);
    EXPECT_EQ(app.services().QuestionBox("three?"), platform::Answer::Cancel);
    EXPECT_EQ(app.unscriptedQuestions(), 1);
    EXPECT_EQ(app.questions(), (std::vector<std::string>{"one?", "two?", "three?"}));
}

TEST(DialogServices, EnableAndCursor) {
    HeadlessApp app;
    app.dlg().EnableControl(ui::ctl::kExecute, false);
    EXPECT_FALSE(app.enabled(ui::ctl::kExecute));
    EXPECT_TRUE(app.enabled(ui::ctl::kEditComposite));
    app.services().SetWaitCursor(true);
    EXPECT_EQ(app.cursor(), platform::Cursor::Wait);
    EXPECT_EQ(app.window().cursor, platform::Cursor::Wait);
    app.services().SetWaitCursor(false);
    EXPECT_EQ(app.cursor(), platform::Cursor::Arrow);
}

TEST(DialogServices, WorkAreaBottomRaisedEitherWay) {
    HeadlessApp app;
    EXPECT_EQ(app.state().workArea.right, 1920);
    EXPECT_EQ(app.state().workArea.bottom, 1023);
    app.backend().workArea = {0, 0, 800, 600};
    app.dlg().RefreshWorkArea();
    EXPECT_EQ(app.state().workArea.bottom, 583);
    EXPECT_TRUE(app.errors().empty());
    app.backend().workAreaFails = true;
    app.dlg().RefreshWorkArea();
    EXPECT_EQ(app.state().workArea.right, 800);
    EXPECT_EQ(app.state().workArea.bottom, 566);
    EXPECT_EQ(app.errors(), std::vector<std::string>{"Getting screen size"});
}

TEST(DialogServices, AboutBoxShowsTheVersion) {
    HeadlessApp app;
    app.services().ShowAboutBox();
    ASSERT_EQ(app.backend().aboutBoxes.size(), 1u);
    EXPECT_EQ(app.backend().aboutBoxes[0], "1.3");
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

using test::HeadlessApp;

image::ImageBuffer MakeImage(int32_t width, int32_t height) {
    image::ImageBuffer image = test::AllocateImage(width, height);
    const int64_t bytes = image.pixels ? image.stride() * height : 0;
    for (int64_t i = 0; i < bytes; ++i) image.pixels.data()[i] = static_cast<uint8_t>(i * 7);
    return image;
}

TEST(SlotDisplay, WindowsStartWithTheirFirstTitlesAndSize200) {
    HeadlessApp app;
    const char* titles[3] = {"Composite Frame", "Frame 1", "Frame 2"};
    for (int i = 0; i < 3; ++i) {
        const auto s = app.slot(static_cast<ops::FrameSlot>(i));
        EXPECT_EQ(s.title, titles[i]);
        EXPECT_FALSE(s.visible);
        EXPECT_EQ(s.imageWidth, 200);
        EXPECT_EQ(s.imageHeight, 200);
    }
}

TEST(SlotDisplay, ShowSlotImageTitlesSizesAndShowsOnlyWhileTheSwitchIsOn) {
    HeadlessApp app;
    const int frontBefore = app.window().frontRequests;
    app.services().ShowSlotImage(ops::kSlotImage1, MakeImage(640, 240));
    auto s = app.slot(ops::kSlotImage1);
    EXPECT_EQ(s.title, "Image 1 (640x240x24)");
    EXPECT_EQ(s.imageWidth, 640);
    EXPECT_EQ(s.imageHeight, 240);
    EXPECT_FALSE(s.visible);
    EXPECT_EQ(s.imagesInstalled, 1);
    EXPECT_EQ(app.window().frontRequests, frontBefore + 1);

    app.dlg().SetButton(ui::ctl::kDisplayFrame1, true);
    app.services().ShowSlotImage(ops::kSlotImage1, MakeImage(300, 200));
    s = app.slot(ops::kSlotImage1);
    EXPECT_TRUE(s.visible);
    // Client 300 × 200 at the window's own corner (1, 0).
    EXPECT_EQ(s.outer.left, 1);
    EXPECT_EQ(s.outer.top, 0);
    EXPECT_EQ(s.outer.width(), 308);
    EXPECT_EQ(s.outer.height(), 227);

    // A switch turned off since: the next image leaves the window hidden.
    app.dlg().SetButton(ui::ctl::kDisplayFrame1, false);
    app.services().ShowSlotImage(ops::kSlotImage1, image::ImageBuffer::Placeholder());
    s = app.slot(ops::kSlotImage1);
    EXPECT_FALSE(s.visible);
    EXPECT_EQ(s.title, "Image 1 (10x10x24)");
}

// A tall image shown in three windows would cost a copy in each: only a window whose switch is on
// keeps one, of one block; the others stay hidden and are given none, and a switch turned on
// later reloads its slot from the file.
TEST(SlotDisplay, OnlyAWindowWhoseSwitchIsOnKeepsACopyOfThePixels) {
    test::TempDir dir;
    const std::string composite = dir / "TALL.BMP";
    test::WriteTaggedBmp(composite, 3, 4001);
    const int64_t compositeBlock = 12 * 4001, frameBlock = 12 * 2001, image2Block = 12 * 2000;
    struct Case {
        bool on[3];          // the switches of the Composite, Image 1, Image 2
        int64_t bytes[3];    // what each window holds after the split
    };
    const Case cases[] = {
        {{false, false, false}, {0, 0, 0}},
        {{false, true, false}, {0, frameBlock, 0}},
        {{true, true, true}, {compositeBlock, frameBlock, image2Block}},
    };
    const int switches[3] = {ui::ctl::kDisplayComposite, ui::ctl::kDisplayFrame1, ui::ctl::kDisplayFrame2};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.on[0] << c.on[1] << c.on[2]);
        HeadlessApp app;
        for (int i = 0; i < 3; ++i) app.dlg().SetButton(switches[i], c.on[i]);
        RunSplitJob(app.services(), app.services().Request(composite, "", "", ops::kFunctionNone));
        ASSERT_EQ(app.errors(), std::vector<std::string>{});
        for (int i = 0; i < 3; ++i) {
            const auto s = app.slot(static_cast<ops::FrameSlot>(i));
            EXPECT_EQ(s.pixelBytes, c.bytes[i]) << "slot " << i;
            EXPECT_EQ(s.visible, c.on[i]) << "slot " << i;
            EXPECT_EQ(s.imageHeight, i == 0 ? 4001 : i == 1 ? 2001 : 2000) << "slot " << i;
        }
        if (c.on[0]) continue;
        // Switched on, the Composite's window reads its file and keeps its one block.
        app.backend().Click(ui::ctl::kDisplayComposite);
        EXPECT_TRUE(app.slot(ops::kSlotComposite).visible);
        EXPECT_EQ(app.slot(ops::kSlotComposite).pixelBytes, compositeBlock);
    }
}

TEST(SlotDisplay, AnImageWiderThanTheWorkAreaIsCutAtItsRightEdge) {
    HeadlessApp app;
    app.services().ShowSlotImage(ops::kSlotComposite, MakeImage(3000, 100));
    const auto s = app.slot(ops::kSlotComposite);
    EXPECT_EQ(s.outer.left, 10);
    EXPECT_EQ(s.outer.width(), 1920 - 10);  // the window, its frame included, ends at the edge
    EXPECT_EQ(s.outer.height(), 127);
    EXPECT_EQ(s.imageWidth, 3000);  // the recorded size is the image's
}

TEST(SlotDisplay, LoadSlotImageTakesThePlaceholderForAnEmptyOrUnreadableName) {
    HeadlessApp app;
    test::TempDir dir;
    app.services().LoadSlotImage(ops::kSlotComposite);
    EXPECT_EQ(app.slot(ops::kSlotComposite).title, "Composite (10x10x24)");
    EXPECT_TRUE(app.errors().empty());

    app.dlg().image2Name = dir / "DAMAGED.BMP";
    test::WriteText(app.dlg().image2Name, "BM");
    app.services().LoadSlotImage(ops::kSlotImage2);
    EXPECT_EQ(app.slot(ops::kSlotImage2).title, "Image 2 (10x10x24)");
    EXPECT_EQ(app.slot(ops::kSlotImage2).imageWidth, 10);
    EXPECT_FALSE(app.errors().empty());  // the reader's own report

    // With errors off the reader stays silent; the slot still takes the placeholder.
    const size_t shown = app.errors().size();
    app.state().showErrors = false;
    app.services().LoadSlotImage(ops::kSlotImage2);
    EXPECT_EQ(app.errors().size(), shown);
}

TEST(SlotDisplay, LoadSlotImageReadsTheNamedFile) {
    HeadlessApp app;
    test::TempDir dir;
    std::string name = dir / "PAIR.BMP";
    image::ImageBuffer image = MakeImage(33, 17);
    ASSERT_TRUE(WriteImage(name, image, image::ErrorSink::Shown()));
    app.dlg().image1Name = name;
    app.dlg().SetButton(ui::ctl::kDisplayFrame1, true);
    app.services().LoadSlotImage(ops::kSlotImage1);
    const auto s = app.slot(ops::kSlotImage1);
    EXPECT_EQ(s.title, "Image 1 (33x17x24)");
    EXPECT_TRUE(s.visible);
    EXPECT_TRUE(app.errors().empty());

    // A backend whose displays read nothing on refresh: the placeholder, silently.
    app.backend().readsFilesForDisplay = false;
    app.services().LoadSlotImage(ops::kSlotImage1);
    EXPECT_EQ(app.slot(ops::kSlotImage1).title, "Image 1 (10x10x24)");
    EXPECT_TRUE(app.errors().empty());
}

TEST(SlotDisplay, UpdateSlotDisplayTakesTheFieldsWhenOnAndOnlyHidesWhenOff) {
    HeadlessApp app;
    test::TempDir dir;
    std::string name = dir / "C.BMP";
    image::ImageBuffer image = MakeImage(21, 12);
    ASSERT_TRUE(WriteImage(name, image, image::ErrorSink::Shown()));
    app.TypeField(ui::ctl::kEditComposite, name);
    app.backend().Click(ui::ctl::kDisplayComposite);  // the switch goes on
    EXPECT_EQ(app.dlg().compositeName, name);
    auto s = app.slot(ops::kSlotComposite);
    EXPECT_TRUE(s.visible);
    EXPECT_EQ(s.title, "Composite (21x12x24)");

    app.backend().Click(ui::ctl::kDisplayComposite);  // and off
    s = app.slot(ops::kSlotComposite);
    EXPECT_FALSE(s.visible);
    EXPECT_EQ(s.title, "Composite (21x12x24)");
    EXPECT_EQ(s.imageWidth, 21);
    EXPECT_EQ(s.imagesInstalled, 1);
}

TEST(MainDialog, ClearButtonsClearTheirOwnRow) {
    HeadlessApp app;
    app.dlg().compositeName = "C";
    app.dlg().image1Name = "ONE";
    app.dlg().image2Name = "TWO";
    app.services().ShowNames();
    app.backend().Click(ui::ctl::kClearImage1);  // 1034, the second row
    EXPECT_EQ(app.dlg().image1Name, "");
    EXPECT_EQ(app.dlg().image2Name, "TWO");
    EXPECT_EQ(app.field(ui::ctl::kEditImage1), "");
    EXPECT_EQ(app.slot(ops::kSlotImage1).title, "Image 1 (10x10x24)");
    app.backend().Click(ui::ctl::kClearImage2);  // 1033, the third row
    EXPECT_EQ(app.dlg().image2Name, "");
    EXPECT_EQ(app.dlg().compositeName, "C");
}

}  // namespace
}  // namespace vx
