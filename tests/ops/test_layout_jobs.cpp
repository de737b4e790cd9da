// Compose and split jobs in every layout, on files: the layout set for a job reaches its pixels
// and its sizes; an anaglyph or a Composite too small for its layout is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/format_registry.h"
#include "ops/compose_job.h"
#include "ops/layout.h"
#include "ops/row_routines.h"
#include "ops/split_job.h"
#include "support/files.h"
#include "support/images.h"
#include "support/job_run.h"

namespace vx {
namespace {

using ops::LayoutId;
using test::ReadImageFile;
using test::TaggedImage;
using test::WriteImageFile;
using Strings = std::vector<std::string>;

struct LayoutRun : test::JobRun {
    void Compose(ops::LayoutSetting layout, const std::string& composite, int function = ops::kFunctionInsert) {
        app.dlg().SetLayout(layout);
        RunComposeJob(app.services(), app.services().Request(Name(composite), Name("a_1.bmp"), Name("a_2.bmp"), function));
    }
    void Split(ops::LayoutSetting layout, const std::string& composite, int function = ops::kFunctionNone) {
        app.dlg().SetLayout(layout);
        RunSplitJob(app.services(), app.services().Request(Name(composite), "", "", function));
    }
};

// The pixel bytes of two images are the same (files keep no padding).
bool SamePixels(const image::ImageBuffer& a, const image::ImageBuffer& b) {
    if (a.width != b.width || a.height != b.height) return false;
    for (int64_t r = 0; r < a.height; ++r)
        if (!test::SameRow(a, r, b, r)) return false;
    return true;
}

// Every layout's compose on BMP files writes the Composite that its block routine makes of the
// frames, with the same steps on the message line; a split of it with each fill writes the
// frames the routine makes, and None gives the frames back. Odd sizes, eyes in place and
// swapped.
TEST(LayoutJobs, EachLayoutComposesAndSplitsFiles) {
    for (const ops::Layout& layout : ops::Layouts()) {
        for (const bool swap : {false, true}) {
            SCOPED_TRACE(testing::Message() << layout.word << (swap ? ", eyes swapped" : ""));
            const ops::LayoutSetting setting{layout.id, swap};
            for (const int function : {ops::kFunctionInsert, ops::kFunctionOverwrite}) {
                LayoutRun t;
                const image::ImageBuffer a = TaggedImage(5, 3, 1), b = TaggedImage(5, 3, 2);
                WriteImageFile(t.dir / "a_1.bmp", a);
                WriteImageFile(t.dir / "a_2.bmp", b);
                t.Compose(setting, "c.bmp", function);
                ASSERT_EQ(t.app.errors(), Strings{});
                EXPECT_EQ(t.app.messageLines(), (Strings{"Executing....", "Compositing with overwrite",
                                                         "Saving '" + t.Name("c.bmp") + "'", "Finished"}));
                const ops::ComposeGeometry g = ops::ComposeGeometryOf(
                    setting, function == ops::kFunctionInsert ? ops::Build::Insert : ops::Build::Overwrite, {5, 3}, {5, 3});
                image::ImageBuffer want = test::AllocateImage(static_cast<int32_t>(g.composite.width),
                                                              static_cast<int32_t>(g.composite.height));
                ops::ComposeRows(g, {a.pixels.data(), b.pixels.data()}, want.pixels.data());
                const image::ImageBuffer got = ReadImageFile(t.dir / "C.BMP");
                EXPECT_TRUE(SamePixels(got, want));
                EXPECT_EQ(t.app.slot(ops::kSlotComposite).imageWidth, want.width);  // as written
                if (!layout.frame || function != ops::kFunctionInsert) continue;

                for (const int fill : {ops::kFunctionNone, ops::kFunctionDuplicate, ops::kFunctionAverage}) {
                    SCOPED_TRACE(fill);
                    t.Split(setting, "c.bmp", fill);
                    ASSERT_EQ(t.app.errors(), Strings{});
                    const ops::SplitGeometry s = ops::SplitGeometryOf(setting, ops::FunctionOf(fill)->fill, g.composite);
                    for (int k = 0; k < 2; ++k) {
                        const image::ImageBuffer frame = ReadImageFile(t.dir / (k == 0 ? "C_1.BMP" : "C_2.BMP"));
                        image::ImageBuffer made = test::AllocateImage(static_cast<int32_t>(s.frames[k].width),
                                                                      static_cast<int32_t>(s.frames[k].height));
                        ops::SplitRows(s, k, want.pixels.data(), made.pixels.data());
                        EXPECT_TRUE(SamePixels(frame, made)) << "Image " << k + 1;
                        if (fill == ops::kFunctionNone) {
                            EXPECT_TRUE(SamePixels(frame, k == 0 ? a : b)) << "Image " << k + 1;
                        }
                    }
                }
            }
        }
    }
}

// An anaglyph mixes both frames into each pixel: its split is refused before anything is read,
// and nothing is written. A Composite too small for its layout is refused after its read, before
// either frame is written.
TEST(LayoutJobs, SplitsThatCantBeMadeAreRefused) {
    const struct {
        LayoutId layout;
        int width, height;
        int function;
        const char* error;
        bool read;
    } cases[] = {
        {LayoutId::RedCyan, 4, 4, ops::kFunctionNone, "An anaglyph can't be split into its frames", false},
        {LayoutId::AmberBlue, 4, 4, ops::kFunctionAverage, "An anaglyph can't be split into its frames", false},
        {LayoutId::SideBySide, 1, 4, ops::kFunctionDuplicate,
         "Can't split '@C': its 1 column leaves Image 1 without columns", true},
        {LayoutId::Columns, 1, 4, ops::kFunctionNone, "Can't split '@C': its 1 column leaves Image 2 without columns",
         true},
        {LayoutId::OverUnder, 4, 1, ops::kFunctionNone, "Can't split '@C': its 1 row leaves Image 1 without rows",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ops::LayoutOf(c.layout).word);
        LayoutRun t;
        WriteImageFile(t.dir / "c.bmp", TaggedImage(c.width, c.height, 1));
        t.Split({c.layout, false}, "c.bmp", c.function);
        const std::string error = t.Expand(c.error, "c.bmp", "", "");
        t.ExpectEnd(&error, "ERROR");
        EXPECT_FALSE(t.app.dlg().KeepRunning());
        EXPECT_EQ(t.Shown(ops::kSlotComposite), c.read);
        EXPECT_EQ(test::ListDir(t.dir.path()), Strings{"c.bmp"});
    }
}

}  // namespace
}  // namespace vx
