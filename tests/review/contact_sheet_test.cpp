/*
 * Covers a contact sheet from its geometry to the files on disk. contact_sheet_layout() turns
 * image count, width and labelling into cell positions; the options give the width and the label
 * texts; fit_contact_sheet_label() shortens a text to its cell. generate_contact_sheet() combines
 * these with the images, some of which need FFmpeg for a preview, and writes the page and an
 * optional PDF. The tests that draw compute the same layout again to know which pixels to look at.
 * A failed or stopped run must leave no page behind.
 */
#include "review/contact_sheet.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <thread>

#include "core/errors.h"
#include "review/review_outputs.h"
#include "support/engine_fixture.h"
#include "support/qt_printers.h"
#include "support/tools.h"

namespace vistrel {
namespace {

TEST(ContactSheetLayout, TheWorkedExampleAndTheColumnRule) {
    // Four columns leave 2400 - 2 * 60 - 3 * 20 = 2220 pixels, so 555 for a thumbnail, and 555 * 9
    // / 16 gives 312 after rounding down. Ten images in four columns take three rows.
    const ContactSheetLayout example = contact_sheet_layout(10, 2400, true);
    EXPECT_EQ(example.columns, 4);
    EXPECT_EQ(example.margin, 60);
    EXPECT_EQ(example.padding, 20);
    EXPECT_EQ(QSize(example.thumb_width, example.thumb_height), QSize(555, 312));
    EXPECT_EQ(example.rows, 3);
    EXPECT_EQ(QSize(example.width, example.height), QSize(2400, 1414));
    EXPECT_EQ(example.cell(0), QPoint(60, 116));
    // Cells are 555 + 20 = 575 pixels apart across. The second row starts 386 lower: 312 for the
    // thumbnail, 54 for the label band and 20 for padding.
    EXPECT_EQ(example.cell(1), QPoint(635, 116));
    EXPECT_EQ(example.cell(2), QPoint(1210, 116));
    EXPECT_EQ(example.cell(3), QPoint(1785, 116));
    EXPECT_EQ(example.cell(4), QPoint(60, 502));
    EXPECT_EQ(example.title_font_px, 42);
    EXPECT_EQ(example.text_font_px, 30);
    EXPECT_EQ(example.credit_y(), 1344);

    // The counts sit on both sides of the column steps: 12 and 13, then 36 and 37. Sizes round
    // down, as in (2280 - 40) / 3 = 746.67, which gives 746. The last row shows the spacing
    // shrinking with the page: margins of 60 and paddings of 20 would leave thumbnails of 163
    // pixels and not 180.
    const struct {
        int count, width;
        bool labelled;
        int columns, rows, thumb_width, thumb_height;
    } cases[] = {
        {1, 2400, true, 1, 1, 2280, 1282}, {2, 2400, true, 2, 1, 1130, 635},
        {3, 2400, true, 3, 1, 746, 419},   {12, 2400, true, 4, 3, 555, 312},
        {13, 2400, true, 5, 3, 440, 247},  {36, 2400, true, 5, 8, 440, 247},
        {37, 2400, true, 6, 7, 363, 204},  {37, 1200, true, 6, 7, 180, 101},
    };
    for (const auto& c : cases) {
        const ContactSheetLayout layout = contact_sheet_layout(c.count, c.width, c.labelled);
        EXPECT_EQ(layout.columns, c.columns) << c.count;
        EXPECT_EQ(layout.rows, c.rows) << c.count;
        EXPECT_EQ(QSize(layout.thumb_width, layout.thumb_height),
                  QSize(c.thumb_width, c.thumb_height))
            << c.count << " at " << c.width;
    }
    // Without labels the band is 14 pixels: 40 fewer a row.
    EXPECT_EQ(contact_sheet_layout(10, 2400, false).height, 1414 - 3 * 40);
}

TEST(ContactSheetOptions, WidthPresetsAndLabels) {
    OptionStore options;
    // Blanks and case do not matter, and an unknown or empty preset falls back to the medium width
    // of 2400.
    const std::pair<const char*, int> presets[] = {
        {"small", 1600}, {"medium", 2400}, {" Large ", 3600}, {"huge", 2400}, {"", 2400}};
    for (const auto& [preset, width] : presets) {
        options.set_text(Opt::contact_sheet_size_var, preset);
        EXPECT_EQ(get_contact_sheet_target_width(options), width) << preset;
    }
    // The custom width is read under this setting alone.
    options.set_text(Opt::contact_sheet_size_var, "custom");
    // Whole numbers are held between 1200 and 8000, even one too long for an integer type, which
    // gives 8000 and not the default. Text that is not a whole number, "2000.5" included, gives
    // 2400.
    const std::pair<const char*, int> custom[] = {
        {"500", 1200},  {"9000", 8000},  {" 3000 ", 3000},
        {"-5", 1200},   {"+2000", 2000}, {"2000.5", 2400},
        {"wide", 2400}, {"", 2400},      {"99999999999999999999999", 8000}};
    for (const auto& [text, width] : custom) {
        options.set_text(Opt::contact_sheet_custom_width_var, text);
        EXPECT_EQ(get_contact_sheet_target_width(options), width) << text;
    }

    const QString image = "/out/clip - extracted images/clip_00-00-05-000.jpg";
    // The caption is the file name without folder and ending, and " | " appears just between two
    // parts. 3725.5 seconds are 1 hour, 2 minutes and 5.5 seconds. Without a time the timecode is
    // left out, even when it is switched on.
    const struct {
        bool caption, timecode;
        std::optional<double> time;
        const char* label;
    } labels[] = {{true, true, 5.0, "clip_00-00-05-000 | 00:00:05.000"},
                  {true, false, 5.0, "clip_00-00-05-000"},
                  {false, true, 3725.5, "01:02:05.500"},
                  {false, true, std::nullopt, ""},
                  {false, false, 5.0, ""}};
    for (const auto& c : labels) {
        options.set_flag(Opt::contact_sheet_caption_var, c.caption);
        options.set_flag(Opt::contact_sheet_timecode_var, c.timecode);
        EXPECT_EQ(contact_sheet_text_for_file(contact_sheet_choices(options), image, c.time),
                  c.label);
    }
}

// Every label stays within its thumbnail's width at every size and column count: a name too
// long is shortened in its middle, its frame number and the time after it kept whole.
TEST(ContactSheetLabels, EveryLabelFitsItsCellWithItsEndAndTimeWhole) {
    const std::optional<QString> family = contact_sheet_font_family();
    // Measures the fitted text anew, apart from the width the fitting worked with. Hinting can
    // change the width of letters, so it is set here explicitly.
    const auto advance = [&](const FittedLabel& fitted) {
        QFont font = family ? QFont(*family) : QFont();
        font.setPixelSize(fitted.font_px);
        font.setHintingPreference(QFont::PreferFullHinting);
        return QFontMetrics(font).horizontalAdvance(fitted.text);
    };
    const char* const names[] = {
        "clip_00-01-02-500",
        "testvideo_00-01-02-500_f001562",
        "a very long holiday video from the family reunion of 2026 (camera 2)_00-01-02-500_f001562",
    };
    // The case with both options off is left out, since its label is empty.
    const struct {
        bool caption, timecode;
    } options_cases[] = {{true, true}, {true, false}, {false, true}};
    const int widths[] = {1200, 1600, 2400, 3600, 8000};
    // From a single wide thumbnail to many narrow ones, so that the long name must be shortened
    // somewhere.
    const int counts[] = {1, 10, 40};
    OptionStore options;
    for (const char* name : names) {
        for (const auto& option : options_cases) {
            options.set_flag(Opt::contact_sheet_caption_var, option.caption);
            options.set_flag(Opt::contact_sheet_timecode_var, option.timecode);
            // 62.5 seconds is the 00-01-02-500 in the names, so caption and timecode agree.
            const QString label = contact_sheet_text_for_file(
                contact_sheet_choices(options), QStringLiteral("/out/%1.jpg").arg(name), 62.5);
            for (const int width : widths) {
                for (const int count : counts) {
                    const ContactSheetLayout layout = contact_sheet_layout(count, width, true);
                    const FittedLabel fitted = fit_contact_sheet_label(
                        label, family, layout.text_font_px, layout.thumb_width);
                    // Names the failing combination; the nested loops run through 135 of them.
                    SCOPED_TRACE(label.toStdString() + " on " + std::to_string(width) + " px, " +
                                 std::to_string(count) + " images: \"" + fitted.text.toStdString() +
                                 "\"");
                    EXPECT_LE(advance(fitted), layout.thumb_width);
                    // Shrinking the font has a lower limit; below it the text itself has to be
                    // cut.
                    EXPECT_GE(fitted.font_px, CONTACT_SHEET_LABEL_FLOOR_PX);
                    EXPECT_LE(fitted.font_px, layout.text_font_px);
                    if (option.timecode) {
                        EXPECT_TRUE(fitted.text.endsWith("00:01:02.500"));
                    }
                    if (option.caption) {
                        // The last six characters are the digits of the frame number, or the end
                        // of the time in the name that has no frame number.
                        EXPECT_TRUE(fitted.text.contains(QString(name).right(6)));
                    }
                    // A changed text must show the ellipsis, so a cut cannot go unnoticed.
                    if (fitted.text != label) {
                        EXPECT_TRUE(fitted.text.contains(QChar(0x2026)));
                    }
                }
            }
        }
    }
    // A label that fits is drawn as it is, at the sheet's size.
    EXPECT_EQ(fit_contact_sheet_label("clip | 00:00:05.000", family, 30, 555),
              (FittedLabel{"clip | 00:00:05.000", 30}));
}

// Gives each test its own folder, options and run control, with a helper that makes source
// pictures.
class ContactSheet : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    OptionStore options;
    RunControl control;

