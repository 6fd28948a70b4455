// Layout of the main window: groups, rows, controls, texts, value lists and widths.
#include "app/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

#include "app/image_strip.h"
#include "app/video_rows.h"
#include "core/app_info.h"
#include "core/choices.h"
#include "core/options.h"

namespace vistrel {

namespace {

// Builds the main window's controls and sizes them; apart from closing and resizing, it holds no
// behaviour. The constructor makes the scroll area, has one method per group create the controls
// and keep them in member pointers, then places the groups and the footer. Rows are put together
// by a small helper that notes widths in characters in a list the window holds. These become
// pixels only when all controls exist and have their fonts, and fitting the window to the screen
// comes last.
constexpr int ENTRY_EXTRA_PX = 14;  // padding and border around an entry's characters
constexpr int COMBO_EXTRA_PX = 34;  // the same plus the arrow button

using CharacterWidths = std::vector<std::pair<QWidget*, int>>;

// One row of controls placed from the left; `before`/`after` are the pixels around a control.
// Entries and lists record their width in characters, applied once fonts are known.
class Row {
  public:
    // A Row is only a builder on the stack: the widget belongs to `parent` and stays when the Row
    // goes out of scope. `widths` is held by reference and must outlive the Row.
    Row(QWidget* parent, CharacterWidths& widths, const char* name = "settings_row")
        : widget_(new QWidget(parent)), layout_(new QHBoxLayout(widget_)), widths_(widths) {
        widget_->setObjectName(QLatin1String(name));
        widget_->setAttribute(Qt::WA_StyledBackground);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(0);
    }

    // Returns the control with its own type, so a caller can create, place and keep it in one
    // expression. A `stretch` above 0 lets the control take spare width; at 0 that goes to
    // whatever else in the row stretches.
    template <typename W>
    W* add(W* control, int before = 0, int after = 0, int stretch = 0) {
        if (before > 0) {
            layout_->addSpacing(before);
        }
        layout_->addWidget(control, stretch, Qt::AlignVCenter);
        if (after > 0) {
            layout_->addSpacing(after);
        }
        return control;
    }

    QLabel* label(const QString& text, int before = 0, int after = 0) {
        return add(new QLabel(text, widget_), before, after);
    }

    QCheckBox* check(const QString& text, int before = 0) {
        return add(new QCheckBox(text, widget_), before);
    }

    // The width is only noted here, since the font that decides it in pixels may not be set yet;
    // apply_character_widths() applies it.
    QLineEdit* entry(int characters, int before, int after) {
        auto* edit = add(new QLineEdit(widget_), before, after);
        widths_.emplace_back(edit, characters);
        return edit;
    }

    QComboBox* combo(const QStringList& values, int characters, int before, int after) {
        auto* list = add(new QComboBox(widget_), before, after);
        list->addItems(values);
        list->setEditable(false);
        // The popup is allowed as many lines as there are values, so a long list is not cut to
        // Qt's default number of rows.
        list->setMaxVisibleItems(static_cast<int>(values.size()));
        widths_.emplace_back(list, characters);
        return list;
    }

    // A label followed by the control it names (its buddy, for keyboard and screen readers).
    QLineEdit* labelled_entry(const QString& text, int characters, int before, int after) {
        QLabel* name = label(text);
        QLineEdit* edit = entry(characters, before, after);
        name->setBuddy(edit);
        return edit;
    }

    QComboBox* labelled_combo(const QString& text, const QStringList& values, int characters,
                              int before, int after, int label_before = 0) {
        QLabel* name = label(text, label_before);
        QComboBox* list = combo(values, characters, before, after);
        name->setBuddy(list);
        return list;
    }

    // The end stretch takes up the spare width and so keeps the controls at the left. Pass false
    // when a control in the row is to take that width itself, or when the row sits inside another
    // one.
    QWidget* finish(bool stretch_end = true) {
        if (stretch_end) {
            layout_->addStretch(1);
        }
        return widget_;
    }

    QWidget* widget() const { return widget_; }
    // For a caller that needs a stretch between controls and not at the end, as the footer does.
    QHBoxLayout* layout() const { return layout_; }

