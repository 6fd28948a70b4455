/*
 * Runs the real application object against a temporary folder and checks what its main window
 * shows, what the options hold and what reaches the settings file. The usual path is: write a
 * settings file if the case needs one, start the app, act on the widgets as a user would, then
 * compare widget state, option text and the bytes on disk. Starting again in the same test reads
 * the file left by the previous run, which is how saving and loading are checked together. Dialogs
 * go to a recorder that supplies queued answers, so a test never waits for a person.
 */
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <set>

#include "app/vistrel_app.h"
#include "core/app_info.h"
#include "support/qt_printers.h"
#include "support/recording_dialogs.h"

namespace vistrel {
namespace {

using testing::RecordingDialogs;

// Texts come back in list order, so comparing the result checks the order of the choices as well
// as their wording. A value shown only as placeholder text is not among them.
QStringList items_of(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) {
        items << combo->itemText(i);
    }
    return items;
}

// What a user's pick in a read-only list does: select, then report the activation.
void pick(QComboBox* combo, const QString& text) {
    // The search is exact and case-sensitive, and gives -1 for a text the list lacks. The
    // assertion then leaves only this helper; the calling test goes on with its old selection.
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    // Setting the index from code does not send activated, which Qt keeps for user actions, so the
    // signal is emitted by hand afterwards. Selecting first matters: handlers that read the
    // current text then see the new choice.
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// GoogleTest builds a new fixture for each test, so a test begins with an empty folder and no
// settings file. The app is declared last and therefore destroyed first, while the dialogs it was
// given and its folder still exist.
class MainWindowTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    RecordingDialogs dialogs;
    std::unique_ptr<VistrelApp> app;

    // The path lies in the same folder that start() hands to the app, so a file written here is
    // the one the app loads.
    QString settings_file() const { return QDir(dir.path()).filePath("vistrel_settings.json"); }

    // Call this before start() when the app should open with these values. The file is flushed and
    // closed when the local QFile goes out of scope.
    void write_settings(const QByteArray& bytes) {
        QFile file(settings_file());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The marker text keeps "no file was written" apart from "an empty file was written", which
    // readAll() alone would report alike.
    QByteArray read_settings() const {
        QFile file(settings_file());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // May be called more than once in a test. The new app is constructed before the old one is
    // released, and it loads whatever is on disk at that moment. Take the returned reference
    // afresh each time; one obtained from the earlier app must not be used afterwards.
    MainWindow& start() {
        app = std::make_unique<VistrelApp>(AppEnvironment{dir.path(), dir.path(), true}, dialogs);
        // Widgets report isVisible() as false while their window is hidden, so the visibility
        // checks depend on the window being shown here.
        app->window().show();
        return app->window();
    }
};

TEST_F(MainWindowTest, OpensWithDefaultsAndEveryListAsLaidOut) {
    MainWindow& w = start();
    EXPECT_EQ(w.windowTitle(), "Vistrel v2.0");
    // This minimum needs a roomy screen: small_screen_test.cpp expects it from 1736 x 1120 of
    // available space upwards, and a minimum that fits the screen below that.
    EXPECT_EQ(w.minimumSize(), QSize(1560, 1020));
    EXPECT_EQ(app->status_var(), "Ready");
    EXPECT_EQ(w.status_label->text(), "Ready");
    EXPECT_EQ(w.current_file_label->text(), "No file in progress");
    EXPECT_EQ(w.progress_bar->value(), 0);
    // The theme's style sheet came from the program's resources, its names filled in.
    const QString sheet = qApp->styleSheet();
    // Matching a whole rule with its colour proves that a value was put in, while the next check
    // catches names that were left unfilled.
    EXPECT_TRUE(sheet.contains("QProgressBar::chunk { background-color: #c2a15a; }"));
    EXPECT_FALSE(sheet.contains("DARK_") || sheet.contains("_FAMILIES"));

    EXPECT_EQ(items_of(w.mode_combo), QStringList({"interval", "every frame no duplicates",
                                                   "scene cut detector", "3D reconstruction"}));
    EXPECT_EQ(items_of(w.scene_threshold_combo),
              QStringList({"low", "medium", "high", "very high"}));
    EXPECT_EQ(items_of(w.output_format_combo), QStringList({"jpg", "png", "exr", "dpx"}));
    EXPECT_EQ(items_of(w.contact_sheet_size_combo),
              QStringList({"small", "medium", "large", "custom"}));
    EXPECT_EQ(items_of(w.review_video_width_combo),
              QStringList({"800", "1280", "1920", "3840", "vertical 1080x1920 autocrop"}));
    EXPECT_EQ(items_of(w.review_video_crop_mode_combo), QStringList({"center", "face detect"}));
    EXPECT_EQ(items_of(w.review_video_fps_combo), QStringList({"1", "2", "4", "8", "12", "24"}));

    EXPECT_EQ(w.mode_combo->currentText(), "interval");
    EXPECT_EQ(w.interval_entry->text(), "5");
    EXPECT_EQ(w.quality_percent_entry->text(), "92");
    EXPECT_TRUE(w.gpu_check->isChecked());
    EXPECT_TRUE(w.timecode_names_check->isChecked());
    EXPECT_TRUE(w.contact_sheet_timecode_check->isChecked());
    EXPECT_FALSE(w.frame_number_names_check->isChecked());

    // Control states after the rules ran once.
    EXPECT_TRUE(w.start_button->isEnabled());
    EXPECT_FALSE(w.cancel_button->isEnabled());
    EXPECT_TRUE(w.interval_entry->isEnabled());
    EXPECT_FALSE(w.scene_threshold_combo->isEnabled());
    EXPECT_TRUE(w.quality_percent_entry->isVisible());
    EXPECT_FALSE(w.contact_sheet_custom_width_entry->isEnabled());
    EXPECT_FALSE(w.global_output_entry->isEnabled());
    EXPECT_FALSE(w.global_output_button->isEnabled());
    EXPECT_EQ(w.drop_label->text(), "Drag and drop video files or folders here");
}

TEST_F(MainWindowTest, TitleBarCloseWritesTheDefaultFileQuitWritesNothing) {
    MainWindow& w = start();
    // The typed "2,5" differs from the default "5", so it would show up if quitting saved
    // anything. After Quit there is no file, and the next start writes "5" when closed.
    w.interval_entry->clear();
    QTest::keyClicks(w.interval_entry, "2,5");
    w.quit_button->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(read_settings(), "<missing>");

    // No settings file exists at this point, so closing this second window stores the untouched
    // defaults.
    start().close();
    // Line ends as the platform writes them (CR LF on Windows) are the settings file's own test.
    const QByteArray written = read_settings().replace("\r\n", "\n");
    // Checking the very start and the very end fixes the first and last keys, the two-space indent
    // and the absence of a line break after the closing brace.
    EXPECT_TRUE(written.startsWith("{\n  \"extract_mode\": \"interval\",\n")) << written.data();
    EXPECT_TRUE(written.contains("\n  \"interval\": \"5\",\n"));
    EXPECT_TRUE(
        written.endsWith("\n  \"image_metadata\": false,\n  \"shot_list\": [],\n  "
                         "\"reconstruction_images\": \"150\"\n}"));

    MainWindow& again = start();
    // The third start loads the file just written. The GPU box is ticked by default, so a single
    // click stores false, and the time must match in full, so the entry has to start empty.
    QTest::keyClicks(again.in_entry, "00:00:01.5");
    again.gpu_check->click();
    again.close();
    const QByteArray changed = read_settings();
    EXPECT_TRUE(changed.contains("\"in_time\": \"00:00:01.5\"")) << changed.data();
    EXPECT_TRUE(changed.contains("\"use_gpu\": false"));
}

TEST_F(MainWindowTest, StoredValuesAreShownEvenWhenNoListOffersThem) {
    // Each value is off in its own way: a text where a boolean belongs, numbers where texts
    // belong, a format the list lacks, and a size in different case. 92.0 must appear as "92.0",
    // so the number's decimal part has to survive loading.
    write_settings(R"({"use_gpu": "false", "interval": 2.5, "output_format": "tiff",
                       "contact_sheet_size": "Custom", "quality_percent": 92.0})");
    MainWindow& w = start();
    EXPECT_TRUE(w.gpu_check->isChecked());
    EXPECT_EQ(w.interval_entry->text(), "2.5");
    EXPECT_EQ(w.quality_percent_entry->text(), "92.0");
    // An index of -1 means nothing is selected; the stored text is shown as the placeholder
    // instead of being added to the list, which still has its four entries at the end.
    EXPECT_EQ(w.output_format_combo->currentIndex(), -1);
    EXPECT_EQ(w.output_format_combo->placeholderText(), "tiff");
    EXPECT_FALSE(w.quality_percent_entry->isVisible());
    // "Custom" is the list's "custom", as the sheet reads it: its width can be typed.
    EXPECT_TRUE(w.contact_sheet_custom_width_entry->isEnabled());

    // Untouched, the foreign text is saved back as it was; a listed pick replaces it for good.
    app->persist_settings();
    EXPECT_TRUE(read_settings().contains("\"output_format\": \"tiff\""));
    pick(w.output_format_combo, "png");
    EXPECT_EQ(app->options().text(Opt::output_format_var), "png");
    // Were the placeholder kept, the old "tiff" could show again whenever the list had no
    // selection.
    EXPECT_EQ(w.output_format_combo->placeholderText(), "");
    EXPECT_EQ(w.output_format_combo->count(), 4);
}

TEST_F(MainWindowTest, UpperCaseJpgFromTheFileShowsTheQualityControls) {
    // The list offers "jpg" in lower case, so the rule that shows the quality controls has to
    // compare formats without regard to case.
    write_settings(R"({"output_format": "JPG"})");
    MainWindow& w = start();
    EXPECT_TRUE(w.quality_label->isVisible());
    EXPECT_TRUE(w.quality_percent_entry->isVisible());
    EXPECT_TRUE(w.quality_percent_suffix->isVisible());
}

TEST_F(MainWindowTest, ModeRuleRelabelsRowTwoAndKeepsTheTypedInterval) {
    MainWindow& w = start();
    // A value other than the default "5" is used so that a reset to the default could not pass for
    // a kept value. It is checked again after two other modes have been picked and "interval" has
    // returned.
    w.interval_entry->setText("3");
    pick(w.mode_combo, "scene cut detector");
    EXPECT_EQ(w.interval_label->text(), "Scene cut detector mode");
    EXPECT_EQ(w.interval_suffix->text(), "exports first frame of each detected shot");
    EXPECT_FALSE(w.interval_entry->isEnabled());
    EXPECT_FALSE(w.pick_sharpest_check->isEnabled());
    EXPECT_TRUE(w.scene_threshold_combo->isEnabled());
    // Finding shots by analysis belongs to this mode alone, and reaches the settings.
    EXPECT_TRUE(w.adaptive_shots_check->isEnabled());
    EXPECT_EQ(w.adaptive_shots_check->text(), "Find dissolves and fades, ignore flashes");
    EXPECT_FALSE(w.adaptive_shots_check->isChecked());
    // click() does nothing on a disabled box, so this has to follow the mode change that enables
    // it.
    w.adaptive_shots_check->click();
    EXPECT_TRUE(app->options().flag(Opt::adaptive_shots_var));

    pick(w.mode_combo, "every frame no duplicates");
    EXPECT_EQ(w.interval_label->text(), "Every frame no duplicates mode");
    EXPECT_EQ(w.interval_suffix->text(), "ignores the interval value");
    EXPECT_FALSE(w.interval_entry->isEnabled());
    EXPECT_FALSE(w.scene_threshold_combo->isEnabled());
    EXPECT_FALSE(w.adaptive_shots_check->isEnabled());

    pick(w.mode_combo, "interval");
    EXPECT_EQ(w.interval_label->text(), "Extract one image every");
    EXPECT_EQ(w.interval_suffix->text(), "second(s)");
    EXPECT_TRUE(w.interval_entry->isEnabled());
    EXPECT_EQ(w.interval_entry->text(), "3");
    // The picking option follows the interval and reaches the settings.
    EXPECT_TRUE(w.pick_sharpest_check->isEnabled());
    EXPECT_EQ(w.pick_sharpest_check->text(), "Pick the sharpest frame near each time");
    EXPECT_FALSE(w.pick_sharpest_check->isChecked());
    w.pick_sharpest_check->click();
    EXPECT_TRUE(app->options().flag(Opt::pick_sharpest_var));

    // The count of images for 3D reconstruction is set in its own mode only, within its range.
    EXPECT_FALSE(w.reconstruction_images_spin->isEnabled());
    EXPECT_EQ(w.reconstruction_images_spin->value(), 150);
    pick(w.mode_combo, "3D reconstruction");
    EXPECT_EQ(w.interval_label->text(), "3D reconstruction mode");
    EXPECT_TRUE(w.reconstruction_images_spin->isEnabled());
    EXPECT_FALSE(w.interval_entry->isEnabled());
    EXPECT_FALSE(w.pick_sharpest_check->isEnabled());
    w.reconstruction_images_spin->setValue(40);
    EXPECT_EQ(app->options().text(Opt::reconstruction_images_var), "40");
    // The spin box limits the value to its maximum instead of refusing it: 9000 becomes 5000, and
    // the option receives the limited number as text.
    w.reconstruction_images_spin->setValue(9000);
    EXPECT_EQ(app->options().text(Opt::reconstruction_images_var), "5000");
}

TEST_F(MainWindowTest, FormatSizeAndGlobalOutputRules) {
    MainWindow& w = start();
    // The position is measured from the window's left edge while the quality controls are showing.
    // It is compared after they have been hidden for PNG and shown again for JPG, so the row must
    // return to the same layout.
    const int row_end_before = w.quality_percent_suffix->mapTo(&w, QPoint()).x();
    // The images' origin goes into JPG and PNG only, and reaches the settings.
    EXPECT_EQ(w.image_metadata_check->text(),
              "Keep the video's date, place and camera in the images");
    EXPECT_TRUE(w.image_metadata_check->isEnabled());
    EXPECT_FALSE(w.image_metadata_check->isChecked());
    w.image_metadata_check->click();
    EXPECT_TRUE(app->options().flag(Opt::image_metadata_var));
    pick(w.output_format_combo, "exr");
    EXPECT_FALSE(w.image_metadata_check->isEnabled());
    pick(w.output_format_combo, "png");
    EXPECT_TRUE(w.image_metadata_check->isEnabled());
    EXPECT_FALSE(w.quality_label->isVisible());
    EXPECT_FALSE(w.quality_percent_entry->isVisible());
    EXPECT_FALSE(w.quality_percent_suffix->isVisible());
    pick(w.output_format_combo, "jpg");
    // Showing the controls only requests a new layout; events have to be processed before
    // positions are current.
    QApplication::processEvents();
    EXPECT_TRUE(w.quality_percent_entry->isVisible());
    EXPECT_EQ(w.quality_percent_entry->text(), "92");
    EXPECT_EQ(w.quality_percent_suffix->mapTo(&w, QPoint()).x(), row_end_before);

    pick(w.contact_sheet_size_combo, "custom");
    EXPECT_TRUE(w.contact_sheet_custom_width_entry->isEnabled());
    pick(w.contact_sheet_size_combo, "large");
    EXPECT_FALSE(w.contact_sheet_custom_width_entry->isEnabled());

    // The browse button is disabled until this box is ticked, and clicks on it would be ignored.
    w.global_output_check->click();
    EXPECT_TRUE(w.global_output_entry->isEnabled());
    EXPECT_TRUE(w.global_output_button->isEnabled());
    // One answer is queued for two clicks. The first click takes it, and the second finds none
    // left, which stands for a cancelled dialog.
    dialogs.folder_answers.push_back(QStringLiteral("/srv/stills/Été"));
    w.global_output_button->click();
    EXPECT_EQ(w.global_output_entry->text(), "/srv/stills/Été");
    w.global_output_button->click();  // cancelled: unchanged
    EXPECT_EQ(app->options().text(Opt::global_output_path_var), "/srv/stills/Été");
    // Two requests show that the cancelled click opened a dialog too, and the assertion protects
    // the index on the following line.
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[0].title, "Select global output folder");
    w.global_output_check->click();
    EXPECT_FALSE(w.global_output_entry->isEnabled());
    EXPECT_FALSE(w.global_output_button->isEnabled());
}

// One switch for the lists, one box per format: the option is the list of the formats ticked,
// kept in the settings file as a list, and a switch turned off and on again brings back the
// formats it had.
TEST_F(MainWindowTest, TheShotListExportTicksItsFormatsAndKeepsThemAsAList) {
    MainWindow& w = start();
    // Besides collecting the labels of the ticked boxes in display order, each call checks that
    // the boxes are enabled exactly while the switch is on. Labels differ from the stored keys:
    // "FFmpeg chapters" is stored as "ffmetadata".
    const auto ticked = [&w] {
        QStringList names;
        for (QCheckBox* format : w.shot_list_format_checks) {
            EXPECT_EQ(format->isEnabled(), w.shot_list_check->isChecked());
            if (format->isChecked()) {
                names << format->text();
            }
        }
        return names;
    };
    EXPECT_FALSE(w.shot_list_check->isChecked());
    EXPECT_EQ(ticked(), QStringList());
    w.shot_list_check->click();
    // With no earlier choice to bring back, turning the switch on ticks all six formats.
    EXPECT_EQ(app->options().text(Opt::shot_list_var), "edl,fcpxml,otio,mlt,ffmetadata,matroska");
    EXPECT_EQ(ticked(), QStringList({"EDL", "FCPXML", "OTIO", "MLT", "FFmpeg chapters",
                                     "Matroska chapters"}));
    // Positions 1, 2, 4 and 5 are FCPXML, OTIO and the two chapter formats, which leaves EDL at 0
    // and MLT at 3.
    for (const int off : {1, 2, 4, 5}) {
        w.shot_list_format_checks.at(off)->click();
    }
    EXPECT_EQ(app->options().text(Opt::shot_list_var), "edl,mlt");
    w.shot_list_check->click();
    EXPECT_EQ(app->options().text(Opt::shot_list_var), "");
    EXPECT_EQ(ticked(), QStringList());
    // The option was empty while the switch was off, so the two formats have to be remembered
    // elsewhere; a return to all six would fail here.
    w.shot_list_check->click();
    EXPECT_EQ(ticked(), QStringList({"EDL", "MLT"}));
    w.close();
    // In memory the option is the comma-separated text "edl,mlt", but the file holds a JSON array
    // with one key per element.
    EXPECT_TRUE(read_settings()
                    .replace("\r\n", "\n")
                    .contains("\"shot_list\": [\n    \"edl\",\n    \"mlt\"\n  ]"));

    MainWindow& again = start();
    // The file has no separate entry checked for the switch; a list with formats in it must open
    // with the switch on.
    EXPECT_TRUE(again.shot_list_check->isChecked());
    again.shot_list_format_checks.at(0)->click();
    again.shot_list_format_checks.at(3)->click();  // the last format off turns the switch off
    EXPECT_FALSE(again.shot_list_check->isChecked());
    EXPECT_EQ(app->options().text(Opt::shot_list_var), "");
}

TEST_F(MainWindowTest, LogEntriesLoseTrailingSpaceOnly) {
    start();
    // The blank second line is made of trailing white space, so it disappears with the line breaks
    // and one entry remains. The next call keeps its leading spaces and splits at its inner line
    // break, and an empty text still adds an empty line.
    app->append_log("first line \n\t \n");
    app->append_log("  indented\nsecond part");
    app->append_log("");
    app->append_log("last");
    EXPECT_EQ(app->log_lines(),
              QStringList({"first line", "  indented", "second part", "", "last"}));
    EXPECT_TRUE(app->window().log_text->isReadOnly());
}

TEST_F(MainWindowTest, AboutAndFuelTheMachine) {
    MainWindow& w = start();
    w.about_button->click();
    w.paypal_button->click();
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[0].kind, "information");
    EXPECT_EQ(dialogs.requests[0].title, "About");
    // The line count is asserted before lines are picked by index, since reading past the end of
    // the list would be invalid.
    const QStringList about = dialogs.requests[0].text.split('\n');
    ASSERT_EQ(about.size(), 18);
    EXPECT_EQ(about[0], "Vistrel v2.0");
    EXPECT_TRUE(about[1].startsWith("by "));
    EXPECT_EQ(about[3], "Extract still images from video with FFmpeg 9.0 or newer.");
    EXPECT_EQ(about[17], "The user is solely responsible for how extracted images are used.");
    EXPECT_EQ(dialogs.requests[1].kind, "url");
    // The link passes through the same dialogs object as the About box, so the address can be
    // compared as recorded text.
    EXPECT_EQ(dialogs.requests[1].text, PAYPAL_URL);
}