    // Writes a single frame of FFmpeg's test pattern. The ending of the name decides the picture
    // format, so one helper serves JPEG, PNG and EXR.
    QString image(const QString& name, const QString& size) {
        const QString path = dir.filePath(name);
        testing::make_test_video(
            path, {"-f", "lavfi", "-i", QStringLiteral("testsrc=size=%1:rate=1").arg(size),
                   "-frames:v", "1"});
        return path;
    }
};

// Compares with some slack per channel, because JPEG does not keep colours exactly.
bool near(QRgb pixel, int r, int g, int b, int tolerance = 8) {
    return std::abs(qRed(pixel) - r) <= tolerance && std::abs(qGreen(pixel) - g) <= tolerance &&
           std::abs(qBlue(pixel) - b) <= tolerance;
}

TEST_F(ContactSheet, ARealSheetFromJpgPngAndExrImagesWithItsPdf) {
    options.set_flag(Opt::contact_sheet_pdf_var, true);
    // One picture for each format and shape: large and small landscape, EXR, and a portrait with
    // an upper-case ending. The labels include letters beyond ASCII and an empty one.
    const std::vector<ContactSheetItem> items = {
        {image("a_00-00-00-000.jpg", "1920x1080"), 0, "a_00-00-00-000 | 00:00:00.000"},
        {image("b_00-00-05-000.png", "320x180"), 5, "b_00-00-05-000 | 00:00:05.000"},
        {image("c_00-00-10-000.exr", "640x360"), 10, "Été | 00:00:10.000"},
        {image("portrait.JPG", "360x640"), 15, ""},
    };
    const QString out = dir.filePath("sheets");
    const ContactSheetFiles files = generate_contact_sheet(
        contact_sheet_choices(options), control, testing::ffmpeg9_wrapper(), out, "clip", items);
    EXPECT_EQ(files.page, QDir(out).filePath("clip_contactsheet.jpg"));
    ASSERT_TRUE(files.pdf.has_value());

    const QImage page(files.page);
    const ContactSheetLayout layout = contact_sheet_layout(4, 2400, true);
    // ASSERT, because the pixel checks below make no sense on a page of another size.
    ASSERT_EQ(page.size(), QSize(layout.width, layout.height));
    EXPECT_TRUE(near(page.pixel(5, 5), 0, 0, 0));  // the page
    for (int k = 0; k < 4; ++k) {
        const QPoint at = layout.cell(k);
        EXPECT_TRUE(near(page.pixel(at), 55, 55, 55)) << k;  // the outline's corner
        // The middle of the right edge, which shows that the outline spans the full cell even
        // where the picture is narrower.
        EXPECT_TRUE(near(page.pixel(at + QPoint(layout.thumb_width - 1, layout.thumb_height / 2)),
                         55, 55, 55))
            << k;
    }
    // The portrait source is letterboxed left and right on the fill; the landscape one fills
    // its cell (testsrc's top left is not the fill).
    const QPoint portrait = layout.cell(3);
    // Fitted into a height of 312, the 360x640 picture is about 175 pixels wide, which leaves some
    // 190 of fill on either side; 20 pixels in is well inside that.
    EXPECT_TRUE(near(page.pixel(portrait + QPoint(20, layout.thumb_height / 2)), 10, 10, 10));
    EXPECT_FALSE(near(page.pixel(layout.cell(0) + QPoint(20, 20)), 10, 10, 10));

    // The PDF is one page at 200 pixels per inch: 2400 pixels are 12 inches, 864 points.
    QFile pdf(*files.pdf);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    // A PDF is partly binary; Latin-1 maps each byte to one character, so the search cannot trip
    // over invalid text.
    const auto box = QRegularExpression(R"(/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\])")
                         .match(QString::fromLatin1(bytes));
    ASSERT_TRUE(box.hasMatch());
    EXPECT_NEAR(box.captured(1).toDouble(), 864.0, 0.01);
    // Qt's PDF pages are whole points: 642 pixels (231.12 points) give 231.
    EXPECT_NEAR(box.captured(2).toDouble(), layout.height * 72.0 / 200.0, 0.5);
    // The newline or blank after "Page" keeps the "/Type /Pages" tree node from being counted.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page "), 1);
}

class SheetOutput : public testing::EngineFixture {};

// The sheet must follow the folder carried in ReviewInputs and not the option as it stands now.
TEST_F(SheetOutput, GoesWhereTheVideosImagesWereSentThoughTheOptionChangedSince) {
    // The images' folder was decided at the video's start, under the global folder; the option
    // was then turned off (it stays usable during a batch).
    const QString global = dir.filePath("global");
    const QString image = dir.filePath("global/clip - extracted images/clip_00-00-00-000.jpg");
    QDir().mkpath(QFileInfo(image).absolutePath());
    testing::make_test_video(
        image, {"-f", "lavfi", "-i", "testsrc=size=320x180:rate=1", "-frames:v", "1"});
    options.set_flag(Opt::generate_contact_sheet_var, true);
    options.set_flag(Opt::global_output_var, false);
    // The video itself does not exist here: the sheet is made from the listed image.
    const ReviewInputs inputs{
        dir.filePath("videos/clip.mp4"), "clip", {{image, 0, 0}}, "clip.mp4", global,
        contact_sheet_choices(options)};
    const ReviewFiles files = make_review_outputs(context, inputs).files;
    EXPECT_EQ(files.contact_sheet, QDir(global).filePath("clip_contactsheet.jpg"));
    EXPECT_TRUE(QFileInfo::exists(QDir(global).filePath("clip_contactsheet.jpg")));
    // The folder beside the video must not even be created.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("videos")));
}

TEST(ContactSheetFont, IsArialAsTheSystemHasIt) {
    // Windows' own "arial.ttf"; elsewhere its metric-compatible twin that fontconfig gives.
    const std::optional<QString> family = contact_sheet_font_family();
    // ASSERT, because the lines below read the value.
    ASSERT_TRUE(family.has_value());
    EXPECT_TRUE(*family == "Arial" || *family == "Liberation Sans") << family->toStdString();
    // Letters, not the empty boxes of a font that is not there.
    EXPECT_TRUE(QFontMetrics(QFont(*family)).inFontUcs4(U'É'));
}

// Looks at the drawn pixels, where the label test above looks at measured widths: text that runs
// out of its cell would light up the black gap beside it.
TEST_F(ContactSheet, LongLabelsStayWithinTheirCellsOnThePage) {
    std::vector<ContactSheetItem> items;
    for (int k = 0; k < 5; ++k) {
        const QString name =
            QStringLiteral("a long name for the family reunion video_00-00-0%1-000_f00%2")
                .arg(k)
                .arg(k);
        items.push_back({image(name + ".jpg", "320x180"), static_cast<double>(k),
                         name + QStringLiteral(" | 00:00:0%1.000").arg(k)});
    }
    // The small preset is 1600 pixels wide, which is why the layout below is computed for that
    // width.
    options.set_text(Opt::contact_sheet_size_var, "small");
    const ContactSheetFiles files =
        generate_contact_sheet(contact_sheet_choices(options), control, testing::ffmpeg9_wrapper(),
                               dir.filePath("sheets"), "clip", items);
    const QImage page(files.page);
    const ContactSheetLayout layout = contact_sheet_layout(5, 1600, true);
    ASSERT_EQ(page.size(), QSize(layout.width, layout.height));
    // Right of each cell, within its label's band: the gap to the next cell (or the margin) is
    // the page's black.
    int lit_in_labels = 0;
    for (int k = 0; k < 5; ++k) {
        const QPoint at = layout.cell(k);
        // The last cell of a row, and the last image of all, have no neighbour to the right, so
        // their gap runs to the edge of the page.
        const int gap_end = k % layout.columns == layout.columns - 1 || k == 4
                                ? layout.width
                                : layout.cell(k + 1).x();
        // Starts two pixels below the thumbnail, so that its outline and the blur of JPEG around
        // it are not taken for text.
        for (int y = at.y() + layout.thumb_height + 2;
             y < at.y() + layout.thumb_height + layout.label_band; ++y) {
            for (int x = at.x(); x < at.x() + layout.thumb_width; ++x) {
                lit_in_labels += qGray(page.pixel(x, y)) > 128 ? 1 : 0;
            }
            for (int x = at.x() + layout.thumb_width + 2; x < gap_end; ++x) {
                // The limit is 60 and not 0, because JPEG leaves faint traces beside bright
                // letters.
                ASSERT_LT(qGray(page.pixel(x, y)), 60) << "label " << k << " at " << x << "," << y;
            }
        }
    }
    // Without this, a page with no labels at all would pass the gap check.
    EXPECT_GT(lit_in_labels, 500);  // the labels were drawn
}

TEST_F(ContactSheet, APageTooTallForJpegIsWrittenAsPng) {
    // JPEG stores height in 16 bits, so 65535 is its limit and 66000 cannot be written.
    QImage page(64, 66000, QImage::Format_RGB32);
    page.fill(Qt::darkGray);
    const ContactSheetFiles files = save_contact_sheet(
        page, dir.filePath("tall_contactsheet.jpg"), dir.filePath("tall_contactsheet.pdf"), false);
    // The returned path has to name the file really written, since its ending differs from the one
    // asked for.
    EXPECT_EQ(files.page, dir.filePath("tall_contactsheet.png"));
    EXPECT_EQ(QImage(files.page).size(), page.size());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("tall_contactsheet.jpg")));
    EXPECT_FALSE(files.pdf.has_value());
}