  private:
    QWidget* widget_;
    QHBoxLayout* layout_;
    CharacterWidths& widths_;
};

QGroupBox* make_group(const QString& title, QWidget* parent) {
    auto* group = new QGroupBox(title, parent);
    // Given by hand for the groups; the constructor's pass over the labels names only controls
    // that are a label's buddy.
    group->setAccessibleName(title);
    return group;
}

}  // namespace

MainWindow::MainWindow(bool drop_available, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("main_frame"));
    setWindowTitle(APP_TITLE);
    setAccessibleName(APP_TITLE);

    auto* main_layout = new QVBoxLayout(this);
    main_layout->setContentsMargins(12, 12, 12, 12);
    main_layout->setSpacing(0);

    // The three groups scroll when the screen is too small for them; the footer with Start
    // and Cancel stays below the scrolling part, always in reach.
    scroll_area = new QScrollArea(this);
    scroll_area->setObjectName(QStringLiteral("main_scroll"));
    scroll_area->setFrameShape(QFrame::NoFrame);
    // Lets the content grow with the view. Without it the content would stay at its own size, and
    // the video group would have no height to take up.
    scroll_area->setWidgetResizable(true);
    auto* content = new QWidget(scroll_area);
    content->setObjectName(QStringLiteral("main_content"));
    auto* content_layout = new QVBoxLayout(content);
    content_layout->setContentsMargins(0, 0, 0, 0);
    content_layout->setSpacing(0);

    // The groups are created as children of the window; adding them to content_layout below moves
    // them under the scrolled content.
    build_settings_group();
    build_video_group(drop_available);
    build_progress_group();
    build_footer();