TEST_F(MainWindowTest, OnlyTheVideoFilesGroupFollowsTheWindowHeight) {
    MainWindow& w = start();
    // Lets the first layout settle, so that the starting heights are final ones.
    QApplication::processEvents();
    // The order matters below: index 1 is the video files group, and the loop over 0, 2, 3 and 4
    // covers the parts that must keep their height.
    const auto heights = [&w] {
        return std::vector<int>{w.settings_group->height(), w.video_group->height(),
                                w.progress_group->height(), w.footer_bar->height(),
                                w.log_text->height()};
    };
    const auto before = heights();
    w.resize(1720, 1300);
    QApplication::processEvents();
    const auto taller = heights();
    // The window opens 1080 high, so 1300 adds 220 and all of it must go to the video group. At
    // 1020 the same group must be 60 lower than at the start.
    EXPECT_EQ(taller[1] - before[1], 220);
    for (std::size_t i : {0u, 2u, 3u, 4u}) {
        EXPECT_EQ(taller[i], before[i]) << i;
    }
    w.resize(1600, 1020);
    QApplication::processEvents();
    EXPECT_EQ(heights()[1], before[1] - 60);
    // Even at the smallest height of 1020 the list itself keeps at least 110 pixels.
    EXPECT_GE(w.listbox->height(), 110);
}

