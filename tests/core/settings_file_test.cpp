/*
 * Settings are written to and read from real files in a temporary folder, to pin down the exact
 * bytes and the behaviour on files that cannot be used. Data runs from an OptionStore through
 * to_settings() and save_settings() to disk, and back through load_settings() into a new store.
 * Reading never reports failure by throwing: it yields an empty object, from which a store takes
 * its defaults. The limit on nesting is also tested by itself, on plain strings.
 */
#include "core/settings_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/app_info.h"
#include "core/app_paths.h"
#include "core/json_nesting.h"
#include "core/options.h"
#include "core/platform.h"

namespace vistrel {
namespace {

// The expected file for untouched options: key order, two-space indent and no line end after the
// last brace are all part of the comparison. A new option, or a changed default, has to be entered
// here as well.
const char* const DEFAULT_SETTINGS_TEXT = R"({
  "extract_mode": "interval",
  "scene_threshold": "high",
  "interval": "5",
  "quality_percent": "92",
  "output_format": "jpg",
  "use_gpu": true,
  "timecode_names": true,
  "frame_number_names": false,
  "global_output": false,
  "global_output_path": "",
  "bypass_existing": false,
  "generate_contact_sheet": false,
  "contact_sheet_pdf": false,
  "contact_sheet_timecode": true,
  "contact_sheet_caption": false,
  "contact_sheet_size": "medium",
  "contact_sheet_custom_width": "2400",
  "generate_review_video": false,
  "review_video_width": "1280",
  "review_video_fps": "8",
  "review_video_crop_mode": "center",
  "in_time": "",
  "out_time": "",
  "pick_sharpest": false,
  "adaptive_shots": false,
  "image_metadata": false,
  "shot_list": [],
  "reconstruction_images": "150"
})";