    // Only the "Video files" group takes up or gives back height when the window is resized.
    content_layout->addWidget(settings_group, 0);
    content_layout->addSpacing(10);
    content_layout->addWidget(video_group, 1);
    content_layout->addSpacing(10);
    content_layout->addWidget(progress_group, 0);
    scroll_area->setWidget(content);
    main_layout->addWidget(scroll_area, 1);
    main_layout->addSpacing(10);
    main_layout->addWidget(footer_bar, 0);
    // The casts are needed because a braced list in a range-for must have one element type. A
    // Fixed vertical policy holds these three at the height their contents ask for.
    for (QWidget* fixed : {static_cast<QWidget*>(settings_group),
                           static_cast<QWidget*>(progress_group), footer_bar}) {
        fixed->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // Screen readers and GUI testing tools find each labelled control by its label's words.
    for (auto* label : findChildren<QLabel*>()) {
        // Has to run after the build methods, as findChildren sees only labels that exist. "In
        // time" names in_entry, for instance, while a label without a buddy, such as "px", is
        // passed over.
        if (label->buddy() != nullptr) {
            label->buddy()->setAccessibleName(label->text());
        }
    }

    // Needs all the controls, log_text included, so it follows the build methods.
    apply_character_widths();

    // Without a screen an empty QSize is passed, which is invalid and leads to the full sizes.
    fit_to_screen(screen() != nullptr ? screen()->availableGeometry().size() : QSize());
}

// Works from the available size alone and touches no window. The minimum never exceeds the
// starting size, because both are cut by the same room.
WindowSizes window_sizes_for(QSize available) {
    const WindowSizes full{QSize(1720, 1080), QSize(1560, 1020)};
    if (!available.isValid()) {
        return full;
    }
    // The title bar and borders come on top of the window's own size.
    const QSize room = available - WINDOW_FRAME_ALLOWANCE;
    if (room.width() >= full.size.width() && room.height() >= full.size.height()) {
        return full;
    }
    // Each axis is cut by itself. With room for 1600 x 1100 the window starts at 1600 x 1080 and
    // keeps its minimum of 1560 x 1020; with room for 1280 x 680 both sizes become 1280 x 680.
    return {full.size.boundedTo(room), full.minimum.boundedTo(room)};
}

void MainWindow::fit_to_screen(QSize available) {
    const WindowSizes sizes = window_sizes_for(available);
    // The minimum is set first, because resize() cannot go below a larger one still in force.
    setMinimumSize(sizes.minimum);
    resize(sizes.size);
}

// The rows appear from top to bottom in the order they are added here, so the calls to the two add
// methods also fix where their rows stand.
void MainWindow::build_settings_group() {
    settings_group = make_group(QStringLiteral("Extraction settings"), this);
    auto* rows = new QVBoxLayout(settings_group);
    rows->setContentsMargins(10, 10, 10, 10);
    rows->setSpacing(6);
    add_extraction_rows(rows);

    Row naming(settings_group, character_widths_);
    timecode_names_check = naming.check(QStringLiteral("Timecode in filenames"));
    frame_number_names_check = naming.check(QStringLiteral("Frame number in filenames"), 16);
    bypass_existing_check = naming.check(QStringLiteral("Bypass existing files"), 16);
    image_metadata_check =
        naming.check(QStringLiteral("Keep the video's date, place and camera in the images"), 16);
    rows->addWidget(naming.finish());

    add_review_rows(rows);

    Row output(settings_group, character_widths_);
    global_output_check = output.check(QStringLiteral("Define global output folder"));
    // Stretch 1 gives the entry all the spare width. The row is finished without an end stretch,
    // which would otherwise take a share of it.
    global_output_entry = output.add(new QLineEdit(output.widget()), 12, 8, 1);
    // The check box in front is not a label and cannot have a buddy, so the entry gets its name
    // here.
    global_output_entry->setAccessibleName(QStringLiteral("Global output folder"));
    global_output_button = output.add(new QPushButton(QStringLiteral("Browse"), output.widget()));
    global_output_button->setAccessibleDescription(QStringLiteral("Select global output folder"));
    rows->addWidget(output.finish(false));
}

// What is extracted: mode, interval, format, In/Out and decoding.
void MainWindow::add_extraction_rows(QVBoxLayout* rows) {
    QWidget* g = settings_group;
    Row row1(g, character_widths_);
    // The values of the lists come from option_choices(), so a choice's text is not written a
    // second time here.
    mode_combo = row1.labelled_combo(QStringLiteral("Mode"), option_choices(Opt::extract_mode_var),
                                     28, 8, 16);
    scene_threshold_combo = row1.labelled_combo(
        QStringLiteral("Scene sensitivity"), option_choices(Opt::scene_threshold_var), 10, 8, 16);
    adaptive_shots_check =
        row1.check(QStringLiteral("Find dissolves and fades, ignore flashes"), 16);
    QLabel* images = row1.label(QStringLiteral("3D images"), 24, 8);
    reconstruction_images_spin = row1.add(new QSpinBox(row1.widget()));
    // QSpinBox clamps to this range, so a value of 7 set from code shows as 10.
    reconstruction_images_spin->setRange(10, 5000);
    reconstruction_images_spin->setAccessibleName(images->text());
    reconstruction_images_spin->setToolTip(
        QStringLiteral("How many images 3D reconstruction mode spreads over the camera's motion"));
    images->setBuddy(reconstruction_images_spin);
    rows->addWidget(row1.finish());

    Row row2(g, character_widths_);
    // The label and the suffix are kept as members, unlike the labels made by labelled_entry(), so
    // they can still be reached once the row is built.
    interval_label = row2.label(QStringLiteral("Extract one image every"));
    interval_entry = row2.entry(10, 8, 8);
    interval_label->setBuddy(interval_entry);
    interval_suffix = row2.label(QStringLiteral("second(s)"), 0, 16);
    pick_sharpest_check = row2.check(QStringLiteral("Pick the sharpest frame near each time"), 0);
    output_format_combo = row2.labelled_combo(QStringLiteral("Output format"),
                                              option_choices(Opt::output_format_var), 8, 8, 16, 24);
    // A row within the row: label, entry and percent sign share one widget, so a single call can
    // show or hide them together.
    Row quality(row2.widget(), character_widths_, "quality_box");
    quality_box = quality.widget();
    quality_label = quality.label(QStringLiteral("JPG quality"));
    quality_percent_entry = quality.entry(6, 8, 4);
    quality_label->setBuddy(quality_percent_entry);
    quality_percent_suffix = quality.label(QStringLiteral("%"));
    // Finished without a stretch, so the box takes no more width than its controls need and the
    // outer row decides on the rest.
    row2.add(quality.finish(false));
    rows->addWidget(row2.finish());

    Row row3(g, character_widths_);
    in_entry = row3.labelled_entry(QStringLiteral("In time"), 14, 8, 16);
    out_entry = row3.labelled_entry(QStringLiteral("Out time"), 14, 8, 16);
    // A hint only. It gets no buddy, so the accessible names stay "In time" and "Out time".
    row3.label(QStringLiteral("Use seconds or HH:MM:SS.mmm"));
    rows->addWidget(row3.finish());

    Row row4(g, character_widths_);
    gpu_check = row4.check(QStringLiteral(
        "Use automatic GPU decoding (NVIDIA / Intel / AMD / Direct3D), then retry on CPU"));
    rows->addWidget(row4.finish());
}

// The contact sheet and the review video.
void MainWindow::add_review_rows(QVBoxLayout* rows) {
    QWidget* g = settings_group;
    Row row6(g, character_widths_);
    generate_contact_sheet_check = row6.check(QStringLiteral("Generate contact sheet"));
    contact_sheet_pdf_check = row6.check(QStringLiteral("Export contact sheet as PDF"), 16);
    contact_sheet_timecode_check = row6.check(QStringLiteral("Include timecode"), 16);
    contact_sheet_caption_check =
        row6.check(QStringLiteral("Use extracted filename as caption"), 16);
    rows->addWidget(row6.finish());

    Row row7(g, character_widths_);
    contact_sheet_size_combo =
        row7.labelled_combo(QStringLiteral("Contact sheet size"),
                            option_choices(Opt::contact_sheet_size_var), 10, 8, 12);
    contact_sheet_custom_width_entry = row7.labelled_entry(QStringLiteral("Custom width"), 8, 8, 4);
    // The unit stands in a label of its own, which leaves the entry holding just the number.
    row7.label(QStringLiteral("px"));
    rows->addWidget(row7.finish());

    Row row8(g, character_widths_);
    generate_review_video_check = row8.check(QStringLiteral("Generate H.265 review video"));
    review_video_width_combo = row8.labelled_combo(
        QStringLiteral("Width"), option_choices(Opt::review_video_width_var), 24, 4, 4, 10);
    review_video_crop_mode_combo = row8.labelled_combo(
        QStringLiteral("Crop"), option_choices(Opt::review_video_crop_mode_var), 12, 4, 4, 10);
    review_video_fps_combo = row8.labelled_combo(
        QStringLiteral("FPS"), option_choices(Opt::review_video_fps_var), 6, 4, 4, 10);
    rows->addWidget(row8.finish());

    Row row9(g, character_widths_);
    shot_list_check = row9.check(QStringLiteral("Export the shot list for editors"));
    // The short names editors know them by, in the option's order; the tooltip says more.
    const std::pair<QString, QString> formats[] = {
        {QStringLiteral("EDL"), QStringLiteral("CMX 3600 edit decision list (.edl)")},
        {QStringLiteral("FCPXML"), QStringLiteral("Final Cut Pro XML 1.10 (.fcpxml)")},
        {QStringLiteral("OTIO"), QStringLiteral("OpenTimelineIO (.otio)")},
        {QStringLiteral("MLT"), QStringLiteral("MLT project for Shotcut and Kdenlive (.mlt)")},
        {QStringLiteral("FFmpeg chapters"), QStringLiteral("FFmpeg metadata file of chapters")},
        {QStringLiteral("Matroska chapters"), QStringLiteral("Chapters XML for mkvmerge")},
    };
    for (const auto& [name, about] : formats) {
        // The vector is still empty for the first format, so EDL stands 16 pixels from the check
        // box before it and the other formats 10 from each other.
        QCheckBox* format = row9.check(name, shot_list_format_checks.empty() ? 16 : 10);
        format->setToolTip(about);
        // The tooltip's words are repeated as the description, so a screen reader can give them
        // without a mouse.
        format->setAccessibleDescription(about);
        // A box is known only by its place here: EDL is 0, Matroska chapters 5. Moving an entry in
        // the table above moves its box to another place too, so both orders must change together.
        shot_list_format_checks.push_back(format);
    }
    rows->addWidget(row9.finish());
}

// `drop_available` only chooses the words of the drop label; this method does not switch the
// accepting of drops on or off.
void MainWindow::build_video_group(bool drop_available) {
    video_group = make_group(QStringLiteral("Video files"), this);
    auto* layout = new QVBoxLayout(video_group);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(0);

    Row buttons(video_group, character_widths_);
    add_files_button =
        buttons.add(new QPushButton(QStringLiteral("Add video files"), buttons.widget()));
    add_folder_button =
        buttons.add(new QPushButton(QStringLiteral("Add folder"), buttons.widget()), 8);
    remove_selected_button =
        buttons.add(new QPushButton(QStringLiteral("Remove selected"), buttons.widget()), 8);
    clear_list_button =
        buttons.add(new QPushButton(QStringLiteral("Clear list"), buttons.widget()), 8);
    layout->addWidget(buttons.finish());
    layout->addSpacing(8);

    drop_label = new QLabel(
        drop_available ? QStringLiteral("Drag and drop video files or folders here")
                       : QStringLiteral("Drag and drop available if you install a Qt platform "
                                        "plugin with drag-and-drop support before building"),
        video_group);
    drop_label->setObjectName(QStringLiteral("drop_label"));
    drop_label->setAlignment(Qt::AlignCenter);
    drop_label->setAccessibleName(drop_label->text());
    layout->addWidget(drop_label);
    layout->addSpacing(8);

    // The list and the selected video's images side by side; the user moves the split.
    list_and_images = new QSplitter(Qt::Horizontal, video_group);
    list_and_images->setObjectName(QStringLiteral("list_and_images"));
    // Neither side can be dragged down to nothing, so the list and the images both stay visible.
    list_and_images->setChildrenCollapsible(false);
    listbox = new QListWidget(list_and_images);
    // Ctrl and Shift select several rows, so one press of "Remove selected" can apply to more than
    // one video.
    listbox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listbox->setAccessibleName(QStringLiteral("Video files"));
    listbox->setMinimumHeight(110);
    listbox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // With the bar always there, the rows keep their width when the list grows past the view.
    listbox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    listbox->setUniformItemSizes(true);  // keeps long lists cheap to lay out
    // The view does not take ownership of a delegate; giving the list as its parent is what gets
    // it deleted.
    listbox->setItemDelegate(new VideoRowDelegate(listbox));
    // The list then shows no menu of its own and emits customContextMenuRequested, to which a
    // handler must be connected.
    listbox->setContextMenuPolicy(Qt::CustomContextMenu);
    // The list goes in first and the images second; the stretch factors below refer to them by
    // these positions.
    list_and_images->addWidget(listbox);
    list_and_images->addWidget(build_images_pane(list_and_images));
    // The list gets the greater weight when width is shared out. Qt combines the factors with each
    // side's initial size, so the two need not stand at exactly 3 to 2.
    list_and_images->setStretchFactor(0, 3);
    list_and_images->setStretchFactor(1, 2);
    layout->addWidget(list_and_images, 1);
}

// The selected video's images, under a line saying whose they are.
QWidget* MainWindow::build_images_pane(QWidget* parent) {
    auto* images = new QWidget(parent);
    images->setObjectName(QStringLiteral("images_pane"));
    auto* layout = new QVBoxLayout(images);
    layout->setContentsMargins(8, 0, 0, 0);
    layout->setSpacing(4);
    images_label = new QLabel(QStringLiteral("Images"), images);
    // Plain text, so a file name containing something like "<b>" is shown as it is spelled.
    images_label->setTextFormat(Qt::PlainText);
    layout->addWidget(images_label);
    image_strip = new ImageStrip(images);
    image_strip->setMinimumSize(200, 110);
    layout->addWidget(image_strip, 1);
    // The constructor copies the label's text to the strip as its accessible name once, while it
    // still reads "Images"; changing the label later does not change that name.
    images_label->setBuddy(image_strip);
    return images;
}

// Wraps `label` in a scroll area that grows with its text up to MAX_LINES. The label must already
// have word wrap on, because fit() measures it before the constructor returns; setWidget() then
// makes the label this area's child.
StatusArea::StatusArea(QLabel* label, QWidget* parent) : QScrollArea(parent), label_(label) {
    setObjectName(QStringLiteral("status_area"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    setWidget(label);
    // The Fixed vertical policy keeps the layout from stretching the area beyond the height fit()
    // chose.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fit();
}

// Sets the height the text needs at the present width, held between one line and MAX_LINES lines.
// It has to be called again whenever the text or the width changes; only the width is watched
// here.
void StatusArea::fit() {
    const int line = label_->fontMetrics().lineSpacing();
    const int most = line * MAX_LINES;
    int needed = label_->heightForWidth(width());
    if (needed > most) {
        needed = most;  // the scroll bar takes its width from the text, which then scrolls
    }
    // At least one line is kept, so an empty status does not collapse the area. The new height
    // causes another resize event, which at an unchanged width finds the same height and ends
    // there.
    setFixedHeight(std::max(needed, line));
}

void StatusArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fit();  // a new width wraps the text anew
}

void MainWindow::build_progress_group() {
    progress_group = make_group(QStringLiteral("Progress and log"), this);
    auto* layout = new QVBoxLayout(progress_group);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(0);

    current_file_label = new QLabel(progress_group);
    current_file_label->setAccessibleName(QStringLiteral("Current file"));
    current_file_label->setTextFormat(Qt::PlainText);
    layout->addWidget(current_file_label);
    layout->addSpacing(8);

    progress_bar = new QProgressBar(progress_group);
    progress_bar->setRange(0, 100);
    progress_bar->setTextVisible(false);
    progress_bar->setAccessibleName(QStringLiteral("Progress"));
    layout->addWidget(progress_bar);
    layout->addSpacing(6);

    status_label = new QLabel(progress_group);
    status_label->setAccessibleName(QStringLiteral("Status"));
    // Status texts can carry error messages and names, which must not be read as markup.
    status_label->setTextFormat(Qt::PlainText);
    // Must come before the StatusArea is made: without wrapping, the text's height would not
    // depend on the width.
    status_label->setWordWrap(true);
    // Lets the user select and copy a message, which a label does not allow by default.
    status_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status_area = new StatusArea(status_label, progress_group);
    layout->addWidget(status_area);
    layout->addSpacing(8);

    log_text = new QPlainTextEdit(progress_group);
    log_text->setReadOnly(true);
    // Keyboard selection is named as well as the mouse, and together with the focus policy below
    // it lets the log be read and copied without a mouse.
    log_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    log_text->setFocusPolicy(Qt::StrongFocus);
    log_text->setWordWrapMode(QTextOption::WordWrap);
    log_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A bar that came and went would change the width and wrap the whole log anew.
    log_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log_text->setAccessibleName(QStringLiteral("Log"));
    // The log has no height yet; apply_character_widths() fixes it once the font is known.
    layout->addWidget(log_text);
}

// The footer is a child of the window and not of the scrolled content, and is built without
// finish(), since its stretch belongs in the middle.
void MainWindow::build_footer() {
    Row footer(this, character_widths_, "footer_bar");
    footer_bar = footer.widget();
    start_button =
        footer.add(new QPushButton(QStringLiteral("Start batch extraction"), footer_bar));
    cancel_button = footer.add(new QPushButton(QStringLiteral("Cancel"), footer_bar), 8);
    // Cancel begins disabled, as no batch is running; start_processing() and finish_processing()
    // then switch it and Start in opposite directions.
    cancel_button->setEnabled(false);
    // The spare width goes here, which leaves Start and Cancel at the left and pushes the other
    // buttons to the right edge.
    footer.layout()->addStretch(1);
    about_button = footer.add(new QPushButton(QStringLiteral("About"), footer_bar));
    quit_button = footer.add(new QPushButton(QStringLiteral("Quit"), footer_bar), 8);
    paypal_button = footer.add(new QPushButton(QStringLiteral("Fuel the machine"), footer_bar), 8);
}

// Turns the noted character counts into fixed pixel widths and gives the log a fixed number of
// lines. It measures fonts as they are now, so a later font change would need another call.
void MainWindow::apply_character_widths() {
    // Measured after polishing, which is when the style sheet gives each control its font.
    for (const auto& [control, characters] : character_widths_) {
        control->ensurePolished();
        // The digit 0 stands for one character. If it is 8 pixels wide, an entry of 10 characters
        // gets 8 * 10 + 14 = 94 pixels and a list of 10 gets 8 * 10 + 34 = 114.
        const int extra = qobject_cast<QComboBox*>(control) ? COMBO_EXTRA_PX : ENTRY_EXTRA_PX;
        control->setFixedWidth(
            control->fontMetrics().horizontalAdvance(QLatin1Char('0')) * characters + extra);
    }
    log_text->ensurePolished();
    const int line = log_text->fontMetrics().lineSpacing();
    // The document's margin lies both above and below the text, so it counts twice, as does the
    // frame below. Left out, they would cut into the last of the LOG_LINES lines.
    const int margins = static_cast<int>(log_text->document()->documentMargin()) * 2;
    log_text->setFixedHeight(line * LOG_LINES + margins + 2 * log_text->frameWidth());
}

// Runs the handler, if one is set, before the window goes away, so it can still read the controls.
// The event is accepted whatever the handler does, so it cannot keep the window open.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (close_handler_) {
        close_handler_();
    }
    event->accept();
}

}  // namespace vistrel