TEST_F(ContactSheet, AFailureLeavesNoPageAndNoTemporaryFolder) {
    QTemporaryDir temp;
    // Qt takes its temporary path from TMPDIR on Unix. Pointing it at an empty folder makes
    // leftovers visible, and the old value is put back at the end for the tests that follow.
    const QByteArray saved_tmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().toUtf8());
    QFile broken(dir.filePath("broken.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    // The good picture comes first, so the failure strikes when work has already begun.
    const std::vector<ContactSheetItem> items = {{image("good.png", "320x180"), 0, "good"},
                                                 {broken.fileName(), 1, "broken"}};
    EXPECT_THROW(
        generate_contact_sheet(contact_sheet_choices(options), control, testing::ffmpeg9_wrapper(),
                               dir.filePath("out"), "clip", items),
        PipelineError);
    EXPECT_TRUE(QDir(temp.path()).isEmpty()) << "no vistrel_contactsheet_ folder is left";
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("out/clip_contactsheet.jpg")));

    // An FFmpeg preview that fails gives FFmpeg's words.
    QFile fake_exr(dir.filePath("fake.exr"));
    // Opening for writing creates the file, and closing it at once leaves an EXR of zero bytes for
    // FFmpeg to reject.
    ASSERT_TRUE(fake_exr.open(QIODevice::WriteOnly));
    fake_exr.close();
    try {
        generate_contact_sheet(contact_sheet_choices(options), control, testing::ffmpeg9_wrapper(),
                               dir.filePath("out"), "clip", {{fake_exr.fileName(), 0, ""}});
        FAIL();
    } catch (const PipelineError& error) {
        // The error has to name the picture that failed, so that a user can find it among many.
        EXPECT_TRUE(error.message().contains("fake.exr")) << error.what();
    }
    EXPECT_TRUE(QDir(temp.path()).isEmpty());
    qputenv("TMPDIR", saved_tmpdir);
}