// Opened without text mode, so CR LF arrives unconverted and the bytes can be compared. A file
// that cannot be opened looks the same as an empty one.
QByteArray read_all(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces any earlier content. ASSERT_TRUE needs a function returning void, and on failure it
// leaves this helper, not the calling test. The QFile closes on return, so the bytes are on hand
// for the next reader.
void write_all(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class SettingsFile : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so each has its own folder, removed along
    // with the fixture.
    QTemporaryDir dir;
    QString path() const { return settings_path(dir.path()); }
};

TEST_F(SettingsFile, DefaultsAreWrittenByteForByte) {
    ASSERT_TRUE(save_settings(path(), OptionStore().to_settings()));
    // Lines end as the platform's text files do: CR LF on Windows.
    EXPECT_EQ(read_all(path()),
              QByteArray(DEFAULT_SETTINGS_TEXT).replace("\n", platform_line_end()));
    EXPECT_TRUE(path().endsWith("/vistrel_settings.json"));
}

TEST_F(SettingsFile, NonAsciiIsEscapedInLowerCaseHexAndReadsBack) {
    OptionStore store;
    const QString tricky = QString::fromUtf8("D:\\Vidéos\\日本 \"clip\"/🎬\x7f\t");
    store.set_text(Opt::global_output_path_var, tricky);
    ASSERT_TRUE(save_settings(path(), store.to_settings()));
    const QByteArray bytes = read_all(path());
    EXPECT_TRUE(bytes.contains(
        R"("global_output_path": "D:\\Vid\u00e9os\\\u65e5\u672c \"clip\"/\ud83c\udfac\u007f\t",)"))
        << bytes.toStdString();
    for (char c : bytes) {
        // Without the cast, a signed char would make bytes from 0x80 up negative, and they would
        // pass.
        EXPECT_LT(static_cast<unsigned char>(c), 0x80);
    }
    EXPECT_EQ(OptionStore(load_settings(path())).text(Opt::global_output_path_var), tricky);
}

TEST_F(SettingsFile, UnreadableOrMalformedFilesGiveAnEmptyMappingSilently) {
    // Some of these are valid JSON, but not an object, and are turned away like the broken ones.
    const QByteArray bad_files[] = {
        QByteArray("\xEF\xBB\xBF{\"interval\": \"7\"}"),  // byte-order mark
        QByteArray("[]"),
        QByteArray("null"),
        QByteArray("\"interval\""),
        QByteArray("{\"interval\": \"7\""),
        QByteArray("{\"interval\": \"\xff\"}"),  // not UTF-8
        QByteArray(""),
    };
    for (const QByteArray& bytes : bad_files) {
        write_all(path(), bytes);
        const auto loaded = load_settings(path());
        EXPECT_TRUE(loaded.is_object() && loaded.empty()) << bytes.toStdString();
    }
    // The file has to go first, both to test a missing file and to free its name for the folder
    // made below.
    QFile::remove(path());
    EXPECT_TRUE(load_settings(path()).empty());
    ASSERT_TRUE(QDir(dir.path()).mkdir("vistrel_settings.json"));  // a folder in its place
    EXPECT_TRUE(load_settings(path()).empty());
}

// Found by fuzzing: a value this deep overflowed the stack when the options were made from it,
// at every start of the program.
TEST_F(SettingsFile, DeeplyNestedFileIsRefusedWithItsReason) {
    const qsizetype depth = 200000;
    write_all(path(), "{\"interval\": " + QByteArray(depth, '[') + QByteArray(depth, ']') + "}");
    // Unlike load_settings(), this also hands back the reason, next to the same empty object.
    const SettingsRead read = read_settings(path());
    EXPECT_TRUE(read.values.is_object() && read.values.empty());
    EXPECT_EQ(read.problem, QString("it nests deeper than 256 levels"));
    EXPECT_EQ(OptionStore(read.values).text(Opt::interval_var), "5");
}

TEST(JsonNesting, CountsOnlyBracketsOutsideStrings) {
    const std::string deepest = std::string(256, '[') + std::string(256, ']');
    const std::string brackets = std::string(300, '[');
    // The limit is 256 levels, and braces count like brackets: 256 pass, and one object or array
    // around them makes 257. Depth is judged from opening brackets alone, so 300 that are never
    // closed are too deep as well.
    const std::pair<std::string, bool> cases[] = {
        {deepest, false},
        {"{\"a\": " + deepest + "}", true},
        {"[" + deepest + "]", true},
        {"\"" + brackets + "\"", false},
        {"\"\\\"" + brackets + "\"", false},  // an escaped quote does not end the string
        {"\"\\\\\"" + brackets, true},        // an escaped backslash does not escape the quote
        {brackets, true},
        {"", false},
    };
    for (const auto& [text, too_deep] : cases) {
        EXPECT_EQ(json_nests_too_deep(text), too_deep) << text.substr(0, 40);
    }
}

TEST_F(SettingsFile, ValidObjectLoadsAndStrangerKeysAreDropped) {
    // The string "false" is not empty, so the flag loads as true. The unknown key is lost because
    // the store writes back only the options in its table.
    write_all(path(), R"({"interval": 2.5, "use_gpu": "false", "mystery": [1, 2]})");
    const OptionStore store(load_settings(path()));
    EXPECT_EQ(store.text(Opt::interval_var), "2.5");
    EXPECT_TRUE(store.flag(Opt::use_gpu_var));
    ASSERT_TRUE(save_settings(path(), store.to_settings()));
    EXPECT_FALSE(read_all(path()).contains("mystery"));
}

TEST_F(SettingsFile, SaveIntoAnUnusableFolderFailsQuietly) {
    // A regular file where the folder should be: unwritable even for root.
    const QString blocker = QDir(dir.path()).filePath("not_a_folder");
    write_all(blocker, "x");
    // Merely joins the names; nothing is touched on disk until save_settings() tries to write
    // below a regular file.
    const QString impossible = QDir(blocker).filePath(SETTINGS_FILE);
    EXPECT_FALSE(save_settings(impossible, OptionStore().to_settings()));
    EXPECT_FALSE(QFile::exists(impossible));
}

}  // namespace
}  // namespace vistrel