TEST_F(MainWindowTest, EveryControlIsReachableByKeyboardAndNamedAsShown) {
    MainWindow& w = start();
    // Pairs each control with the name assistive software should announce. The GPU box is compared
    // with its own label, so its wording is not fixed here.
    const std::vector<std::pair<QWidget*, QString>> named = {
        {w.mode_combo, "Mode"},
        {w.scene_threshold_combo, "Scene sensitivity"},
        {w.reconstruction_images_spin, "3D images"},
        {w.interval_entry, "Extract one image every"},
        {w.output_format_combo, "Output format"},
        {w.quality_percent_entry, "JPG quality"},
        {w.in_entry, "In time"},
        {w.out_entry, "Out time"},
        {w.gpu_check, w.gpu_check->text()},
        {w.timecode_names_check, "Timecode in filenames"},
        {w.frame_number_names_check, "Frame number in filenames"},
        {w.bypass_existing_check, "Bypass existing files"},
        {w.generate_contact_sheet_check, "Generate contact sheet"},
        {w.contact_sheet_pdf_check, "Export contact sheet as PDF"},
        {w.contact_sheet_timecode_check, "Include timecode"},
        {w.contact_sheet_caption_check, "Use extracted filename as caption"},
        {w.contact_sheet_size_combo, "Contact sheet size"},
        {w.contact_sheet_custom_width_entry, "Custom width"},
        {w.generate_review_video_check, "Generate H.265 review video"},
        {w.review_video_width_combo, "Width"},
        {w.review_video_crop_mode_combo, "Crop"},
        {w.review_video_fps_combo, "FPS"},
        {w.shot_list_check, "Export the shot list for editors"},
        {w.shot_list_format_checks.at(0), "EDL"},
        {w.shot_list_format_checks.at(5), "Matroska chapters"},
        {w.global_output_check, "Define global output folder"},
        {w.global_output_entry, "Global output folder"},
        {w.global_output_button, "Browse"},
        {w.add_files_button, "Add video files"},
        {w.add_folder_button, "Add folder"},
        {w.remove_selected_button, "Remove selected"},
        {w.clear_list_button, "Clear list"},
        {w.listbox, "Video files"},
        {w.log_text, "Log"},
        {w.start_button, "Start batch extraction"},
        {w.cancel_button, "Cancel"},
        {w.about_button, "About"},
        {w.quit_button, "Quit"},
        {w.paypal_button, "Fuel the machine"},
    };
    std::set<QWidget*> in_tab_chain;
    // The focus chain is a ring that leads back to the window, which ends the loop. It also holds
    // widgets that are disabled or do not take focus by Tab, so Cancel is found although it is
    // disabled, and the focus policy needs its own check below.
    for (QWidget* next = w.nextInFocusChain(); next != &w; next = next->nextInFocusChain()) {
        in_tab_chain.insert(next);
    }
    for (const auto& [control, name] : named) {
        // Qt owns the returned interface and keeps it cached, so it must not be deleted here.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(accessible, nullptr);
        if (qobject_cast<QComboBox*>(control)) {
            // Qt on Linux reports a list's value as its name and links the label by relation;
            // Windows reports the accessible name.
            EXPECT_EQ(control->accessibleName(), name);
        } else {
            EXPECT_EQ(accessible->text(QAccessible::Name), name);
        }
        // The policy is a set of flags; testing the Tab bit also accepts controls that take focus
        // by click or wheel as well.
        EXPECT_TRUE(control->focusPolicy() & Qt::TabFocus) << name.toStdString();
        EXPECT_TRUE(in_tab_chain.count(control)) << name.toStdString();
    }
}

}  // namespace
}  // namespace vistrel