TEST_F(ContactSheet, ClosingTheWindowStopsAPreviewCancelDoesNot) {
    RunControl batch;
    RunControl previews;
    // Links the two controls one way: an exit of the batch reaches the previews, a cancel does
    // not.
    batch.follow_exit(&previews);
    batch.request_cancel();
    EXPECT_FALSE(previews.cancel_requested());

    // An FFmpeg that hangs on a preview: only closing the window ends it.
    const QString hanging = testing::make_hanging_tool(dir.path(), "ffmpeg9");
    std::thread window_thread([&batch] { batch.request_exit(); });
    // The exit may come before the preview starts or while it hangs; in both orders the call ends
    // with StoppedError, apart from the PipelineError expected for a broken picture.
    EXPECT_THROW(
        generate_contact_sheet(contact_sheet_choices(options), previews, hanging,
                               dir.filePath("out"), "clip", {{image("x.exr", "64x36"), 0, ""}}),
        StoppedError);
    window_thread.join();
    EXPECT_TRUE(previews.cancel_requested());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("out/clip_contactsheet.jpg")));
    // batch was given a pointer to previews, and previews is destroyed first, being declared
    // later, so the link is taken away before that.
    batch.unfollow_exit(&previews);
}

}  // namespace
}  // namespace vistrel
